// The memo's accessible interface and the UTF-16 index under it: offsets in
// UTF-16 units over code-page bytes (GBK and UTF-8, characters outside the
// BMP, undecodable bytes), lines and words, caret and selection, and the
// edits a screen reader makes. Here the interface sits on a small stand-in
// widget over a BufferMemo, reached through QAccessible::queryAccessibleInterface
// like any widget's; memo_view_accessibility_test.cpp checks it on the window's memo.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTextBoundaryFinder>
#include <QWidget>

#include <random>
#include <string>
#include <vector>

#include "core/buffer_memo.h"
#include "core/codepage.h"
#include "platform/qt/memo_accessibility.h"
#include "core/memo_utf16_index.h"
#include "platform/qt/qt_internal.h"

namespace tessaline {
namespace {

// ---- the index alone -----------------------------------------------------------------------------

class Utf16IndexTest : public ::testing::Test {
 protected:
  void TearDown() override { SetSystemCodePage(kCodePageGbk); }

  // Checks OffsetOf and PositionOf back at character starts over the whole
  // text: every one near the checkpoints' spacing, one in 29 elsewhere.
  void ExpectMatchesReference(BufferMemo& memo, Utf16Index& index) {
    const std::string text = memo.Text();
    std::size_t units = 0;
    std::size_t n = 0;
    for (std::size_t p = 0; p < text.size(); ++n) {
      const std::size_t inSpan = p % Utf16Index::kSpacing;
      if (n % 29 == 0 || inSpan < 8 || inSpan > Utf16Index::kSpacing - 8) {
        ASSERT_EQ(index.OffsetOf(p), units) << "at byte " << p;
        ASSERT_EQ(index.PositionOf(units), p) << "at offset " << units;
      }
      const std::size_t length = CharLength(text, p);
      units += Utf16Length(std::string_view(text).substr(p, length));
      p += length;
    }
    EXPECT_EQ(index.Length(), units);
    EXPECT_EQ(index.OffsetOf(text.size()), units);
    EXPECT_EQ(index.PositionOf(units), text.size());
  }
};

// Text of many checkpoints' spans: GBK pairs, ASCII, breaks, and runs of
// Chinese with no byte below 0x40 for longer than a span.
std::string LongGbkText() {
  std::string text;
  const std::string zhong = "\xD6\xD0";  // 中
  for (int i = 0; i < 3000; ++i) {
    text += "line " + std::to_string(i) + " ";
    for (int k = 0; k < i % 7; ++k) text += zhong;
    text += "\r\n";
  }
  for (int i = 0; i < 20000; ++i) text += zhong;  // 40 KB without a sync byte
  text += "\r\nend";
  return text;
}

TEST_F(Utf16IndexTest, OffsetsOfAWholeLongText) {
  BufferMemo memo(LongGbkText());
  Utf16Index index(memo.Buffer());
  ExpectMatchesReference(memo, index);
}

TEST_F(Utf16IndexTest, OffsetsOfUtf8WithCharactersOutsideTheBmp) {
  SetSystemCodePage(kCodePageUtf8);
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "\xF0\xA0\x80\x80" "a\xE4\xB8\xAD\xFF";  // 𠀀 a 中, a bad byte
  BufferMemo memo(text);
  Utf16Index index(memo.Buffer());
  ExpectMatchesReference(memo, index);
  // An offset between the two units of a surrogate pair names the pair.
  EXPECT_EQ(index.PositionOf(1), 0u);
  EXPECT_EQ(index.PositionAtOrAfter(1), 4u);
}

// Edits keep the index right without rebuilding it: at the start, in the
// middle, across checkpoints, and a lone lead byte that pairs with the byte
// after it (the characters after it shift for a whole run of Chinese).
struct EditCase {
  const char* name;
  double where;  // fraction of the text
  std::size_t removed;
  std::string inserted;
};
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class Utf16IndexEditTest : public Utf16IndexTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Utf16IndexEditTest, TheIndexFollowsTheEdit) {
  for (const bool keep : {true, false}) {  // Changed, then Forget
    BufferMemo memo(LongGbkText());
    Utf16Index index(memo.Buffer());
    memo.OnTextChanged = [&](const TextChange& c) {
      if (keep) {
        index.Changed(c.start, c.removed, c.inserted);
      } else {
        index.Forget(c.start);
      }
    };
    ASSERT_GT(index.Length(), 0u);  // the whole index is built before the edit
    const std::string before = memo.Text();
    const auto at =
        memo.CharStartAtOrBefore(static_cast<std::size_t>(GetParam().where * static_cast<double>(before.size())));
    memo.SetSelection(at, at + GetParam().removed);
    memo.UserInsert(GetParam().inserted);
    SCOPED_TRACE(keep ? "Changed" : "Forget");
    ExpectMatchesReference(memo, index);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, Utf16IndexEditTest,
    ::testing::Values(EditCase{"TypeAtStart", 0.0, 0, "x"}, EditCase{"TypeInMiddle", 0.4, 0, "\xD6\xD0"},
                      EditCase{"DeleteAcrossCheckpoints", 0.2, 20000, ""},
                      EditCase{"ReplaceAcrossCheckpoints", 0.3, 9000, "ab\r\ncd\xCE\xC4"},
                      EditCase{"LoneLeadByteInChineseRun", 0.9, 0, "\x81"},
                      EditCase{"LongInsertion", 0.5, 0, std::string(100000, 'z')},
                      EditCase{"AtTheEnd", 1.0, 0, "\r\nlast"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Utf16IndexTest, RandomEditsKeepTheIndexRight) {
  BufferMemo memo(LongGbkText());
  Utf16Index index(memo.Buffer());
  memo.OnTextChanged = [&](const TextChange& c) { index.Changed(c.start, c.removed, c.inserted); };
  std::mt19937 random(7);
  const std::vector<std::string> pieces = {"a", "\xD6\xD0", "\r\n", "\x81", "\xFF", std::string(9000, 'q')};
  for (int i = 0; i < 60; ++i) {
    (void)index.OffsetOf(memo.Buffer().Length() * (random() % 100) / 100);  // builds part of the index
    const std::size_t length = memo.Buffer().Length();
    const std::size_t at = memo.CharStartAtOrBefore(random() % (length + 1));
    memo.SetSelection(at, memo.CharStartAtOrBefore(std::min(length, at + random() % 30000)));
    memo.UserInsert(pieces[random() % pieces.size()]);
  }
  ExpectMatchesReference(memo, index);
}

// ---- the interface -------------------------------------------------------------------------------

// A widget over a BufferMemo standing in for the memo's view: one pixel per
// byte, rows of 10 pixels.
class StandInMemoView : public QWidget, public AccessibleMemoView {
 public:
  explicit StandInMemoView(const std::string& text) : memo(text), index(memo) {
    memo.OnTextChanged = [this](const TextChange& c) {
      if (c.whole) {
        index.Reset();
      } else {
        index.Changed(c.start, c.removed, c.inserted);
      }
    };
    resize(400, 300);
  }
  DocumentMemo* Document() override { return &memo; }
  Utf16Index& Utf16() override { return index; }
  QRect CharacterRect(std::size_t pos) override { return QRect(static_cast<int>(pos), 0, 1, 10); }
  std::size_t PositionAt(QPoint point) override { return memo.CharStartAtOrBefore(static_cast<std::size_t>(point.x())); }
  void ScrollToPosition(std::size_t pos) override { scrolledTo = pos; }

  BufferMemo memo;
  Utf16Index index;
  std::size_t scrolledTo = 0;
};

QAccessibleInterface* StandInFactory(const QString&, QObject* object) {
  auto* view = dynamic_cast<StandInMemoView*>(object);
  return view == nullptr ? nullptr : new MemoAccessible(view, view);
}

struct DocumentCase {
  const char* name;
  int codePage;
  std::string bytes;  // in that code page
};
void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }

const std::vector<DocumentCase> kDocuments = {
    // 第一行 abc / second 第二行 / 末行€ and an undecodable byte
    {"Gbk", kCodePageGbk,
     "\xB5\xDA\xD2\xBB\xD0\xD0 abc\r\nsecond \xB5\xDA\xB6\xFE\xD0\xD0\r\n\xC4\xA9\xD0\xD0\x80\xFF\r\n"},
    // 第一行 / 𠀀😀 second / 末行 and a bad byte, no final break
    {"Utf8", kCodePageUtf8,
     "\xE7\xAC\xAC\xE4\xB8\x80\xE8\xA1\x8C\r\n\xF0\xA0\x80\x80\xF0\x9F\x98\x80 second\r\n"
     "\xE6\x9C\xAB\xE8\xA1\x8C\xC0"},
};

class MemoAccessibleTest : public ::testing::TestWithParam<DocumentCase> {
 protected:
  static void SetUpTestSuite() { QAccessible::installFactory(StandInFactory); }
  static void TearDownTestSuite() { QAccessible::removeFactory(StandInFactory); }
  // The desktop is the other code page: the interface speaks the memo's.
  void SetUp() override {
    codePage = GetParam().codePage;
    SetSystemCodePage(codePage == kCodePageGbk ? kCodePageUtf8 : kCodePageGbk);
    view = std::make_unique<StandInMemoView>(GetParam().bytes);
    view->memo.SetCodePage(codePage);
    iface = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(iface, nullptr);
    text = iface->textInterface();
    editable = iface->editableTextInterface();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(editable, nullptr);
    unicode = ToQString(GetParam().bytes, codePage);
  }
  void TearDown() override {
    view.reset();
    SetSystemCodePage(kCodePageGbk);
  }
  // The byte position of UTF-16 offset o (a character start) in the document.
  std::size_t BytesOf(int o) const { return FromQString(unicode.left(o), codePage).size(); }
  std::string Bytes(const QString& s) const { return FromQString(s, codePage); }

  std::unique_ptr<StandInMemoView> view;
  QAccessibleInterface* iface = nullptr;
  QAccessibleTextInterface* text = nullptr;
  QAccessibleEditableTextInterface* editable = nullptr;
  QString unicode;  // the document converted whole: what the interface must agree with
  int codePage = kCodePageGbk;  // the memo's
};

TEST_P(MemoAccessibleTest, RoleAndStates) {
  EXPECT_EQ(iface->role(), QAccessible::EditableText);
  EXPECT_TRUE(iface->state().multiLine);
  EXPECT_TRUE(iface->state().editable);
  EXPECT_FALSE(iface->state().readOnly);
  view->memo.SetReadOnly(true);
  EXPECT_TRUE(iface->state().readOnly);
  EXPECT_FALSE(iface->state().editable);
}

TEST_P(MemoAccessibleTest, TextAndCharactersAtEveryOffset) {
  ASSERT_EQ(text->characterCount(), unicode.size());
  EXPECT_EQ(text->text(0, -1), unicode);
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, unicode);
  for (int o = 0; o < unicode.size(); ++o) {
    EXPECT_EQ(text->text(o, unicode.size()), unicode.mid(o)) << o;
    int start = -9, end = -9;
    const QString c = text->textAtOffset(o, QAccessible::CharBoundary, &start, &end);
    // A character is one code point: two units for a surrogate pair.
    const bool low = unicode[o].isLowSurrogate();
    const int first = low ? o - 1 : o;
    EXPECT_EQ(start, first) << o;
    EXPECT_EQ(c, unicode.mid(first, unicode[first].isHighSurrogate() ? 2 : 1)) << o;
    EXPECT_EQ(end, first + c.size()) << o;
  }
  int start = -9, end = -9;
  EXPECT_EQ(text->textAtOffset(unicode.size(), QAccessible::CharBoundary, &start, &end), QString());
  EXPECT_EQ(start, unicode.size());
  EXPECT_EQ(text->textAtOffset(unicode.size() + 1, QAccessible::CharBoundary, &start, &end), QString());
  EXPECT_EQ(start, -1);
}

TEST_P(MemoAccessibleTest, LinesWithTheirBreaks) {
  const QStringList lines = unicode.split(QStringLiteral("\r\n"));
  int lineStart = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const bool last = i + 1 == lines.size();
    const QString want = lines[i] + (last ? QString() : QStringLiteral("\r\n"));
    for (int o = lineStart; o < lineStart + want.size(); ++o) {
      int start = -9, end = -9;
      EXPECT_EQ(text->textAtOffset(o, QAccessible::LineBoundary, &start, &end), want) << o;
      EXPECT_EQ(start, lineStart);
      EXPECT_EQ(end, lineStart + want.size());
    }
    if (i > 0) {
      int start = -9, end = -9;
      EXPECT_EQ(text->textBeforeOffset(lineStart, QAccessible::LineBoundary, &start, &end),
                lines[i - 1] + QStringLiteral("\r\n"));
    }
    if (!last) {
      int start = -9, end = -9;
      const QString next = text->textAfterOffset(lineStart, QAccessible::LineBoundary, &start, &end);
      EXPECT_EQ(start, lineStart + want.size());
      EXPECT_EQ(next.left(lines[i + 1].size()), lines[i + 1]) << i;
    }
    lineStart += want.size();
  }
  // Before the first line there is nothing; the caret's line by the caret offset.
  int start = -9, end = -9;
  EXPECT_EQ(text->textBeforeOffset(0, QAccessible::LineBoundary, &start, &end), QString());
  text->setCursorPosition(lines[0].size() + 3);
  EXPECT_EQ(text->textAtOffset(-2, QAccessible::LineBoundary, &start, &end), lines[1] + QStringLiteral("\r\n"));
}

TEST_P(MemoAccessibleTest, Words) {
  // "second" in the second line, asked for from its middle.
  const int second = unicode.indexOf(QStringLiteral("second"));
  int start = -9, end = -9;
  EXPECT_EQ(text->textAtOffset(second + 2, QAccessible::WordBoundary, &start, &end), QStringLiteral("second"));
  EXPECT_EQ(start, second);
  EXPECT_EQ(end, second + 6);
  const QString after = text->textAfterOffset(second + 2, QAccessible::WordBoundary, &start, &end);
  EXPECT_EQ(start, second + 6);
  EXPECT_FALSE(after.isEmpty());
}

TEST_P(MemoAccessibleTest, CaretAndSelectionInUtf16Offsets) {
  // After the line's non-ASCII start: bytes and units differ there.
  const int o = unicode.indexOf(QStringLiteral("second"));
  text->setCursorPosition(o);
  EXPECT_EQ(view->memo.Caret(), BytesOf(o));
  EXPECT_EQ(text->cursorPosition(), o);
  EXPECT_EQ(view->scrolledTo, BytesOf(o));
  EXPECT_EQ(text->selectionCount(), 0);

  text->setSelection(0, 1, o + 3);
  EXPECT_EQ(text->selectionCount(), 1);
  int start = -9, end = -9;
  text->selection(0, &start, &end);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, o + 3);
  EXPECT_EQ(view->memo.SelText(), Bytes(unicode.mid(1, o + 2)));
  EXPECT_EQ(text->cursorPosition(), o + 3);  // the caret at the end given last

