// The window's memo (TMemo on its MemoView) as assistive technology sees it
// in-process: its interface comes from Qt's factory lookup, and the events the
// view sends while a tool listens carry UTF-16 offsets (not byte positions).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QObject>

#include <string>
#include <vector>

#include "core/codepage.h"
#include "platform/application.h"
#include "platform/controls.h"
#include "platform/qt/memo_accessibility.h"
#include "platform/memo_control.h"
#include "platform/qt/memo_view.h"
#include "platform/qt/qt_internal.h"

namespace tessaline {
namespace {

// One event the view sent, as a screen reader's bridge would read it.
struct Heard {
  QAccessible::Event type;
  // What this holds depends on the type: the offset of a change, the caret's offset, or the start
  // of a selection.
  int position;
  // The text inserted or removed. It stays empty for a caret event, and holds the end offset in
  // decimal for a selection, so one struct serves all four kinds of event.
  QString text;
  bool operator==(const Heard&) const = default;
};
void PrintTo(const Heard& h, std::ostream* os) {
  *os << "{" << static_cast<int>(h.type) << ", " << h.position << ", \"" << h.text.toStdString() << "\"}";
}

// Record has no state of its own, so it reaches the running test's list through this pointer.
// While it is null, events are dropped.
std::vector<Heard>* g_heard = nullptr;
QObject* g_source = nullptr;

// Keeps events from g_source alone, so other widgets cannot disturb the counts and the order the
// tests check. The event's type decides which subclass the cast may name. Types outside the four
// cases are ignored.
void Record(QAccessibleEvent* event) {
  if (g_heard == nullptr || event->object() != g_source) return;
  switch (event->type()) {
    case QAccessible::TextInserted: {
      auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
      g_heard->push_back({event->type(), e->changePosition(), e->textInserted()});
      break;
    }
    case QAccessible::TextRemoved: {
      auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
      g_heard->push_back({event->type(), e->changePosition(), e->textRemoved()});
      break;
    }
    case QAccessible::TextCaretMoved:
      g_heard->push_back({event->type(), static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition(), {}});
      break;
    case QAccessible::TextSelectionChanged: {
      auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
      g_heard->push_back({event->type(), e->selectionStart(), QString::number(e->selectionEnd())});
      break;
    }
    default:
      break;
  }
}

// The typed text must be exactly two characters, since the typing test expects two insertions. The
// document needs two lines, each ending in a break.
struct MemoCase {
  const char* name;
  int codePage;
  const char* utf8;  // the document, converted to the code page
  const char* typed;  // typed at the end of the first line
};
void PrintTo(const MemoCase& c, std::ostream* os) { *os << c.name; }

class MemoViewAccessibilityTest : public ::testing::TestWithParam<MemoCase> {
 protected:
  // The code page is set first because FromUtf8 converts without being told a page. The listener
  // is installed after SetText, so each test starts with nothing heard from loading the document.
  void SetUp() override {
    SetSystemCodePage(GetParam().codePage);
    form.SetClientSize(400, 300);
    memo = std::make_unique<TMemo>(&form, "mFile");
    memo->SetBounds(0, 0, 311, 260);
    form.Show();
    memo->SetText(FromUtf8(GetParam().utf8));
    unicode = QString::fromUtf8(GetParam().utf8);
    iface = QAccessible::queryAccessibleInterface(memo->Handle()->widget);
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->textInterface(), nullptr);
    ASSERT_NE(iface->editableTextInterface(), nullptr);
    // A listening tool in the process: it hears what the view sends.
    SetInProcessAccessibilityListener(Record);
    g_heard = &heard;
    g_source = memo->Handle()->widget;
  }
  // The globals are cleared before the memo goes, so an event sent during its destruction is not
  // recorded into the test's list or matched against a dying widget.
  void TearDown() override {
    g_heard = nullptr;
    g_source = nullptr;
    SetInProcessAccessibilityListener(nullptr);
    memo.reset();
    SetSystemCodePage(kCodePageGbk);
  }
  // UTF-16 offset of the first break: 7 in the GBK case, and 8 in the UTF-8 case, where the two
  // leading characters take two units each.
  int FirstLineEnd() const { return static_cast<int>(unicode.indexOf(QStringLiteral("\r\n"))); }

