// MemoView: the widget of the window's document memo (TMemo). It draws the
// memo's DocumentMemo and turns the user's keys and mouse into the core's
// editing commands (MemoEditor, core/memo_editing.h: what each key does is
// decided there, for every port), and the input method's text into typing.
//
// Drawing: only the rows in view are painted, and within a row only the
// characters that meet the visible columns (TextLayout::CharsInSpan), so a
// paint costs the same on an 18 MB line as on a short one. Every character
// is drawn from the document's bytes, decoded for the paint only, so what is
// shown is what is saved: control characters as boxed mnemonics (NUL, SUB,
// ESC, ...), undecodable bytes as boxed hex, tabs at 8 cells, as
// core/char_appearance.h decides.
//
// The accessors in the "geometry" block are what an accessible interface of
// the memo needs (src/platform/memo_accessibility.*): rectangles are in this
// widget's coordinates (not the viewport's), positions are byte positions of
// the memo. Accessibility events are sent only while an assistive tool
// listens (AccessibilityListening()), so they cost nothing otherwise; their
// offsets count UTF-16 units from the start of the text (AccessibleOffset).
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/document_memo.h"
#include "core/memo_editing.h"
#include "core/text_layout.h"
#include "platform/qt/memo_accessibility.h"
#include "core/memo_utf16_index.h"

namespace tessaline {

class TMemo;
class QtGlyphAdvances;

class MemoView final : public QAbstractScrollArea, public AccessibleMemoView {
  Q_OBJECT

 public:
  explicit MemoView(QWidget* parent);
  ~MemoView() override;

  // Binds the view to its memo (once, right after the memo is made).
  void Attach(TMemo* memo);
  TMemo* Memo() const { return memo_; }

  // ---- geometry (this widget's coordinates; byte positions) -----------------
  // The caret as drawn (1 pixel wide, one row high); at the input method's
  // cursor while a preedit is shown.
  QRect CaretRect();
  // Where the context menu asked for from the keyboard opens (global
  // coordinates): below the caret's left edge, inside the viewport.
  QPoint ContextMenuPoint();
  // The cell of the character that starts at pos (an empty-width cell at a
  // line's end).
  QRect CharacterRect(std::size_t pos) override;
  // The character start nearest to point (a click there puts the caret at it).
  std::size_t PositionAt(QPoint point) override;
  // Scrolls as little as needed to show position pos.
  void ScrollToPosition(std::size_t pos) override;
  // The memo's document and its UTF-16 index (memo_accessibility.h).
  DocumentMemo* Document() override;
  Utf16Index& Utf16() override;
  // The first row shown and the number of rows that fit.
  std::size_t FirstVisibleRow() const;
  int VisibleRows() const;
  // pos as an offset in UTF-16 units from the start of the text (what the
  // accessibility events carry), through the UTF-16 index: a walk of at most
  // one of its spans once the index reaches pos.
  int AccessibleOffset(std::size_t pos) const;
  // The text an accessibility event of a change carries: the bytes
  // [start, start + length) in UTF-16, cut after kAccessibleEventBytes bytes
  // (at a character start). A screen reader speaks a few words of a change;
  // the whole of a 64 MB assignment would be a message larger than the
  // accessibility bus carries. The event's offset is exact either way.
  static constexpr std::size_t kAccessibleEventBytes = 1 << 20;
  QString AccessibleChangeText(std::size_t start, std::size_t length) const;

  // ---- what the memo tells the view --------------------------------------------
  void TextChanging(std::size_t start, std::size_t removed);
  void TextChanged(const TextChange& change);
  void SelectionChanged();
  void ReadOnlyChanged();

  // A key pressed as the keyboard presses it: the key event Qt would make,
  // sent to this widget, and everything it causes run (TMemo::PressKey).
  void PressKey(MemoKey key, MemoModifiers modifiers);

  // The input method's text not yet committed (tests, and the paint).
  const QString& Preedit() const { return preedit_; }

  QSize sizeHint() const override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool focusNextPrevChild(bool next) override;

 private:
  DocumentMemo& Doc() const;
  QtGlyphAdvances& Glyphs();
  void FontChanged();
  int RowHeight();
  std::int64_t XOffset() const;
  // Viewport rows and x of a position.
  std::size_t RowOf(std::size_t pos) const;
  std::int64_t XOfPosition(std::size_t pos);
  std::size_t PositionAtViewport(QPoint point);
  void UpdateScrollBars();
  void EnsureCaretVisible();
  void UpdateRows(std::size_t firstRow, std::size_t lastRow);  // inclusive, document rows
  void UpdateCaret();
  void RestartBlink();
  void InsertTyped(const QString& text);
  void OpenContextMenu();
  void PastePrimary(QPoint at);
  void OfferPrimarySelection();
  void AutoScroll();
  int PreeditWidth();
  void NotifyAccessibleSelection();

  void PaintRow(QPainter& painter, std::size_t row, int y, int width);
  void MeasureRow(std::size_t row);  // after PaintRow, from the characters it drew
  int ScrollWidthMaximum() const;

  TMemo* memo_ = nullptr;
  std::unique_ptr<TextLayout> layout_;
  QtGlyphAdvances* glyphs_ = nullptr;
  // The editing commands, and what they ask of this view.
  class EditorPort;
  std::unique_ptr<EditorPort> port_;
  std::unique_ptr<MemoEditor> editor_;

  // Selection as last drawn (for the rows to repaint when it moves).
  std::size_t shownAnchor_ = 0;
  std::size_t shownCaret_ = 0;
  bool caretOn_ = true;
  QBasicTimer blink_;

  bool selecting_ = false;  // a left drag is under way
  QPoint dragPoint_;        // viewport coordinates
  QBasicTimer autoScroll_;

  QString preedit_;
  int preeditCursor_ = 0;  // in UTF-16 units of preedit_
  bool preeditCursorVisible_ = true;

  // Accessibility: the text about to be removed, kept only while a tool listens.
  QString accessibleRemoved_;
  int accessibleRemovedAt_ = -1;
  // Byte positions <-> UTF-16 offsets of the document, kept up to date by
  // TextChanged; null until Attach.
  std::unique_ptr<Utf16Index> accessibleIndex_;

  // The widest line painted so far (the horizontal scroll range).
  std::int64_t widest_ = 0;
  std::size_t widestRow_ = 0;
  bool widestExact_ = true;
  std::int64_t caretEnd_ = 0;  // the right edge the caret last needed in view

  // Reused by every paint: the row's characters, its glyphs by font and colour.
  std::vector<LaidChar> chars_;
  std::vector<std::vector<quint32>> runGlyphs_;
  std::vector<std::vector<QPointF>> runPositions_;
};

}  // namespace tessaline