  text->removeSelection(0);
  EXPECT_EQ(text->selectionCount(), 0);
  EXPECT_EQ(text->cursorPosition(), o + 3);
  text->addSelection(o, o + 2);
  text->selection(0, &start, &end);
  EXPECT_EQ(start, o);
  EXPECT_EQ(end, o + 2);
}

TEST_P(MemoAccessibleTest, GeometryThroughTheView) {
  view->show();
  const int o = unicode.indexOf(QStringLiteral("second"));
  const QRect r = text->characterRect(o);
  EXPECT_EQ(r.topLeft(), view->mapToGlobal(QPoint(static_cast<int>(BytesOf(o)), 0)));
  EXPECT_EQ(text->offsetAtPoint(view->mapToGlobal(QPoint(static_cast<int>(BytesOf(o)), 5))), o);
  EXPECT_EQ(text->offsetAtPoint(view->mapToGlobal(QPoint(-5, -5))), -1);
  // Scrolling to a range shows its start.
  text->scrollToSubstring(o, o + 3);
  EXPECT_EQ(view->scrolledTo, BytesOf(o));
}

TEST_P(MemoAccessibleTest, EditsAreUndoableUserEdits) {
  const int o = unicode.indexOf(QStringLiteral("second"));
  const QString words = QStringLiteral(u"插入");
  editable->insertText(o, words);
  QString want = unicode;
  want.insert(o, words);
  EXPECT_EQ(text->text(0, -1), want);
  EXPECT_EQ(text->cursorPosition(), o + words.size());

  editable->replaceText(o, o + words.size() + 6, QStringLiteral("X"));
  want.replace(o, words.size() + 6, QStringLiteral("X"));
  EXPECT_EQ(text->text(0, -1), want);

  editable->deleteText(0, 1);
  want.remove(0, 1);
  EXPECT_EQ(text->text(0, -1), want);
  EXPECT_EQ(text->characterCount(), want.size());

  // Each edit is one undo step.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(view->memo.CanUndo());
    view->memo.Undo();
  }
  EXPECT_EQ(view->memo.Text(), GetParam().bytes);
}

TEST_P(MemoAccessibleTest, NonBmpCharacterThroughTheInterface) {
  const QString astral = QString::fromUtf8("\xF0\xA0\x80\x81");  // 𠀁
  editable->insertText(0, astral);
  if (GetParam().codePage == kCodePageUtf8) {
    EXPECT_EQ(text->text(0, 2), astral);
    EXPECT_EQ(text->cursorPosition(), 2);
    EXPECT_EQ(text->characterCount(), unicode.size() + 2);
  } else {
    // GBK cannot hold it: what the code page reads back is inserted.
    EXPECT_EQ(text->text(0, -1), ToQString(Bytes(astral), codePage) + unicode);
  }
}

TEST_P(MemoAccessibleTest, ReadOnlyRefusesEveryEdit) {
  view->memo.SetReadOnly(true);
  text->setSelection(0, 0, 2);
  editable->insertText(0, QStringLiteral("x"));
  editable->deleteText(0, 3);
  editable->replaceText(0, 3, QStringLiteral("y"));
  EXPECT_EQ(view->memo.Text(), GetParam().bytes);
  EXPECT_FALSE(view->memo.CanUndo());
  // Reading and moving the caret still work.
  text->setCursorPosition(3);
  EXPECT_EQ(text->cursorPosition(), 3);
}

INSTANTIATE_TEST_SUITE_P(CodePages, MemoAccessibleTest, ::testing::ValuesIn(kDocuments),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaline
