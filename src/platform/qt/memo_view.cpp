/*
 * A scrolling text widget that paints a TMemo's document and turns key, mouse, input method and
 * primary selection events into editor commands. Attach builds the layout, the editor and the
 * offset index around the memo, and Attach(nullptr) takes them down. Commands change the document,
 * and the memo calls back: TextChanging before a change, TextChanged and SelectionChanged after
 * it, where caches, scroll ranges, repaints and accessibility events are brought up to date. Line
 * widths are learned while painting. Positions are byte offsets, rows are buffer lines, and x is
 * in pixels from the line's start.
 */
#include "platform/qt/memo_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimerEvent>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <string_view>

#include "core/char_appearance.h"
#include "core/codepage.h"
#include "platform/application.h"
#include "platform/qt/glyph_advances.h"
#include "platform/qt/memo_accessibility.h"
#include "platform/memo_control.h"
#include "platform/qt/qt_internal.h"

namespace tessaline {

namespace {

constexpr int kCaretWidth = 1;
// Time between two scroll steps while a drag is held outside the viewport.
constexpr int kAutoScrollMs = 40;
// The input method sees this much of the caret's line on each side of it.
constexpr std::size_t kSurroundingBytes = 512;
// A primary selection of up to this many bytes is kept as text when the
// document changes under it; a longer one is given up.
constexpr std::size_t kPrimarySnapshotLimit = 1 << 20;

QString Utf16Of(std::string_view bytes, int codePage) { return ToQString(bytes, codePage); }

// The X11 primary selection, made when asked for: selecting a whole 64 MB
// document must not convert it. It asks the view for the text it offers.
class PrimaryMime final : public QMimeData {
 public:
  explicit PrimaryMime(std::function<QString()> text) : text_(std::move(text)) {}
  QStringList formats() const override { return {QStringLiteral("text/plain")}; }
  bool hasFormat(const QString& mimeType) const override { return mimeType == QLatin1String("text/plain"); }
  // From here on the view is not asked any more, so its document may change or go away. An empty
  // text means the range was too long to keep.
  void Freeze(const QString& text) {
    frozen_ = text;
    text_ = nullptr;
  }

 protected:
  // The text function runs at each request, so nothing is converted until some program asks for
  // the text.
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
    if (mimeType != QLatin1String("text/plain")) return QMimeData::retrieveData(mimeType, type);
    return text_ ? text_() : frozen_;
  }

 private:
  std::function<QString()> text_;
  QString frozen_;
};

// The primary selection a view offers: a range of its document while the
// document stays as it was, else frozen text.
struct PrimaryOffer {
  // Turns null when the clipboard deletes the object, for instance after another program took the
  // selection; TextChanged uses that to forget the owner.
  QPointer<PrimaryMime> mime;
  std::size_t start = 0;
  std::size_t end = 0;
};

// One offer per process: the X11 primary selection is one.
PrimaryOffer& Offer() {
  static PrimaryOffer offer;
  return offer;
}
// The view whose document start and end refer to, or null when the offer is frozen or there is
// none. A view has to clear this before it dies.
MemoView*& OfferOwner() {
  static MemoView* owner = nullptr;
  return owner;
}

// The keys of Qt the editing behaviour knows (the letters apart).
struct QtKey {
  int qt;
  MemoKey key;
};
// MemoKeyOf reads the table from Qt to the memo and PressKey the other way, taking the first
// match. The order therefore matters where a memo key stands twice: kEnter gives Key_Return and
// kTab gives Key_Tab.
constexpr QtKey kQtKeys[] = {
    {Qt::Key_Left, MemoKey::kLeft},       {Qt::Key_Right, MemoKey::kRight},
    {Qt::Key_Up, MemoKey::kUp},           {Qt::Key_Down, MemoKey::kDown},
    {Qt::Key_Home, MemoKey::kHome},       {Qt::Key_End, MemoKey::kEnd},
    {Qt::Key_PageUp, MemoKey::kPageUp},   {Qt::Key_PageDown, MemoKey::kPageDown},
    {Qt::Key_Return, MemoKey::kEnter},    {Qt::Key_Enter, MemoKey::kEnter},
    {Qt::Key_Tab, MemoKey::kTab},         {Qt::Key_Backtab, MemoKey::kTab},
    {Qt::Key_Backspace, MemoKey::kBackspace}, {Qt::Key_Delete, MemoKey::kDelete},
    {Qt::Key_Insert, MemoKey::kInsert},   {Qt::Key_Escape, MemoKey::kEscape},
    {Qt::Key_Menu, MemoKey::kMenu},       {Qt::Key_F10, MemoKey::kF10},
    {Qt::Key_Copy, MemoKey::kCopy},       {Qt::Key_Cut, MemoKey::kCut},
    {Qt::Key_Paste, MemoKey::kPaste},     {Qt::Key_Undo, MemoKey::kUndo},
};

MemoKey MemoKeyOf(int qtKey) {
  // Qt's codes for the letter keys are the capital letters' character codes with or without Shift,
  // so they convert directly.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return MemoLetterKey(static_cast<char32_t>(qtKey));
  for (const QtKey& k : kQtKeys) {
    if (k.qt == qtKey) return k.key;
  }
  return MemoKey::kNone;
}

// Meta counts as Alt; the keypad and group-switch bits are not modifiers here.
MemoModifiers MemoModifiersOf(const QKeyEvent& e) {
  const Qt::KeyboardModifiers m = e.modifiers();
  MemoModifiers mods = 0;
  // Shift+Tab arrives from Qt as Key_Backtab, which the table turns into a plain kTab. Shift is
  // added here so that the direction is not lost.
  if ((m & Qt::ShiftModifier) != 0 || e.key() == Qt::Key_Backtab) mods |= kMemoShift;
  if ((m & Qt::ControlModifier) != 0) mods |= kMemoCtrl;
  if ((m & (Qt::AltModifier | Qt::MetaModifier)) != 0) mods |= kMemoAlt;
  return mods;
}

}  // namespace

// What the editing commands ask of the view.
class MemoView::EditorPort final : public MemoEditorView {
 public:
  explicit EditorPort(MemoView& view) : view_(view) {}
  std::size_t VisibleRows() override { return static_cast<std::size_t>(view_.VisibleRows()); }
  void ScrollRows(std::int64_t rows) override {
    QScrollBar* bar = view_.verticalScrollBar();
    // The sum is made in 64 bits and held within the bar's range before it is narrowed to int, so
    // a large jump stops at the first or last page.
    const std::int64_t to = std::clamp<std::int64_t>(bar->value() + rows, bar->minimum(), bar->maximum());
    bar->setValue(static_cast<int>(to));
  }
  void ShowCaret() override { view_.EnsureCaretVisible(); }
  void OpenContextMenu() override { view_.OpenContextMenu(); }
  void MoveFocus(bool forward) override { view_.focusNextPrevChild(forward); }
  // Reached when a command has made a selection for the user; the mouse path offers its selection
  // at the button's release instead.
  void UserSelected() override { view_.OfferPrimarySelection(); }

 private:
  MemoView& view_;
};

MemoView::MemoView(QWidget* parent) : QAbstractScrollArea(parent) {
  InstallMemoAccessibility();
  setObjectName(QStringLiteral("MemoView"));
  setAttribute(Qt::WA_InputMethodEnabled, true);
  // Without this Qt may merge quick key presses into one event with several characters; the editor
  // is to see each press by itself.
  setAttribute(Qt::WA_KeyCompression, false);
  setFocusPolicy(Qt::StrongFocus);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // With both bars shown at all times the viewport does not change size when a range changes, so
  // updating the ranges cannot set off another round of resizing.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // With this policy Qt hands the right button to mousePressEvent as an ordinary press, where the
  // program's own handler hears it.
  setContextMenuPolicy(Qt::PreventContextMenu);
  viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  // Qt fills what is to be painted with the base colour; a paint draws only
  // the characters, the selection and the caret over it.
  viewport()->setAutoFillBackground(true);
}

MemoView::~MemoView() {
  // The owner is a plain pointer, and a later view might be made at the same address, so it must
  // not survive this view.
  if (OfferOwner() == this) OfferOwner() = nullptr;
}

void MemoView::Attach(TMemo* memo) {
  if (memo == nullptr) {
    // Taken down in the reverse of the order used below: the editor was given references to the
    // layout and the port, so it goes before them.
    editor_.reset();
    port_.reset();
    layout_.reset();
    accessibleIndex_.reset();
    memo_ = nullptr;
    return;
  }
  memo_ = memo;
  layout_ = std::make_unique<TextLayout>(*memo);
  port_ = std::make_unique<EditorPort>(*this);
  editor_ = std::make_unique<MemoEditor>(*memo, *layout_, *port_);
  accessibleIndex_ = std::make_unique<Utf16Index>(Doc());
  // Needs memo_ and layout_ in place: it hands the layout its glyph widths and sets the scroll
  // ranges from the document.
  FontChanged();
  // Start from the document's real selection, so that the first SelectionChanged is compared with
  // what is on screen.
  shownAnchor_ = Doc().Anchor();
  shownCaret_ = Doc().Caret();
}

DocumentMemo& MemoView::Doc() const { return *memo_; }

QtGlyphAdvances& MemoView::Glyphs() {
  // The advances are looked up on first use and not owned here; FontChanged replaces the pointer
  // when the font changes.
  if (glyphs_ == nullptr) glyphs_ = &QtGlyphAdvances::ForFont(font());
  return *glyphs_;
}

void MemoView::FontChanged() {
  glyphs_ = &QtGlyphAdvances::ForFont(font());
  // A font change can arrive before a memo is attached or after it is gone; then only the glyph
  // source is renewed.
  if (layout_) layout_->SetAdvances(glyphs_);
  // Every width is in the old font's pixels.
  widest_ = 0;
  widestRow_ = 0;
  // A width of 0 at row 0 counts as known, not estimated, so the first painted line with any width
  // replaces it.
  widestExact_ = true;
  caretEnd_ = 0;
  verticalScrollBar()->setSingleStep(1);
  UpdateScrollBars();
  viewport()->update();
}

int MemoView::RowHeight() { return Glyphs().RowHeight(); }

std::int64_t MemoView::XOffset() const { return horizontalScrollBar()->value(); }

std::size_t MemoView::FirstVisibleRow() const {
  return static_cast<std::size_t>(std::max(0, verticalScrollBar()->value()));
}

int MemoView::VisibleRows() const {
  const int h = glyphs_ != nullptr ? glyphs_->RowHeight() : 1;
  // Whole rows only: a viewport 205 pixels high with rows of 20 gives 10. The floor of 1 keeps
  // page steps and scrolling sums sensible in a viewport lower than one row.
  return std::max(1, viewport()->height() / h);
}

std::size_t MemoView::RowOf(std::size_t pos) const {
  const TextBuffer& b = Doc().Buffer();
  // Positions past the end count as the end, so a caret remembered from before a deletion still
  // has a row.
  return b.LineOfPosition(std::min(pos, b.Length()));
}

namespace {

// A row's bytes without its break.
struct RowSpan {
  std::size_t start;
  std::size_t end;
};

RowSpan SpanOf(const TextBuffer& b, std::size_t row) {
  const std::size_t start = b.LineStart(row);
  // For "ab" with CR LF at 10 the next row starts at 14, and the end steps back from 14 to 13 and
  // then to 12. An LF without a CR is dropped as well.
  std::size_t end = row + 1 < b.LineCountWithLast() ? b.LineStart(row + 1) : b.Length();
  // The break is CR LF; a CR without its LF (at the very end) is a character of the row.
  if (end > start && b.At(end - 1) == '\n') {
    --end;
    if (end > start && b.At(end - 1) == '\r') --end;
  }
  return {start, end};
}

}  // namespace

std::int64_t MemoView::XOfPosition(std::size_t pos) {
  const TextBuffer& b = Doc().Buffer();
  pos = std::min(pos, b.Length());
  const std::size_t row = RowOf(pos);
  const RowSpan span = SpanOf(b, row);
  if (pos <= span.start) return 0;
  // A position inside the line break gets the x of the line's end, since the break has no width of
  // its own here.
  return layout_->XOf(row, std::min(pos, span.end));
}

std::size_t MemoView::PositionAtViewport(QPoint point) {
  const TextBuffer& b = Doc().Buffer();
  const int h = RowHeight();
  // Rounds down for points above the viewport, where plain division would round towards row 0.
  // With rows of 20, y = -1 gives -((1 + 19) / 20) = -1, the row just above, and y = -21 gives -2.
  const std::int64_t rowAt = static_cast<std::int64_t>(FirstVisibleRow()) +
                             (point.y() >= 0 ? point.y() / h : -((-point.y() + h - 1) / h));
  const std::int64_t rows = static_cast<std::int64_t>(b.LineCountWithLast());
  // A point above the text falls on the first row and one below it on the last, still at its own
  // x.
  const std::size_t row = static_cast<std::size_t>(std::clamp<std::int64_t>(rowAt, 0, rows - 1));
  const RowSpan span = SpanOf(b, row);
  // An empty row has no characters to search, so its start is the answer at any x.
  if (span.end == span.start) return span.start;
  const std::int64_t x = std::max<std::int64_t>(0, XOffset() + point.x());
  return std::clamp(layout_->PositionAt(row, x), span.start, span.end);
}

// ---- geometry -----------------------------------------------------------------------------

QRect MemoView::CaretRect() {
  if (memo_ == nullptr) return QRect();
  const std::size_t caret = Doc().Caret();
  const std::size_t row = RowOf(caret);
  std::int64_t x = XOfPosition(caret) - XOffset();
  // The text being composed is not in the document. Its width up to the input method's own cursor
  // is added, so the caret stands inside the composed text.
  if (!preedit_.isEmpty()) {
    const std::u16string_view units(reinterpret_cast<const char16_t*>(preedit_.utf16()),
                                    static_cast<std::size_t>(std::clamp<qsizetype>(preeditCursor_, 0, preedit_.size())));
    for (std::size_t i = 0; i < units.size(); ++i) {
      char32_t c = units[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size()) {
        // Joins a surrogate pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. Advancing
        // once per character keeps a pair from being counted twice.
        c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        ++i;
      }
      x += Glyphs().Advance(c);
    }
  }
  const std::int64_t y = (static_cast<std::int64_t>(row) - static_cast<std::int64_t>(FirstVisibleRow())) * RowHeight();
  // Far-off rows and columns are held at half of int's range, which leaves room for the shift
  // below and for the rectangle's size.
  const QRect inViewport(static_cast<int>(std::clamp<std::int64_t>(x, INT_MIN / 2, INT_MAX / 2)),
                         static_cast<int>(std::clamp<std::int64_t>(y, INT_MIN / 2, INT_MAX / 2)), kCaretWidth,
                         RowHeight());
  // The result is in the widget's coordinates, frame included. Callers that paint on the viewport
  // shift it back.
  return inViewport.translated(viewport()->geometry().topLeft());
}

QRect MemoView::CharacterRect(std::size_t pos) {
  if (memo_ == nullptr) return QRect();
  const TextBuffer& b = Doc().Buffer();
  pos = std::min(pos, b.Length());
  const std::size_t row = RowOf(pos);
  const RowSpan span = SpanOf(b, row);
  const std::int64_t x0 = XOfPosition(pos);
  std::int64_t x1 = x0;
  // At a line's end or inside its break x1 stays equal to x0, so the rectangle there has no width
  // and only marks a place.
  if (pos < span.end) x1 = layout_->XOf(row, std::min(span.end, Doc().NextCharStart(pos)));
  const std::int64_t x = x0 - XOffset();
  const std::int64_t y = (static_cast<std::int64_t>(row) - static_cast<std::int64_t>(FirstVisibleRow())) * RowHeight();
  const QRect inViewport(static_cast<int>(std::clamp<std::int64_t>(x, INT_MIN / 2, INT_MAX / 2)),
                         static_cast<int>(std::clamp<std::int64_t>(y, INT_MIN / 2, INT_MAX / 2)),
                         static_cast<int>(std::min<std::int64_t>(x1 - x0, INT_MAX / 4)), RowHeight());
  return inViewport.translated(viewport()->geometry().topLeft());
}

