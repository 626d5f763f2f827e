/*
 * Answers Qt's accessible text and editing queries for a memo by translating between UTF-16
 * offsets and byte positions. Each crossing goes through the view's Utf16Index, mostly by way of
 * Offset and Position. Reads clip their range and convert just the bytes it covers, the boundary
 * queries share SegmentAt, and the three edit calls end in Replace. Changes to the document or its
 * selection run inside RunHandler. The code also holds the in-process listener, which
 * NotifyAccessibility calls before it passes the event to Qt.
 */
#include "platform/qt/memo_accessibility.h"

#include <QTextBoundaryFinder>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <string>

#include "core/document_memo.h"
#include "core/text_buffer.h"
#include "platform/application.h"
#include "core/memo_utf16_index.h"
#include "platform/qt/memo_view.h"
#include "platform/qt/qt_internal.h"

namespace tessaline {

namespace {

// Words and sentences are found in a window of this many UTF-16 units on each
// side of the offset, within its line, so that an 18 MB line is never
// converted whole for them.
constexpr int kBoundaryWindow = 2048;

// AT-SPI asks for "the caret" with this offset.
constexpr int kCaretOffset = -2;

// Qt offers an object under its own class name and then under those of its base classes, so the
// exact match keeps other widgets out. The view is passed twice: once as the widget, once as the
// source of text and geometry.
QAccessibleInterface* MemoViewAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String(MemoView::staticMetaObject.className())) return nullptr;
  auto* view = qobject_cast<MemoView*>(object);
  return view == nullptr ? nullptr : new MemoAccessible(view, view);
}

}  // namespace

namespace {
void (*inProcessListener)(QAccessibleEvent*) = nullptr;
}  // namespace

bool AccessibilityListening() { return inProcessListener != nullptr || QAccessible::isActive(); }

void NotifyAccessibility(QAccessibleEvent* event) {
  // The memo view builds its events on the stack, so a listener may use the event during the call
  // but must not keep the pointer.
  if (inProcessListener != nullptr) inProcessListener(event);
  QAccessible::updateAccessibility(event);
}

void SetInProcessAccessibilityListener(void (*listener)(QAccessibleEvent* event)) {
  inProcessListener = listener;
}

void InstallMemoAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(MemoViewAccessible);
    return true;
  }();
  (void)installed;
}

MemoAccessible::MemoAccessible(QWidget* widget, AccessibleMemoView* view)
    : QAccessibleWidget(widget, QAccessible::EditableText), view_(view) {}

// The result is a bare pointer, and with several base classes each base sits at its own address.
// The cast to the exact interface asked for must therefore come before the conversion to void*.
void* MemoAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State MemoAccessible::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  const DocumentMemo* doc = Doc();
  // A memo that is gone is reported as read-only, so that no tool is told it can edit.
  const bool readOnly = doc == nullptr || doc->ReadOnly();
  s.multiLine = true;
  s.selectableText = true;
  s.focusable = true;
  s.readOnly = readOnly;
  s.editable = !readOnly;
  return s;
}

int MemoAccessible::Offset(std::size_t pos) const {
  // Limited to INT_MAX because Qt's interface counts in int while the index counts in size_t.
  return static_cast<int>(std::min<std::size_t>(view_->Utf16().OffsetOf(pos), INT_MAX));
}

std::size_t MemoAccessible::Position(int offset) const {
  // Negative offsets count as 0. An offset inside a surrogate pair gives the start of that
  // character, which text() relies on when it works out how many units to skip.
  return view_->Utf16().PositionOf(static_cast<std::size_t>(std::max(offset, 0)));
}

int MemoAccessible::characterCount() const {
  if (Doc() == nullptr) return 0;
  return static_cast<int>(std::min<std::size_t>(view_->Utf16().Length(), INT_MAX));
}

