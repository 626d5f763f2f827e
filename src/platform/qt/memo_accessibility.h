// The memo's accessible interface: what a screen reader reads of the document
// memo (the text in Unicode, its lines and words, the caret, the selection,
// character positions on screen) and the edits it may make, through Qt's
// QAccessibleTextInterface and QAccessibleEditableTextInterface (AT-SPI on
// Linux, UI Automation / IAccessible2 where Qt bridges to them).
//
// Offsets in those interfaces count UTF-16 units of the text; the memo holds
// code-page bytes. Every offset crosses through the view's Utf16Index, so a
// query costs a walk of a few KB, not a conversion of the document; text is
// converted only for the range asked for. The text is the memo's exactly,
// CR LF line breaks included (two units each).
//
// Edits through the interface are the user's edits (undoable, one undo step
// each, refused while the memo is read-only), and move the caret as typing
// does. The view sends the events (text inserted and removed, caret, selection)
// with offsets from the same index.
#pragma once

#include <QAccessibleWidget>
#include <QPoint>
#include <QRect>

#include <cstddef>

namespace tessaline {

class DocumentMemo;
class Utf16Index;

// What the accessible interface needs of a memo's widget. Rectangles and
// points are in the widget's coordinates; positions are byte positions.
class AccessibleMemoView {
 public:
  virtual ~AccessibleMemoView() = default;
  virtual DocumentMemo* Document() = 0;  // null once the memo is gone
  virtual Utf16Index& Utf16() = 0;
  virtual QRect CharacterRect(std::size_t pos) = 0;
  virtual std::size_t PositionAt(QPoint point) = 0;
  virtual void ScrollToPosition(std::size_t pos) = 0;
};

// Installs the accessible-interface factory of the window's memo view
// (MemoView) with Qt, once; every view calls it when it is made.
void InstallMemoAccessibility();

// Whether a tool listens to accessibility events: the platform's bridge
// (QAccessible::isActive()), or a listener inside the process (tests, which
// run where the platform has no bridge). The memo view builds its events only
// while this holds and hands them to NotifyAccessibility.
bool AccessibilityListening();
void NotifyAccessibility(QAccessibleEvent* event);
// Sets (or, with null, removes) the in-process listener; it hears every event
// NotifyAccessibility gets, and the platform's bridge hears them as well.
void SetInProcessAccessibilityListener(void (*listener)(QAccessibleEvent* event));

class MemoAccessible final : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
 public:
  // view stays owned by the caller and must outlive the interface (the view
  // widget itself is the usual implementation).
  MemoAccessible(QWidget* widget, AccessibleMemoView* view);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::State state() const override;

  // QAccessibleTextInterface
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                           int* endOffset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                          int* endOffset) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                       int* endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

  // QAccessibleEditableTextInterface
  void deleteText(int startOffset, int endOffset) override;
  void insertText(int offset, const QString& text) override;
  void replaceText(int startOffset, int endOffset, const QString& text) override;

 private:
  // A segment [start, end) in UTF-16 offsets.
  struct Segment {
    int start = 0;
    int end = 0;
  };
  Segment SegmentAt(int offset, QAccessible::TextBoundaryType boundaryType) const;
  // The user's replacement of [start, end) by text; false when refused.
  bool Replace(int startOffset, int endOffset, const QString& text);
  DocumentMemo* Doc() const { return view_->Document(); }
  int Offset(std::size_t pos) const;
  std::size_t Position(int offset) const;

  AccessibleMemoView* view_;
};

}  // namespace tessaline