std::size_t MemoView::PositionAt(QPoint point) {
  if (memo_ == nullptr) return 0;
  // The caller's point is relative to the widget; the frame's offset comes off first.
  return PositionAtViewport(point - viewport()->geometry().topLeft());
}

void MemoView::ScrollToPosition(std::size_t pos) {
  if (memo_ == nullptr) return;
  pos = std::min(pos, Doc().Buffer().Length());
  const std::int64_t row = static_cast<std::int64_t>(RowOf(pos));
  const std::int64_t first = static_cast<std::int64_t>(FirstVisibleRow());
  const std::int64_t visible = VisibleRows();
  QScrollBar* v = verticalScrollBar();
  if (row < first) {
    v->setValue(static_cast<int>(row));
  } else if (row >= first + visible) {
    // Scrolls no farther than needed: with first row 10 and 20 visible, row 50 sets the bar to 50
    // - 20 + 1 = 31, and row 50 becomes the last full row.
    v->setValue(static_cast<int>(row - visible + 1));
  }
  std::int64_t x = XOfPosition(pos);
  // At the caret the composed text counts too, so the place comes from CaretRect, turned from a
  // place on screen back into an x within the line.
  if (pos == Doc().Caret()) x = CaretRect().x() - viewport()->geometry().x() + XOffset();
  const std::int64_t width = viewport()->width();
  const std::int64_t xOffset = XOffset();
  // Some room past the caret, eight x-widths or a quarter of the viewport if that is less, so that
  // the next few characters do not scroll again.
  const std::int64_t margin = std::min<std::int64_t>(width / 4, 8 * std::max(1, Glyphs().Advance(U'x')));
  QScrollBar* hbar = horizontalScrollBar();
  if (x < xOffset) {
    hbar->setValue(static_cast<int>(std::max<std::int64_t>(0, x - margin)));
  } else if (x + kCaretWidth > xOffset + width) {
    const std::int64_t want = std::min<std::int64_t>(x + kCaretWidth - width + margin, INT_MAX);
    // The caret may lie beyond the widths known so far, so the bar's maximum is raised and the
    // reach remembered. For x 5000, width 600 and margin 64, want is 5001 - 600 + 64 = 4465 and
    // caretEnd_ is 5065. UpdateScrollBars gets 4465 back from it and does not pull the view left.
    caretEnd_ = want + width;
    if (want > hbar->maximum()) hbar->setMaximum(static_cast<int>(want));
    hbar->setValue(static_cast<int>(want));
  }
}

int MemoView::AccessibleOffset(std::size_t pos) const {
  if (memo_ == nullptr || accessibleIndex_ == nullptr) return 0;
  return static_cast<int>(std::min<std::size_t>(accessibleIndex_->OffsetOf(pos), INT_MAX));
}

QString MemoView::AccessibleChangeText(std::size_t start, std::size_t length) const {
  if (length > kAccessibleEventBytes) {
    // Cut back to a character's start, so that an event's text does not end in half of a
    // double-byte character.
    length = Doc().CharStartAtOrBefore(start + kAccessibleEventBytes) - start;
  }
  return Utf16Of(Doc().Buffer().Substr(start, length), Doc().CodePage());
}

DocumentMemo* MemoView::Document() { return memo_ == nullptr ? nullptr : &Doc(); }

Utf16Index& MemoView::Utf16() {
  if (accessibleIndex_ == nullptr) {  // not attached: an empty text
    static const TextBuffer empty;
    static Utf16Index none(empty);
    return none;
  }
  return *accessibleIndex_;
}

// ---- what the memo tells -------------------------------------------------------------------

void MemoView::TextChanging(std::size_t start, std::size_t removed) {
  // Runs before the document changes, the last moment at which the old text and its offsets can
  // still be read.
  if (memo_ == nullptr) return;
  // The primary selection offered from this document: frozen as text if the
  // change touches it (or given up when long).
  PrimaryOffer& offer = Offer();
  // For an offer from 100 to 200, a change at 150 alters it and one at 20 would shift its
  // positions, so both freeze it. A change at 200 or later leaves it as it is.
  if (OfferOwner() == this && offer.mime && start < offer.end) {
    const std::size_t length = offer.end - offer.start;
    offer.mime->Freeze(length <= kPrimarySnapshotLimit
                           ? Utf16Of(Doc().Buffer().Substr(offer.start, length), Doc().CodePage())
                           : QString());
    OfferOwner() = nullptr;
  }
  // Clears what an earlier change may have left; TextChanged sends a removal only when this is 0
  // or more.
  accessibleRemovedAt_ = -1;
  if (AccessibilityListening() && removed > 0) {
    accessibleRemovedAt_ = AccessibleOffset(start);
    accessibleRemoved_ = AccessibleChangeText(start, removed);
  }
}

void MemoView::TextChanged(const TextChange& change) {
  if (memo_ == nullptr) return;
  // The layout hears of the change first, because the scrolling and caret measurements below ask
  // it for widths.
  layout_->TextChanged(change);
  // The offset index must know of the change before the insertion event below asks it for an
  // offset in the new text.
  if (change.whole) {
    accessibleIndex_->Reset();
  } else if (AccessibilityListening()) {
    accessibleIndex_->Changed(change.start, change.removed, change.inserted);
  } else {
    accessibleIndex_->Forget(change.start);
  }
  // The clipboard has dropped our object, so this view no longer stands behind an offer.
  if (OfferOwner() == this && !Offer().mime) OfferOwner() = nullptr;
  if (change.whole) {
    widest_ = 0;
    widestRow_ = 0;
    widestExact_ = true;
    caretEnd_ = 0;
    viewport()->update();
  } else if (change.linesRemoved == 0 && change.linesInserted == 0) {
    UpdateRows(change.firstLine, change.firstLine);
  } else {
    UpdateRows(change.firstLine, FirstVisibleRow() + static_cast<std::size_t>(VisibleRows()) + 1);
  }
  UpdateScrollBars();
  if (AccessibilityListening()) {
    // The removal is sent first, with the offset and text saved by TextChanging, and then the
    // insertion read from the new document. A tool sees a replacement as these two steps in this
    // order.
    if (change.removed > 0 && accessibleRemovedAt_ >= 0) {
      QAccessibleTextRemoveEvent removed(this, accessibleRemovedAt_, accessibleRemoved_);
      NotifyAccessibility(&removed);
    }
    if (change.inserted > 0) {
      QAccessibleTextInsertEvent inserted(this, AccessibleOffset(change.start),
                                          AccessibleChangeText(change.start, change.inserted));
      NotifyAccessibility(&inserted);
    }
  }
  accessibleRemoved_.clear();
  accessibleRemovedAt_ = -1;
  // The caret may have moved with the text, or the text around it.
  shownCaret_ = std::min(shownCaret_, Doc().Buffer().Length());
  // The remembered positions may now lie past the end; they are pulled in before SelectionChanged
  // compares and repaints with them.
  shownAnchor_ = std::min(shownAnchor_, Doc().Buffer().Length());
  SelectionChanged();
  // SelectionChanged returns early when neither end moved, yet the text in front of the caret may
  // have changed its place on screen.
  EnsureCaretVisible();
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImSurroundingText | Qt::ImCursorRectangle);
}

void MemoView::SelectionChanged() {
  if (memo_ == nullptr) return;
  const std::size_t anchor = Doc().Anchor();
  const std::size_t caret = Doc().Caret();
  // The editor is told even when the positions match those last shown, so this stands before the
  // early return.
  if (editor_) editor_->SelectionChanged();
  if (anchor == shownAnchor_ && caret == shownCaret_) return;
  // The span from the lowest to the highest of the old and new ends covers both selections. If 10
  // to 20 was selected and the caret goes to 50, the rows from 10 to 50 are repainted and the old
  // highlight goes away.
  const std::size_t lo = std::min({anchor, caret, shownAnchor_, shownCaret_});
  const std::size_t hi = std::max({anchor, caret, shownAnchor_, shownCaret_});
  const bool caretMoved = caret != shownCaret_;
  const bool selectionWas = shownAnchor_ != shownCaret_;
  shownAnchor_ = anchor;
  shownCaret_ = caret;
  UpdateRows(RowOf(lo), RowOf(hi));
  RestartBlink();
  EnsureCaretVisible();
  if (hasFocus()) {
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition | Qt::ImAnchorPosition |
                                           Qt::ImSurroundingText | Qt::ImCurrentSelection);
  }
  if (AccessibilityListening()) {
    if (caretMoved) {
      QAccessibleTextCursorEvent moved(this, AccessibleOffset(caret));
      NotifyAccessibility(&moved);
    }
    // Also sent when a selection has just vanished, so that tools learn it is now empty.
    if (anchor != caret || selectionWas) NotifyAccessibleSelection();
  }
}

void MemoView::NotifyAccessibleSelection() {
  const std::size_t start = std::min(Doc().Anchor(), Doc().Caret());
  const std::size_t end = std::max(Doc().Anchor(), Doc().Caret());
  const int from = AccessibleOffset(start);
  // An empty selection is told as two equal offsets, and the index need not be asked twice.
  const int to = start == end ? from : AccessibleOffset(end);
  QAccessibleTextSelectionEvent selection(this, from, to);
  NotifyAccessibility(&selection);
}

void MemoView::ReadOnlyChanged() {
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImReadOnly);
  // A read-only memo cannot take the text being composed, so the composition is dropped and its
  // row repainted without it.
  if (memo_ != nullptr && Doc().ReadOnly() && !preedit_.isEmpty()) {
    preedit_.clear();
    QGuiApplication::inputMethod()->reset();
    UpdateRows(RowOf(Doc().Caret()), RowOf(Doc().Caret()));
  }
}

// ---- scrolling -----------------------------------------------------------------------------

void MemoView::UpdateScrollBars() {
  if (memo_ == nullptr) return;
  const int visible = VisibleRows();
  const std::size_t rows = Doc().Buffer().LineCountWithLast();
  QScrollBar* v = verticalScrollBar();
  v->setPageStep(visible);
  // The largest value is the first row of the last full page: 100 rows with 20 visible give 80.
  // The comparison comes before the subtraction because unsigned numbers would wrap below zero.
  v->setRange(0, static_cast<int>(std::min<std::size_t>(rows > static_cast<std::size_t>(visible) ? rows - visible : 0,
                                                        INT_MAX)));
  QScrollBar* h = horizontalScrollBar();
  h->setPageStep(std::max(1, viewport()->width()));
  h->setSingleStep(std::max(1, Glyphs().Advance(U'x')));
  // A caret beyond the known widths keeps its place in view.
  const std::int64_t caretEnd = caretEnd_ - viewport()->width();
  // The larger of the widths seen so far and the caret's recorded reach, so that an update does
  // not scroll a caret in a long line out of view.
  h->setRange(0, std::max(ScrollWidthMaximum(), static_cast<int>(std::clamp<std::int64_t>(caretEnd, 0, INT_MAX))));
}

void MemoView::EnsureCaretVisible() {
  if (memo_ == nullptr) return;
  ScrollToPosition(Doc().Caret());
}

void MemoView::scrollContentsBy(int /*dx*/, int /*dy*/) {
  // The whole viewport is painted again after a scroll; no pixels are moved.
  viewport()->update();
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void MemoView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // The page steps and both ranges depend on the viewport's size.
  UpdateScrollBars();
}

void MemoView::UpdateRows(std::size_t firstRow, std::size_t lastRow) {
  if (lastRow < firstRow) std::swap(firstRow, lastRow);
  const std::size_t first = FirstVisibleRow();
  const std::size_t last = first + static_cast<std::size_t>(VisibleRows());  // a partly shown row too
  // Rows out of sight need no repaint. Cutting to the visible rows also keeps the pixel sums below
  // small, whatever the number of lines in the document.
  if (lastRow < first || firstRow > last) return;
  const std::size_t from = std::max(firstRow, first);
  const std::size_t to = std::min(lastRow, last);
  const int h = RowHeight();
  viewport()->update(QRect(0, static_cast<int>(from - first) * h, viewport()->width(),
                           static_cast<int>(to - from + 1) * h));
}

void MemoView::UpdateCaret() {
  if (memo_ == nullptr) return;
  // CaretRect is in the widget's coordinates, so the viewport's origin is taken off; one pixel
  // more on each side is repainted.
  viewport()->update(CaretRect().translated(-viewport()->geometry().topLeft()).adjusted(-1, 0, 1, 0));
}

void MemoView::RestartBlink() {
  const bool wasOn = caretOn_;
  caretOn_ = true;
  // The flash time covers a whole cycle, on and off, so the timer runs for half: 1000 ms gives
  // 500. At zero or below the caret does not blink and simply stays on.
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash > 0) {
    blink_.start(flash / 2, this);
  } else {
    blink_.stop();
  }
  if (!wasOn) UpdateCaret();
}

void MemoView::timerEvent(QTimerEvent* e) {
  if (e->timerId() == blink_.timerId()) {
    caretOn_ = !caretOn_;
    UpdateCaret();
    return;
  }
  if (e->timerId() == autoScroll_.timerId()) {
    AutoScroll();
    return;
  }
  QAbstractScrollArea::timerEvent(e);
}

// ---- painting ------------------------------------------------------------------------------

QSize MemoView::sizeHint() const { return QSize(300, 200); }

int MemoView::PreeditWidth() {
  int width = 0;
  // Counted in whole characters, so a surrogate pair is measured once.
  const QList<uint> codePoints = preedit_.toUcs4();
  for (const uint c : codePoints) width += Glyphs().Advance(static_cast<char32_t>(c));
  return width;
}

void MemoView::paintEvent(QPaintEvent* e) {
  if (memo_ == nullptr) return;
  QPainter painter(viewport());
  const int h = RowHeight();
  const std::size_t first = FirstVisibleRow();
  const std::size_t rows = Doc().Buffer().LineCountWithLast();
  const QRect area = e->rect();
  // Turns the damaged pixels into rows: with rows of 20, an area from 45 to 130 covers the third
  // to the seventh visible row.
  const std::size_t from = first + static_cast<std::size_t>(std::max(0, area.top()) / h);
  const std::size_t to = first + static_cast<std::size_t>(std::max(0, area.bottom()) / h);
  const int width = viewport()->width();
  for (std::size_t row = from; row <= to && row < rows; ++row) {
    PaintRow(painter, row, static_cast<int>(row - first) * h, width);
    // Must follow PaintRow for the same row, because it reads the characters that call left in
    // chars_.
    MeasureRow(row);
  }
  // Painted after the rows so that it lies on top. While text is being composed, the input method
  // decides whether it shows.
  if (hasFocus() && caretOn_ && (preedit_.isEmpty() || preeditCursorVisible_)) {
    const QRect caret = CaretRect().translated(-viewport()->geometry().topLeft());
    if (caret.intersects(area)) painter.fillRect(caret, palette().color(QPalette::Text));
  }
  // The widest line seen so far may have changed with what was painted.
  if (ScrollWidthMaximum() != horizontalScrollBar()->maximum()) {
    // Changing the scroll bars here would ask for new painting from within a paint, so it is
    // queued. The pointer check covers a view that is gone by the time the call runs.
    QPointer<MemoView> self(this);
    QMetaObject::invokeMethod(
        this, [self] { if (self) self->UpdateScrollBars(); }, Qt::QueuedConnection);
  }
}

// The horizontal scroll range follows the widest line painted so far (as
// editors do), so an edit never rescans the document. A line of up to
// kMeasuredBytes is measured whole (a walk of its characters); a longer one
// is estimated from its bytes until a paint has reached its end, when the
// layout knows its width from the walk that got there.
void MemoView::MeasureRow(std::size_t row) {
  constexpr std::size_t kMeasuredBytes = 64 * 1024;
  const RowSpan span = SpanOf(Doc().Buffer(), row);
  const std::size_t bytes = span.end - span.start;
  std::int64_t width = 0;
  bool exact = true;
  if (bytes == 0) {
    width = 0;
  } else if (!chars_.empty() && chars_.back().pos + chars_.back().length >= span.end) {
    // The last laid-out character reaches the line's end, so its right edge is the line's width
    // and no walk is needed.
    width = chars_.back().x + chars_.back().advance;  // the line ends in view
  } else if (chars_.empty() || bytes <= kMeasuredBytes) {
    // Past the line's end (the walk that found nothing reached it), or a
    // line short enough to walk.
    width = layout_->LineWidth(row);
  } else {
    exact = false;
    // One x-width per byte: 100000 bytes at 8 pixels give 800000. The estimate is kept at least a
    // pixel beyond what has been laid out, so the user can scroll on towards the real end.
    width = std::max<std::int64_t>(static_cast<std::int64_t>(bytes) * std::max(1, Glyphs().Advance(U'x')),
                                   chars_.back().x + chars_.back().advance + 1);
  }
  if (row == widestRow_ && exact && !widestExact_) {
    // The estimate of the widest line gives way to its width.
    widest_ = width;
    widestExact_ = true;
    return;
  }
  // Another row takes over only when it is wider; the widest row itself is also updated by a
  // smaller exact width. With 900 kept for row 4, a 700 from row 9 changes nothing, while a 650
  // from row 4 is taken.
  if (width > widest_ || (row == widestRow_ && exact)) {
    widest_ = width;  // the widest line may also have become narrower
    widestRow_ = row;
    widestExact_ = exact;
  }
}

int MemoView::ScrollWidthMaximum() const {
  // Room for the caret after the last character and for the space-wide mark of a selected line
  // break.
  const std::int64_t widest = std::max(widest_, layout_->WidestKnown()) + kCaretWidth +
                              (glyphs_ != nullptr ? glyphs_->Advance(U' ') : 1);
  return static_cast<int>(std::clamp<std::int64_t>(widest - viewport()->width(), 0, INT_MAX));
}

void MemoView::PaintRow(QPainter& painter, std::size_t row, int y, int width) {
  DocumentMemo& doc = Doc();
  const TextBuffer& b = doc.Buffer();
  QtGlyphAdvances& glyphs = Glyphs();
  const RowSpan span = SpanOf(b, row);
  const std::size_t selStart = std::min(doc.Anchor(), doc.Caret());
  const std::size_t selEnd = std::max(doc.Anchor(), doc.Caret());
  const std::size_t caret = doc.Caret();
  const std::int64_t xOffset = XOffset();
  const int h = glyphs.RowHeight();
  const int baseline = y + glyphs.Ascent();
  const bool preeditRow = !preedit_.isEmpty() && RowOf(caret) == row;
  // The composed text opens a gap of this many pixels at the caret; in that row the characters
  // from the caret on are drawn this much farther right.
  const int shift = preeditRow ? PreeditWidth() : 0;

  const QPalette& pal = palette();
  const QColor text = pal.color(QPalette::Text);
  const QColor highlight = pal.color(QPalette::Highlight);
  const QColor highlighted = pal.color(QPalette::HighlightedText);
  const QColor base = pal.color(QPalette::Base);

  chars_.clear();
  // Asks for characters from shift pixels farther left, because those after the caret are moved
  // right by that much and would otherwise be missing at the left edge.
  if (span.end > span.start) layout_->CharsInSpan(row, xOffset - shift, xOffset + width, chars_);

  // The glyphs of the row, gathered by font and colour, drawn in one run each.
  const int fonts = glyphs.RawFontCount();
  // Two slots per font, plain and selected: font 3 gives slots 6 and 7. The vectors are members
  // and are cleared, not freed, so later rows can reuse their memory.
  runGlyphs_.resize(static_cast<std::size_t>(2 * fonts));
  runPositions_.resize(static_cast<std::size_t>(2 * fonts));
  for (auto& v : runGlyphs_) v.clear();
  for (auto& v : runPositions_) v.clear();

  const auto drawOne = [&](char32_t codePoint, int x, int advance, bool selected) {
    const QtGlyphAdvances::Glyph& g = glyphs.Lookup(codePoint);
    const QColor& fore = selected ? highlighted : text;
    switch (g.kind) {
      case QtGlyphAdvances::kGlyph: {
        // Ordinary glyphs are just collected here and drawn after the loop; the other kinds are
        // painted at once.
        const std::size_t k = static_cast<std::size_t>(2 * g.font + (selected ? 1 : 0));
        runGlyphs_[k].push_back(g.glyph);
        runPositions_[k].push_back(QPointF(x, baseline));
        break;
      }
      case QtGlyphAdvances::kText:
        painter.setPen(fore);
        painter.setFont(glyphs.Font());
        painter.drawText(QPointF(x, baseline), QString::fromUcs4(&codePoint, 1));
        break;
      case QtGlyphAdvances::kControl:
      case QtGlyphAdvances::kEscape: {
        const BoxRect r = BoxIn(x, y, advance, h);
        const QRect box(r.x, r.y, r.width, r.height);
        painter.setFont(glyphs.BoxFont());
        if (g.kind == QtGlyphAdvances::kControl) {
          // A control character: its name, light on dark.
          painter.fillRect(box, fore);
          painter.setPen(selected ? highlight : base);
        } else {
          // A byte that is no character: its value in hex, in a dotted frame.
          painter.setPen(QPen(fore, 1, Qt::DotLine));
          // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the box
          // is made smaller to stay within its cell.
          painter.drawRect(box.adjusted(0, 0, -1, -1));
          painter.setPen(fore);
        }
        painter.drawText(box, Qt::AlignCenter, QtGlyphAdvances::BoxText(codePoint));
        break;
      }
      case QtGlyphAdvances::kUnknown:
        break;
    }
  };

  std::int64_t drawnEnd = 0;
  for (const LaidChar& c : chars_) {
    const std::int64_t x64 = c.x - xOffset + (preeditRow && c.pos >= caret ? shift : 0);
    // Characters outside the viewport are skipped. What is left lies between minus its own advance
    // and width, so the cast to int below loses nothing.
    if (x64 + c.advance < 0 || x64 > width) continue;
    const int x = static_cast<int>(x64);
    drawnEnd = std::max<std::int64_t>(drawnEnd, x64 + c.advance);
    const bool selected = c.pos >= selStart && c.pos < selEnd;
    if (selected) painter.fillRect(QRect(x, y, c.advance, h), highlight);
    // A space is skipped after its highlight has been filled, as it has nothing more to draw.
    if (AppearanceOf(c.codePoint).look == CharLook::kSpace) continue;
    const DrawnParts parts =
        DrawnPartsOf(c.codePoint, c.length, c.length > 1 ? static_cast<unsigned char>(b.At(c.pos + 1)) : 0);
    if (parts.count == 2) {
      // A GBK pair without a mapping: its two bytes, as they convert.
      const int first = glyphs.Advance(parts.codePoints[0]);
      drawOne(parts.codePoints[0], x, first, selected);
      drawOne(parts.codePoints[1], x + first, glyphs.Advance(parts.codePoints[1]), selected);
    } else {
      drawOne(c.codePoint, x, c.advance, selected);
    }
  }
  // Drawn once the row's highlights are down, so a neighbour's highlight cannot cover the part of
  // a collected glyph that reaches over its cell.
  for (int f = 0; f < fonts; ++f) {
    for (int sel = 0; sel < 2; ++sel) {
      const std::size_t k = static_cast<std::size_t>(2 * f + sel);
      if (runGlyphs_[k].empty()) continue;
      QGlyphRun run;
      run.setRawFont(glyphs.RawFont(f));
      // setRawData keeps the pointers without copying, so the vectors must stay unchanged until
      // the run has been drawn. The positions are already in viewport coordinates, hence the
      // origin of 0, 0 below.
      run.setRawData(runGlyphs_[k].data(), runPositions_[k].data(), static_cast<int>(runGlyphs_[k].size()));
      painter.setPen(sel != 0 ? highlighted : text);
      painter.drawGlyphRun(QPointF(0, 0), run);
    }
  }
  const QFont& font = glyphs.Font();
  // Glyph runs carry bare glyphs, so the font's line is drawn here by hand, up to the last
  // character drawn or the viewport's edge.
  if ((font.underline() || font.strikeOut()) && drawnEnd > 0) {
    painter.setPen(text);
    const int lineY = font.underline() ? baseline + 1 : y + h / 2;
    painter.drawLine(0, lineY, static_cast<int>(std::min<std::int64_t>(drawnEnd, width)), lineY);
  }
  // A selected line break: a space's width after the line's end.
  const bool endInView = span.end == span.start || (!chars_.empty() && chars_.back().pos + chars_.back().length >= span.end);
  // The break is marked when the selection reaches past the row's text and the text's end is in
  // view. The last row has no break and gets no mark.
  if (endInView && selEnd > span.end && selStart <= span.end && row + 1 < b.LineCountWithLast()) {
    const std::int64_t endX = (span.end > span.start ? layout_->XOf(row, span.end) : 0) - xOffset +
                              (preeditRow ? shift : 0);
    if (endX < width && endX + glyphs.Advance(U' ') > 0) {
      painter.fillRect(QRect(static_cast<int>(endX), y, std::max(1, glyphs.Advance(U' ')), h), highlight);
    }
  }
  // The input method's text at the caret, underlined.
  if (preeditRow) {
    std::int64_t x = (caret > span.start ? layout_->XOf(row, caret) : 0) - xOffset;
    const std::int64_t start = x;
    painter.setPen(text);
    const QList<uint> codePoints = preedit_.toUcs4();
    for (const uint u : codePoints) {
      const char32_t c = static_cast<char32_t>(u);
      const QtGlyphAdvances::Glyph& g = glyphs.Lookup(c);
      // Characters out of sight are not drawn but still move x, so that the underline below spans
      // the whole composed text.
      if (x + g.advance >= 0 && x <= width) {
        if (g.kind == QtGlyphAdvances::kGlyph) {
          QGlyphRun run;
          run.setRawFont(glyphs.RawFont(g.font));
          const quint32 index = g.glyph;
          const QPointF at(static_cast<qreal>(x), baseline);
          // The run borrows the two locals above, which outlive the drawing call.
          run.setRawData(&index, &at, 1);
          painter.drawGlyphRun(QPointF(0, 0), run);
        } else {
          painter.setFont(glyphs.Font());
          painter.drawText(QPointF(static_cast<qreal>(x), baseline), QString::fromUcs4(&c, 1));
        }
      }
      x += g.advance;
    }
    // Kept within the row's height, so that repainting this row also removes the line.
    const int lineY = std::min(y + h - 1, baseline + 2);
    painter.drawLine(QPointF(static_cast<qreal>(start), lineY), QPointF(static_cast<qreal>(x), lineY));
  }
}

// ---- keys ----------------------------------------------------------------------------------

void MemoView::keyPressEvent(QKeyEvent* e) {
  if (memo_ == nullptr) {
    e->ignore();
    return;
  }
  bool handled = true;
  RunHandler([&] {
    const MemoModifiers mods = MemoModifiersOf(*e);
    // The editor has the first word; only a key it declines is looked at as typed text.
    if (editor_->Key(MemoKeyOf(e->key()), mods)) return;
    // Typing: printable text only (Ctrl+letter and the like type nothing).
    const QString text = e->text();
    // Ctrl together with Alt still types, because AltGr characters can arrive with both set.
    bool printable = !text.isEmpty() && ((mods & kMemoCtrl) == 0 || (mods & kMemoAlt) != 0);
    for (const QChar ch : text) {
      // One control character rejects the event's whole text, so Enter or Escape that the editor
      // declined is not inserted as a character.
      if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) printable = false;
    }
    if (printable) {
      InsertTyped(text);
      return;
    }
    handled = false;
  });
  if (handled) {
    e->accept();
  } else {
    // Keys that are neither commands nor text go to the base class, which can scroll or pass them
    // on.
    QAbstractScrollArea::keyPressEvent(e);
  }
}

bool MemoView::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    // The editing keys belong to the memo, whatever shortcuts the window has.
    auto* k = static_cast<QKeyEvent*>(e);
    // Accepting this event makes Qt deliver the key as an ordinary press instead of firing a
    // shortcut. It is accepted for keys the editor takes and for printable text without Ctrl or
    // Alt, so a one-letter shortcut does not swallow typing.
    if (MemoTakesKey(MemoKeyOf(k->key()), MemoModifiersOf(*k)) ||
        ((k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0 && !k->text().isEmpty() &&
         k->text().front().unicode() >= 0x20 && k->text().front().unicode() != 0x7F)) {
      e->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

bool MemoView::focusNextPrevChild(bool next) {
  // Tab walks the form's order, as in a plain edit that takes no tabs.
  return QAbstractScrollArea::focusNextPrevChild(next);
}

void MemoView::InsertTyped(const QString& text) {
  if (memo_ == nullptr || text.isEmpty()) return;
  // Into the document's code page: what it cannot hold becomes '?', one per
  // character, before it enters, so the document, and the screen, hold what
  // will be saved.
  editor_->Type(FromQString(text, Doc().CodePage()));
}

QPoint MemoView::ContextMenuPoint() {
  if (memo_ == nullptr) return mapToGlobal(rect().center());
  const QRect caret = CaretRect();
  const QRect area = viewport()->geometry();
  // Just under the caret, but held inside the viewport, so a menu still opens over the text when
  // the caret has been scrolled out of sight.
  const QPoint below(std::clamp(caret.left(), area.left(), area.right()),
                     std::clamp(caret.bottom() + 1, area.top(), area.bottom()));
  return mapToGlobal(below);
}

void MemoView::OpenContextMenu() {
  if (memo_ == nullptr || !memo_->OnContextPopup) return;
  const QPoint at = ContextMenuPoint();
  // A copy is called, so a handler that sets OnContextPopup anew, or ends the view, does not
  // destroy the function while it runs.
  const TContextPopupEvent handler = memo_->OnContextPopup;
  TMemo* memo = memo_;
  handler(memo, TPoint{at.x(), at.y()});
}

void MemoView::PressKey(MemoKey key, MemoModifiers modifiers) {
  int qtKey = 0;
  if (key >= MemoKey::kA && key <= MemoKey::kZ) {
    // The letters follow each other in both sets of codes, so the distance from A carries over.
    qtKey = Qt::Key_A + (static_cast<int>(key) - static_cast<int>(MemoKey::kA));
  } else {
    for (const QtKey& k : kQtKeys) {
      if (k.key == key) {
        qtKey = k.qt;
        break;
      }
    }
  }
  const bool shift = (modifiers & kMemoShift) != 0;
  const bool ctrl = (modifiers & kMemoCtrl) != 0;
  // The keyboard sends Shift+Tab under this code, and MemoKeyOf turns it back into kTab.
  if (key == MemoKey::kTab && shift) qtKey = Qt::Key_Backtab;
  Qt::KeyboardModifiers mods;
  if (shift) mods |= Qt::ShiftModifier;
  if (ctrl) mods |= Qt::ControlModifier;
  if ((modifiers & kMemoAlt) != 0) mods |= Qt::AltModifier;
  // The text the key types, as the keyboard gives it to Qt.
  QString text;
  if (key >= MemoKey::kA && key <= MemoKey::kZ) {
    const int letter = static_cast<int>(key) - static_cast<int>(MemoKey::kA);
    // Ctrl with a letter yields its control code: for C, letter is 2 and the text is character 3.
    // Without Ctrl the text is "C" or "c", depending on Shift.
    text = ctrl ? QString(QChar(letter + 1)) : QString(QChar((shift ? 'A' : 'a') + letter));
  } else if (key == MemoKey::kEnter) {
    text = QStringLiteral("\r");
  } else if (key == MemoKey::kBackspace) {
    text = QStringLiteral("\b");
  } else if (key == MemoKey::kTab) {
    text = QStringLiteral("\t");
  } else if (key == MemoKey::kDelete) {
    text = QString(QChar(0x7F));
  } else if (key == MemoKey::kEscape) {
    text = QString(QChar(0x1B));
  }
  QPointer<MemoView> self(this);
  QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
  QCoreApplication::sendEvent(this, &press);
  // The press may have run a handler that destroyed the view; then there is nothing to release the
  // key on.
  if (!self) return;
  QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
  QCoreApplication::sendEvent(this, &release);
  Application->ProcessAllMessages();
}

// ---- the input method ----------------------------------------------------------------------

void MemoView::inputMethodEvent(QInputMethodEvent* e) {
  if (memo_ == nullptr) {
    e->ignore();
    return;
  }
  RunHandler([&] {
    DocumentMemo& doc = Doc();
    // Taken before any edit, because the commit may move the caret to another row and the old one
    // must be repainted too.
    const std::size_t oldCaretRow = RowOf(doc.Caret());
    if (doc.ReadOnly() && !e->commitString().isEmpty()) doc.ReportRefusedEdit();
    if (!doc.ReadOnly() && (!e->commitString().isEmpty() || e->replacementLength() > 0)) {
      if (e->replacementLength() > 0 || e->replacementStart() != 0) {
        // Replaces characters around the caret, counted in UTF-16 units of
        // the caret's line.
        const TextBuffer& b = doc.Buffer();
        const RowSpan span = SpanOf(b, RowOf(doc.Caret()));
        std::size_t from = doc.Caret();
        int units = e->replacementStart();
        // Walks in whole characters and subtracts each one's UTF-16 length, without leaving the
        // line. With start -2 and length 2 after "ab", from goes back to "a" and to then comes out
        // after "b".
        while (units < 0 && from > span.start) {
          const std::size_t prev = doc.PrevCharStart(from);
          units += static_cast<int>(Utf16Length(b.Substr(prev, from - prev), doc.CodePage()));
          from = prev;
        }
        while (units > 0 && from < span.end) {
          const std::size_t next = doc.NextCharStart(from);
          units -= static_cast<int>(Utf16Length(b.Substr(from, next - from), doc.CodePage()));
          from = next;
        }
        std::size_t to = from;
        int length = e->replacementLength();
        while (length > 0 && to < span.end) {
          const std::size_t next = doc.NextCharStart(to);
          length -= static_cast<int>(Utf16Length(b.Substr(to, next - to), doc.CodePage()));
          to = next;
        }
        doc.SetSelection(from, to);
        // With text to commit, the insertion below works on the selection just made; with none,
        // the selected characters have to be deleted here.
        if (to > from && e->commitString().isEmpty()) doc.UserDelete();
      }
      // Does nothing when the commit string is empty.
      InsertTyped(e->commitString());
    }
    const QString preedit = doc.ReadOnly() ? QString() : e->preeditString();
    // Also true when the composed text is the same as before, since its cursor may have moved
    // within it.
    const bool changed = preedit != preedit_ || !preedit_.isEmpty();
    preedit_ = preedit;
    // The cursor stands at the end of the composed text unless an attribute says otherwise; an
    // attribute of length 0 hides it.
    preeditCursor_ = static_cast<int>(preedit_.size());
    preeditCursorVisible_ = true;
    for (const QInputMethodEvent::Attribute& a : e->attributes()) {
      if (a.type == QInputMethodEvent::Cursor) {
        preeditCursor_ = a.start;
        preeditCursorVisible_ = a.length != 0;
      }
    }
    if (changed) {
      UpdateRows(oldCaretRow, oldCaretRow);
      UpdateRows(RowOf(doc.Caret()), RowOf(doc.Caret()));
      if (!preedit_.isEmpty()) EnsureCaretVisible();
    }
  });
  e->accept();
}

QVariant MemoView::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (memo_ == nullptr) return QAbstractScrollArea::inputMethodQuery(query);
  // Qt's query is const, but CaretRect and CharacterRect are not, since they may load the glyph
  // source and use the layout.
  auto* self = const_cast<MemoView*>(this);
  DocumentMemo& doc = Doc();
  const TextBuffer& b = doc.Buffer();
  const std::size_t caret = doc.Caret();
  const std::size_t anchor = doc.Anchor();
  // The part of the caret's line the input method is shown: up to
  // kSurroundingBytes on each side of the caret.
  const auto window = [&] {
    const RowSpan span = SpanOf(b, RowOf(caret));
    RowSpan w = span;
    // For a caret at 5000 in a line from 1000 to 9000 the window is 4488 to 5512, with each edge
    // moved back to a character's start if it falls inside one.
    if (caret - span.start > kSurroundingBytes) w.start = doc.CharStartAtOrBefore(caret - kSurroundingBytes);
    if (span.end - caret > kSurroundingBytes) w.end = doc.CharStartAtOrBefore(caret + kSurroundingBytes);
    return w;
  };
  const auto unitsBetween = [&](std::size_t from, std::size_t to) {
    return static_cast<int>(Utf16Length(b.Substr(from, to - from), doc.CodePage()));
  };
  switch (query) {
    case Qt::ImEnabled:
      return !doc.ReadOnly();
    case Qt::ImReadOnly:
      return doc.ReadOnly();
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine | Qt::ImhNoAutoUppercase);
    case Qt::ImCursorRectangle:
      return self->CaretRect();
    case Qt::ImAnchorRectangle:
      return self->CharacterRect(anchor);
    case Qt::ImInputItemClipRectangle:
      return viewport()->geometry();
    case Qt::ImFont:
      return font();
    case Qt::ImSurroundingText: {
      const RowSpan w = window();
      return Utf16Of(b.Substr(w.start, w.end - w.start), doc.CodePage());
    }
    case Qt::ImCursorPosition: {
      const RowSpan w = window();
      // Counted from the start of the same window that ImSurroundingText returns; the two answers
      // must agree or the input method would place the cursor wrongly in that text.
      return unitsBetween(w.start, caret);
    }
    case Qt::ImAnchorPosition: {
      const RowSpan w = window();
      // An anchor outside the window is told as the nearer edge, so the position stays within the
      // text the input method has.
      return unitsBetween(w.start, std::clamp(anchor, w.start, w.end));
    }
    case Qt::ImTextBeforeCursor: {
      const RowSpan w = window();
      return Utf16Of(b.Substr(w.start, caret - w.start), doc.CodePage());
    }
    case Qt::ImTextAfterCursor: {
      const RowSpan w = window();
      return Utf16Of(b.Substr(caret, w.end - caret), doc.CodePage());
    }
    case Qt::ImCurrentSelection: {
      const std::size_t from = std::min(anchor, caret);
      const std::size_t length = std::max(anchor, caret) - from;
      // Selections up to 8 * 512 = 4096 bytes are converted; a longer one is answered with an
      // empty string.
      return length <= kSurroundingBytes * 8 ? Utf16Of(b.Substr(from, length), doc.CodePage()) : QString();
    }
    case Qt::ImMaximumTextLength:
      // An invalid value: no maximum is stated.
      return QVariant();
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// ---- the mouse -----------------------------------------------------------------------------

namespace {

// The memo's OnMouseDown for a press: button, shift state (a quick second
// press carries the double-click bit), viewport coordinates.
void RunMouseDown(TMemo* memo, QMouseEvent* e, bool doubleClick) {
  if (memo == nullptr || !memo->OnMouseDown) return;
  const TMouseButton button = MouseButtonOf(e->button());
  // The pressed button is added to the held ones, so the shift state includes it in any case.
  TShiftState shift = ShiftStateOf(e->modifiers(), e->buttons() | e->button());
  if (doubleClick) shift |= kShiftDouble;
  const QPoint at = e->position().toPoint();
  // Called through a copy, so the function stays alive if the handler assigns OnMouseDown while it
  // runs.
  const TMouseEvent handler = memo->OnMouseDown;
  RunHandler([&] { handler(memo, button, shift, at.x(), at.y()); });
}

}  // namespace

void MemoView::mousePressEvent(QMouseEvent* e) {
  if (memo_ == nullptr) return;
  e->accept();
  QPointer<MemoView> self(this);
  // A click ends the composition where it stands, as in a plain edit.
  if (!preedit_.isEmpty()) QGuiApplication::inputMethod()->commit();
  // Ending the composition sends an input method event that changes the document and can run
  // program code, so view and memo are checked again.
  if (!self || memo_ == nullptr) return;
  if (e->button() == Qt::RightButton) {
    // The right button belongs to the program's menu: caret and selection stay.
    setFocus(Qt::MouseFocusReason);
    RunMouseDown(memo_, e, false);
    return;
  }
  // The program's handler runs before the caret moves and may take the view or its memo away,
  // hence the check that follows.
  RunMouseDown(memo_, e, false);
  if (!self || memo_ == nullptr) return;
  if (e->button() == Qt::MiddleButton) {
    PastePrimary(e->position().toPoint());
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  const std::size_t at = PositionAtViewport(e->position().toPoint());
  RunHandler([&] { editor_->Press(at, (e->modifiers() & Qt::ShiftModifier) != 0); });
  // Marks a drag that began with a press in this view; mouseMoveEvent and AutoScroll do nothing
  // without it.
  selecting_ = true;
  dragPoint_ = e->position().toPoint();
}

void MemoView::mouseMoveEvent(QMouseEvent* e) {
  if (memo_ == nullptr || !selecting_ || (e->buttons() & Qt::LeftButton) == 0) return;
  dragPoint_ = e->position().toPoint();
  if (viewport()->rect().contains(dragPoint_)) {
    // Back inside, the drag follows the pointer directly. Outside, the timer takes over, with a
    // first step at once so there is no wait before scrolling starts.
    autoScroll_.stop();
    RunHandler([&] { editor_->Drag(PositionAtViewport(dragPoint_)); });
  } else if (!autoScroll_.isActive()) {
    autoScroll_.start(kAutoScrollMs, this);
    AutoScroll();
  }
}

void MemoView::AutoScroll() {
  if (memo_ == nullptr || !selecting_) {
    autoScroll_.stop();
    return;
  }
  const QRect r = viewport()->rect();
  const int h = RowHeight();
  // Farther out is faster: a row (or a few characters) per step, more with distance.
  if (dragPoint_.y() < r.top()) {
    // With rows of 20, a pointer 45 pixels above the top moves 1 + 45 / 20 = 3 rows per step.
    verticalScrollBar()->setValue(verticalScrollBar()->value() - 1 - (r.top() - dragPoint_.y()) / h);
  } else if (dragPoint_.y() > r.bottom()) {
    verticalScrollBar()->setValue(verticalScrollBar()->value() + 1 + (dragPoint_.y() - r.bottom()) / h);
  }
  const int step = horizontalScrollBar()->singleStep();
  if (dragPoint_.x() < r.left()) {
    // With a single step of 8, a pointer 20 pixels to the left moves 8 * (1 + 20 / 8) = 24 pixels.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step * (1 + (r.left() - dragPoint_.x()) / 8));
  } else if (dragPoint_.x() > r.right()) {
    // Only while the line under the pointer goes on past the right edge: past
    // a line's end there is nothing to select, and the caret (at that end)
    // must stay in view.
    const std::size_t atEdge = PositionAtViewport(QPoint(r.right(), std::clamp(dragPoint_.y(), r.top(), r.bottom())));
    if (atEdge < SpanOf(Doc().Buffer(), RowOf(atEdge)).end) {
      horizontalScrollBar()->setValue(horizontalScrollBar()->value() + step * (1 + (dragPoint_.x() - r.right()) / 8));
    }
  }
  // Held to one pixel outside the edge, so the selection grows into the row just past it and does
  // not leap by the pointer's full distance. It is looked up after the scrolling above, against
  // the new scroll position.
  const QPoint inside(std::clamp(dragPoint_.x(), r.left() - 1, r.right() + 1),
                      std::clamp(dragPoint_.y(), r.top() - 1, r.bottom() + 1));
  RunHandler([&] { editor_->Drag(PositionAtViewport(inside)); });
  if (r.contains(dragPoint_)) autoScroll_.stop();
}

void MemoView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && selecting_) {
    selecting_ = false;
    autoScroll_.stop();
    // Offered once at the end of the drag, not at each move.
    OfferPrimarySelection();
  }
  e->accept();
}

void MemoView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (memo_ == nullptr) return;
  e->accept();
  if (e->button() != Qt::LeftButton) {
    // A quick second press of another button is a press like the first.
    mousePressEvent(e);
    return;
  }
  QPointer<MemoView> self(this);
  // As a plain edit: the word is selected, then the program's double click
  // (which may select otherwise), then the press with its double-click bit.
  const std::size_t at = PositionAtViewport(e->position().toPoint());
  RunHandler([&] { editor_->DoubleClick(at); });
  if (memo_->OnDblClick) {
    // Copied for the same reason as the other handlers: the call must survive a change of
    // OnDblClick.
    const TNotifyEvent handler = memo_->OnDblClick;
    TMemo* memo = memo_;
    RunHandler([&] { handler(memo); });
  }
  // The program's double click may have closed the view or detached its memo.
  if (!self || memo_ == nullptr) return;
  RunMouseDown(memo_, e, true);
}

void MemoView::contextMenuEvent(QContextMenuEvent* e) { e->accept(); }  // the program opens its own

// ---- the X11 primary selection -------------------------------------------------------------

void MemoView::OfferPrimarySelection() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // On platforms without a primary selection nothing is offered.
  if (memo_ == nullptr || clipboard == nullptr || !clipboard->supportsSelection()) return;
  const std::size_t start = std::min(Doc().Anchor(), Doc().Caret());
  const std::size_t end = std::max(Doc().Anchor(), Doc().Caret());
  if (start == end) return;  // an empty selection leaves the primary as it was
  PrimaryOffer& offer = Offer();
  // The same live range is on offer already, so the clipboard is left alone.
  if (OfferOwner() == this && offer.mime && offer.start == start && offer.end == end) return;
  QPointer<MemoView> self(this);
  auto* mime = new PrimaryMime([self] {
    // The request can come long after the offer: the view may be destroyed, detached or no longer
    // the owner, and then the answer is empty. Otherwise the range is read from the document,
    // which TextChanging has kept in step with the offer.
    if (!self || OfferOwner() != self.data() || self->memo_ == nullptr) return QString();
    const PrimaryOffer& o = Offer();
    return Utf16Of(self->Doc().Buffer().Substr(o.start, o.end - o.start), self->Doc().CodePage());
  });
  offer.start = start;
  offer.end = end;
  offer.mime = mime;
  OfferOwner() = this;
  // The clipboard owns mime from here on and deletes it when something else is offered, which also
  // clears offer.mime.
  clipboard->setMimeData(mime, QClipboard::Selection);
}

void MemoView::PastePrimary(QPoint at) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (memo_ == nullptr || clipboard == nullptr || !clipboard->supportsSelection()) return;
  // Checked before the click moves the caret, so a refused paste leaves the selection as it was.
  if (Doc().ReadOnly()) {
    Doc().ReportRefusedEdit();
    return;
  }
  // Read first: the primary may be this memo's own selection, which the
  // click is about to collapse.
  const QString text = clipboard->text(QClipboard::Selection);
  setFocus(Qt::MouseFocusReason);
  const std::size_t pos = PositionAtViewport(at);
  RunHandler([&] {
    // A press without Shift puts the caret where the middle button was clicked, and the text goes
    // in there.
    editor_->Press(pos, false);
    InsertTyped(text);
  });
}

// ---- focus and looks -----------------------------------------------------------------------

void MemoView::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  RestartBlink();
  // RestartBlink repaints just when the caret was in its off phase, but without focus it was not
  // drawn in either phase, so it is painted here in any case.
  UpdateCaret();
}

void MemoView::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  blink_.stop();
  // The caret is drawn only with focus, so its place is repainted to take it away.
  UpdateCaret();
  if (!preedit_.isEmpty() && memo_ != nullptr) {
    // An unfinished composition is not carried over to the next focus; its row is repainted
    // without it.
    preedit_.clear();
    UpdateRows(RowOf(Doc().Caret()), RowOf(Doc().Caret()));
  }
}

void MemoView::changeEvent(QEvent* e) {
  QAbstractScrollArea::changeEvent(e);
  // The base class has handled the event first; FontChanged then reads the widget's new font and
  // drops the widths measured with the old one.
  if (e->type() == QEvent::FontChange) FontChanged();
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ActivationChange) viewport()->update();
}

}  // namespace tessaline