QString MemoAccessible::text(int startOffset, int endOffset) const {
  const DocumentMemo* doc = Doc();
  if (doc == nullptr) return QString();
  const int count = characterCount();
  // A negative end or one past the text means the end of the text, and the start is then held
  // within 0 and that end, so a reversed range comes out empty.
  if (endOffset < 0 || endOffset > count) endOffset = count;
  startOffset = std::clamp(startOffset, 0, endOffset);
  if (startOffset == endOffset) return QString();
  Utf16Index& index = view_->Utf16();
  const std::size_t from = index.PositionOf(static_cast<std::size_t>(startOffset));
  const std::size_t to = index.PositionAtOrAfter(static_cast<std::size_t>(endOffset));
  // The bytes are taken in whole characters, so the string may begin one unit early. With a
  // surrogate pair at units 5 and 6, text(6, 7) starts at the pair, skip is 6 - 5 = 1, and mid(1,
  // 1) leaves the second half alone.
  const int skip = startOffset - Offset(from);
  return ToQString(doc->Buffer().Substr(from, to - from), doc->CodePage()).mid(skip, endOffset - startOffset);
}

// ---- segments ----------------------------------------------------------------------------------

MemoAccessible::Segment MemoAccessible::SegmentAt(int offset, QAccessible::TextBoundaryType boundaryType) const {
  const int count = characterCount();
  if (boundaryType == QAccessible::NoBoundary) return {0, count};
  // The end of the text is a valid place for the caret but holds no character, so a character
  // query gets an empty segment there. Lines, words and sentences go on and use the last line.
  if (offset >= count) {
    if (boundaryType == QAccessible::CharBoundary || count == 0) return {count, count};
  }
  Utf16Index& index = view_->Utf16();
  if (boundaryType == QAccessible::CharBoundary) {
    const std::size_t at = Position(offset);
    // Grows to the whole character: for a pair at units 5 and 6, offset 6 gives {5, 7}, because
    // its start rounds down and 7 is already a character's edge.
    return {Offset(at), Offset(index.PositionAtOrAfter(static_cast<std::size_t>(offset) + 1))};
  }
  // The memo's line that holds offset, with its line break: lines are never
  // wrapped, so a line is also a paragraph.
  const TextBuffer& buffer = Doc()->Buffer();
  const std::size_t line = buffer.LineOfPosition(Position(offset));
  const std::size_t lineStart = buffer.LineStart(line);
  // The last line has no following line start, so it ends where the buffer ends.
  const std::size_t lineEnd = line + 1 < buffer.LineCountWithLast() ? buffer.LineStart(line + 1) : buffer.Length();
  const Segment lineSegment{Offset(lineStart), Offset(lineEnd)};
  if (boundaryType == QAccessible::LineBoundary || boundaryType == QAccessible::ParagraphBoundary) {
    return lineSegment;
  }
  // Words and sentences: Unicode's rules (QTextBoundaryFinder) on a window of the line.
  const int from = std::max(lineSegment.start, offset - kBoundaryWindow);
  const int to = std::min(lineSegment.end, offset + kBoundaryWindow);
  // Moved back to a character's start, so the window does not open with half a surrogate pair and
  // its first unit is exactly windowStart, the base added to the results below.
  const int windowStart = Offset(Position(from));
  const QString window = text(windowStart, to);
  if (window.isEmpty()) return {offset, offset};
  QTextBoundaryFinder finder(boundaryType == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                       : QTextBoundaryFinder::Sentence,
                             window);
  const int local = std::clamp(offset - windowStart, 0, static_cast<int>(window.size()));
  finder.setPosition(local);
  // An offset on a boundary starts its own segment; any other steps back. In "one two" offset 4
  // gives "two" as {4, 7}, offset 5 steps back to 4 and gives the same, and offset 3 gives the
  // space, {3, 4}.
  qsizetype start = finder.isAtBoundary() ? local : finder.toPreviousBoundary();
  // The finder answers -1 when it has no boundary on that side; the window's edge then stands in.
  if (start < 0) start = 0;
  // toPreviousBoundary may have moved the finder, so it is put back before the search forward.
  finder.setPosition(local);
  qsizetype end = finder.toNextBoundary();
  if (end < 0) end = window.size();
  return {windowStart + static_cast<int>(start), windowStart + static_cast<int>(end)};
}

QString MemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                     int* endOffset) const {
  // Must come before the range check, which would refuse -2 as negative.
  if (offset == kCaretOffset) offset = cursorPosition();
  if (Doc() == nullptr || offset < 0 || offset > characterCount()) {
    *startOffset = *endOffset = -1;
    return QString();
  }
  const Segment s = SegmentAt(offset, boundaryType);
  *startOffset = s.start;
  *endOffset = s.end;
  return text(s.start, s.end);
}

QString MemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const {
  if (offset == kCaretOffset) offset = cursorPosition();
  if (Doc() == nullptr || offset < 0 || offset > characterCount()) {
    *startOffset = *endOffset = -1;
    return QString();
  }
  const Segment at = SegmentAt(offset, boundaryType);
  // Nothing lies before the first segment, so the answer is an empty range at 0, unlike the -1
  // pair for a bad offset.
  if (at.start <= 0 || boundaryType == QAccessible::NoBoundary) {
    *startOffset = *endOffset = 0;
    return QString();
  }
  // The unit just before this segment belongs to the previous one. In "one two", from "two" at {4,
  // 7}, offset 3 finds the space.
  return textAtOffset(at.start - 1, boundaryType, startOffset, endOffset);
}

QString MemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                        int* endOffset) const {
  if (offset == kCaretOffset) offset = cursorPosition();
  const int count = characterCount();
  if (Doc() == nullptr || offset < 0 || offset > count) {
    *startOffset = *endOffset = -1;
    return QString();
  }
  const Segment at = SegmentAt(offset, boundaryType);
  if (at.end >= count || boundaryType == QAccessible::NoBoundary) {
    *startOffset = *endOffset = count;
    return QString();
  }
  // Segments are half open, so this one's end is the next one's first offset; the test above has
  // made sure it lies before the end of the text.
  return textAtOffset(at.end, boundaryType, startOffset, endOffset);
}

// ---- caret and selection -------------------------------------------------------------------------

int MemoAccessible::cursorPosition() const {
  const DocumentMemo* doc = Doc();
  return doc == nullptr ? 0 : Offset(doc->Caret());
}

void MemoAccessible::setCursorPosition(int position) {
  DocumentMemo* doc = Doc();
  if (doc == nullptr) return;
  const std::size_t pos = Position(position);
  RunHandler([doc, pos] { doc->SetSelection(pos, pos); });
  view_->ScrollToPosition(pos);
}

int MemoAccessible::selectionCount() const {
  const DocumentMemo* doc = Doc();
  return doc != nullptr && doc->Anchor() != doc->Caret() ? 1 : 0;
}

void MemoAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  const DocumentMemo* doc = Doc();
  // The outputs are already 0, so a refused index still leaves them defined. selectionCount() is 0
  // without a document, which keeps the lines below from using a null doc.
  if (selectionIndex != 0 || selectionCount() == 0) return;
  *startOffset = Offset(std::min(doc->Anchor(), doc->Caret()));
  *endOffset = Offset(std::max(doc->Anchor(), doc->Caret()));
}

void MemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  DocumentMemo* doc = Doc();
  if (doc == nullptr || selectionIndex != 0) return;
  Utf16Index& index = view_->Utf16();
  // Rounds an offset to a character's edge. The lower end goes down and the upper end up, so a
  // pair that is touched is selected whole. For a call with start 9 and end 4 the anchor is the
  // upper end and rounds up, the caret rounds down.
  const auto bound = [&](int offset, bool atOrAfter) {
    const auto o = static_cast<std::size_t>(std::max(offset, 0));
    return atOrAfter ? index.PositionAtOrAfter(o) : index.PositionOf(o);
  };
  // The anchor at the start, the caret at the end, as a drag from start to end leaves them.
  const std::size_t anchor = bound(startOffset, startOffset > endOffset);
  const std::size_t caret = bound(endOffset, endOffset >= startOffset);
  RunHandler([doc, anchor, caret] { doc->SetSelection(anchor, caret); });
  view_->ScrollToPosition(caret);
}

void MemoAccessible::addSelection(int startOffset, int endOffset) {
  // The memo has one selection: a new one replaces it.
  setSelection(0, startOffset, endOffset);
}

void MemoAccessible::removeSelection(int selectionIndex) {
  DocumentMemo* doc = Doc();
  if (doc == nullptr || selectionIndex != 0) return;
  // The selection collapses onto the caret, so the caret stays put and the anchor moves to it.
  const std::size_t caret = doc->Caret();
  RunHandler([doc, caret] { doc->SetSelection(caret, caret); });
}

// ---- geometry --------------------------------------------------------------------------------------

QRect MemoAccessible::characterRect(int offset) const {
  // An offset equal to the count is let through: it is the caret's place after the last character.
  if (Doc() == nullptr || offset < 0 || offset > characterCount()) return QRect();
  const QRect r = view_->CharacterRect(Position(offset));
  return QRect(widget()->mapToGlobal(r.topLeft()), r.size());
}

int MemoAccessible::offsetAtPoint(const QPoint& point) const {
  if (Doc() == nullptr) return -1;
  const QPoint local = widget()->mapFromGlobal(point);
  // A point outside the widget gets -1 instead of the nearest character.
  if (!widget()->rect().contains(local)) return -1;
  return Offset(view_->PositionAt(local));
}

void MemoAccessible::scrollToSubstring(int startIndex, int endIndex) {
  if (Doc() == nullptr) return;
  // The end first, so that the start is in view when both do not fit.
  view_->ScrollToPosition(Position(endIndex));
  view_->ScrollToPosition(Position(startIndex));
}

QString MemoAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  // One look for the whole text: no attributes to tell.
  (void)offset;
  *startOffset = 0;
  *endOffset = characterCount();
  return QString();
}

// ---- edits -------------------------------------------------------------------------------------------

bool MemoAccessible::Replace(int startOffset, int endOffset, const QString& text) {
  DocumentMemo* doc = Doc();
  if (doc == nullptr || doc->ReadOnly()) return false;
  const int count = characterCount();
  startOffset = std::clamp(startOffset, 0, count);
  // The end is held at or after the start, so a reversed range turns into an insertion: Replace(8,
  // 3, text) inserts at 8.
  endOffset = std::clamp(endOffset, startOffset, count);
  Utf16Index& index = view_->Utf16();
  // Both ends round outwards, so the replaced range never cuts a character's bytes in two.
  const std::size_t from = index.PositionOf(static_cast<std::size_t>(startOffset));
  const std::size_t to = index.PositionAtOrAfter(static_cast<std::size_t>(endOffset));
  const std::string bytes = FromQString(text, doc->CodePage());
  // An empty range with no text is a success that leaves selection and caret alone.
  if (from == to && bytes.empty()) return true;
  // bytes is borrowed by reference, so the work has to be done before Replace returns. The edit
  // commands act on the selection, which is why the range is selected first.
  RunHandler([doc, from, to, &bytes] {
    doc->SetSelection(from, to);
    if (bytes.empty()) {
      doc->UserDelete();
    } else {
      doc->UserInsert(bytes);
    }
  });
  view_->ScrollToPosition(doc->Caret());
  return true;
}

// The interface's edit calls return nothing, so a refusal by Replace is not passed on to the tool.
void MemoAccessible::deleteText(int startOffset, int endOffset) { Replace(startOffset, endOffset, QString()); }

void MemoAccessible::insertText(int offset, const QString& text) { Replace(offset, offset, text); }

void MemoAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
  Replace(startOffset, endOffset, text);
}

}  // namespace tessaline