  TForm form;
  std::unique_ptr<TMemo> memo;
  QString unicode;
  QAccessibleInterface* iface = nullptr;
  std::vector<Heard> heard;
};

TEST_P(MemoViewAccessibilityTest, TheWindowsMemoReadsInUnicode) {
  EXPECT_EQ(iface->role(), QAccessible::EditableText);
  EXPECT_TRUE(iface->state().multiLine);
  EXPECT_EQ(iface->textInterface()->text(0, -1), unicode);
  int start = 0, end = 0;
  // A line comes with its break, so the second line equals everything after the first break. This
  // holds because the documents have no third line with text.
  EXPECT_EQ(iface->textInterface()->textAtOffset(FirstLineEnd() + 2, QAccessible::LineBoundary, &start, &end),
            unicode.mid(FirstLineEnd() + 2));
}

TEST_P(MemoViewAccessibilityTest, TypingIsHeardAtUtf16Offsets) {
  const int at = FirstLineEnd();
  // The memo's own selection is in bytes, so the offset is converted by measuring the encoded
  // prefix: 7 units are 10 bytes in GBK, 8 units are 18 bytes in UTF-8.
  memo->SetSelection(FromQString(unicode.left(at)).size(), FromQString(unicode.left(at)).size());
  heard.clear();
  memo->TypeText(FromUtf8(GetParam().typed));
  const QString typed = QString::fromUtf8(GetParam().typed);
  std::vector<Heard> inserts;
  for (const Heard& h : heard)
    if (h.type == QAccessible::TextInserted) inserts.push_back(h);
  ASSERT_EQ(inserts.size(), 2u);  // one change per typed character
  // Units taken by the first typed character. The second insertion is then expected at 7 + 1 = 8
  // in GBK and at 8 + 2 = 10 in UTF-8.
  const int second = typed.front().isHighSurrogate() ? 2 : 1;
  EXPECT_EQ(inserts[0], (Heard{QAccessible::TextInserted, at, typed.left(second)}));
  EXPECT_EQ(inserts[1], (Heard{QAccessible::TextInserted, at + second, typed.mid(second)}));
  ASSERT_FALSE(heard.empty());
  // The caret event has to come after the text changes, with the final offset: 9 in GBK, 12 in
  // UTF-8.
  EXPECT_EQ(heard.back(), (Heard{QAccessible::TextCaretMoved, at + static_cast<int>(typed.size()), {}}));
}

TEST_P(MemoViewAccessibilityTest, EditsThroughTheInterfaceAreHeardAndUndoable) {
  const int at = FirstLineEnd() + 2;  // the second line's start
  const QString word = QString::fromUtf8(GetParam().typed);
  iface->editableTextInterface()->insertText(at, word);
  iface->editableTextInterface()->deleteText(at, at + static_cast<int>(word.size()));
  std::vector<Heard> changes;
  for (const Heard& h : heard)
    if (h.type == QAccessible::TextInserted || h.type == QAccessible::TextRemoved) changes.push_back(h);
  // Unlike typing, an edit through the interface is heard as one change for the whole word, not
  // one per character.
  EXPECT_EQ(changes, (std::vector<Heard>{{QAccessible::TextInserted, at, word}, {QAccessible::TextRemoved, at, word}}));
  EXPECT_EQ(iface->textInterface()->text(0, -1), unicode);
  memo->Undo();
  memo->Undo();
  EXPECT_EQ(memo->Text(), FromUtf8(GetParam().utf8));
  // Two undo steps cover the two edits, and loading the document in SetUp left none beneath them.
  EXPECT_FALSE(memo->CanUndo());
}

TEST_P(MemoViewAccessibilityTest, SelectionIsHeardInUtf16Offsets) {
  heard.clear();
  const int from = static_cast<int>(unicode.indexOf(QString::fromUtf8("行")));  // after non-BMP ones in UTF-8
  // The range crosses the break and ends one character into the second line: 2 to 10 in GBK, 7 to
  // 11 in UTF-8.
  iface->textInterface()->setSelection(0, from, FirstLineEnd() + 3);
  // The last selection event wins. If none arrives, this zeroed value fails the comparison below.
  Heard selection{};
  for (const Heard& h : heard)
    if (h.type == QAccessible::TextSelectionChanged) selection = h;
  EXPECT_EQ(selection, (Heard{QAccessible::TextSelectionChanged, from, QString::number(FirstLineEnd() + 3)}));
  EXPECT_EQ(memo->SelText(), FromQString(unicode.mid(from, FirstLineEnd() + 3 - from)));
}

TEST_P(MemoViewAccessibilityTest, ReadOnlyRefusesEditsThroughTheInterface) {
  memo->SetReadOnly(true);
  EXPECT_TRUE(iface->state().readOnly);
  iface->editableTextInterface()->insertText(0, QStringLiteral("x"));
  iface->editableTextInterface()->deleteText(0, 2);
  EXPECT_EQ(memo->Text(), FromUtf8(GetParam().utf8));
  // Only insertions are looked for here; a deletion that got through would already show in the
  // text compared above.
  for (const Heard& h : heard) EXPECT_NE(h.type, QAccessible::TextInserted);
}

// Edits made while nobody listens leave the interface reading right.
TEST_P(MemoViewAccessibilityTest, EditsWhileNobodyListensKeepTheOffsetsRight) {
  SetInProcessAccessibilityListener(nullptr);
  QAccessibleTextInterface* text = iface->textInterface();
  ASSERT_EQ(text->characterCount(), unicode.size());  // the index is built
  const QString typed = QString::fromUtf8(GetParam().typed);
  // Typing at the very start shifts every offset after it, so an index left as it was before the
  // edit would give wrong answers below.
  memo->SetSelection(0, 0);
  memo->TypeText(FromUtf8(GetParam().typed));
  EXPECT_EQ(text->cursorPosition(), typed.size());
  EXPECT_EQ(text->text(0, -1), typed + unicode);
  EXPECT_EQ(text->characterCount(), typed.size() + unicode.size());
  EXPECT_TRUE(heard.empty());
}

// An assignment of a large text is heard at its offsets, with the first MiB
// of its text (whole characters), not the whole of it.
TEST_P(MemoViewAccessibilityTest, ALargeChangeCarriesItsHeadOnly) {
  const std::string line = FromUtf8(GetParam().utf8);
  std::string large;
  while (large.size() < 3 * MemoView::kAccessibleEventBytes) large += line;
  // Replacing the text is heard as two changes at offset 0: the old document removed, which is
  // short enough to come whole, then the new one inserted.
  memo->SetText(large);
  std::vector<Heard> changes;
  for (const Heard& h : heard)
    if (h.type == QAccessible::TextInserted || h.type == QAccessible::TextRemoved) changes.push_back(h);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0], (Heard{QAccessible::TextRemoved, 0, unicode}));
  EXPECT_EQ(changes[1].type, QAccessible::TextInserted);
  EXPECT_EQ(changes[1].position, 0);
  const QString head = changes[1].text;
  EXPECT_LE(FromQString(head).size(), MemoView::kAccessibleEventBytes);
  // The head may fall a little short of the limit, because a character that would straddle it is
  // left out: up to 3 bytes in UTF-8, 1 in GBK.
  EXPECT_GT(FromQString(head).size(), MemoView::kAccessibleEventBytes - 8);
  // Decoding the same number of bytes from the source must give the same text, which fails if the
  // cut split a character.
  EXPECT_EQ(head, ToQString(large.substr(0, FromQString(head).size())));
  EXPECT_EQ(iface->textInterface()->characterCount(), static_cast<int>(ToQString(large).size()));
}

// The GBK case makes bytes and units differ; the UTF-8 case adds surrogate pairs in both the
// document and the typed text, so units and characters differ too.
INSTANTIATE_TEST_SUITE_P(
    CodePages, MemoViewAccessibilityTest,
    ::testing::Values(MemoCase{"Gbk", kCodePageGbk, "第一行 abc\r\nsecond 第二行\r\n", "中文"},
                      MemoCase{"Utf8", kCodePageUtf8, "𠀀😀 第一行\r\nsecond 😀\r\n", "𠀁😀"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaline
