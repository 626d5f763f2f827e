/*
 * Runs the shared memo contract over BufferMemo twice, once directly and once through a forwarding
 * wrapper, then tests BufferMemo's own behaviour. The wrapper passes calls and change notices
 * through to an inner BufferMemo, so the contract's bulk reads go through the base class's
 * implementations over the same stored text. The fixture tests cover line break normalising,
 * pasting, the selection after an undo, and the caret beside a double-byte character. They depend
 * on the process-wide code page and clipboard, which the fixture saves before and restores after
 * each test.
 */
#include "core/buffer_memo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "contract/memo_contract.h"
#include "core/codepage.h"

namespace tessaline {
namespace {

// A memo that forwards everything to a BufferMemo except the bulk reads, so
// that the contract also runs over Memo's own IsBlank, Lines and LineWidths.
class DefaultBulkReadsMemo : public Memo {
 public:
  // The inner memo is the one that changes, so its notice is relayed. The lambda looks up the
  // outer handler at the time of the call, which lets a test assign or replace OnChange after
  // construction; with no handler set, the notice is dropped.
  DefaultBulkReadsMemo() {
    inner_.OnChange = [this] {
      if (OnChange) OnChange();
    };
  }
  std::string Text() const override { return inner_.Text(); }
  void SetText(const std::string& text) override { inner_.SetText(text); }
  TextPos LineCount() const override { return inner_.LineCount(); }
  std::string Line(TextPos index) const override { return inner_.Line(index); }
  void SetLine(TextPos index, const std::string& line) override { inner_.SetLine(index, line); }
  TextPos SelStart() const override { return inner_.SelStart(); }
  void SetSelStart(TextPos position) override { inner_.SetSelStart(position); }
  TextPos SelLength() const override { return inner_.SelLength(); }
  void SetSelLength(TextPos length) override { inner_.SetSelLength(length); }
  std::string SelText() const override { return inner_.SelText(); }
  void SetSelText(const std::string& text) override { inner_.SetSelText(text); }
  void SelectAll() override { inner_.SelectAll(); }
  void ReplaceSel(const std::string& text, bool undoable) override { inner_.ReplaceSel(text, undoable); }
  TextPos LineFromChar(TextPos position) const override { return inner_.LineFromChar(position); }
  TextPos LineIndex(TextPos line) const override { return inner_.LineIndex(line); }
  TextPos CaretLine() const override { return inner_.CaretLine(); }
  TextPos CaretColumn() const override { return inner_.CaretColumn(); }
  void Undo() override { inner_.Undo(); }
  bool CanUndo() const override { return inner_.CanUndo(); }
  void ClearUndo() override { inner_.ClearUndo(); }
  void CutToClipboard() override { inner_.CutToClipboard(); }
  void CopyToClipboard() override { inner_.CopyToClipboard(); }
  void PasteFromClipboard() override { inner_.PasteFromClipboard(); }
  void ClearSelection() override { inner_.ClearSelection(); }

 private:
  BufferMemo inner_;
};

}  // namespace
}  // namespace tessaline

// The factory gives the contract a fresh memo owned through the interface. The macro is used
// outside the namespaces, hence the qualified names.
TESSALINE_MEMO_CONTRACT(BufferMemo, [] {
  return std::unique_ptr<tessaline::Memo>(std::make_unique<tessaline::BufferMemo>());
});
TESSALINE_MEMO_CONTRACT(DefaultBulkReads, [] {
  return std::unique_ptr<tessaline::Memo>(std::make_unique<tessaline::DefaultBulkReadsMemo>());
});

namespace tessaline {
namespace {

// What the contract leaves open or cannot reach through the Memo interface.
class BufferMemoTest : public ::testing::Test {
 protected:
  // GBK is set for every test here because the caret test needs lead and trail bytes to pair.
  void SetUp() override {
    savedCodePage_ = SystemCodePage();
    SetSystemCodePage(kCodePageGbk);
    savedClipboard_ = BufferClipboard();
  }
  void TearDown() override {
    BufferClipboard() = savedClipboard_;
    SetSystemCodePage(savedCodePage_);
  }

 private:
  int savedCodePage_ = kCodePageGbk;
  std::string savedClipboard_;
};

TEST_F(BufferMemoTest, ConstructorNormalisesAndRecordsNothing) {
  int changes = 0;
  BufferMemo memo("a\nb\r");  // a lone CR is a character
  // The handler is attached after construction, so the count covers only the SetText below. That
  // call passes the already normalised text, equal to what the memo holds, and must raise no
  // change.
  memo.OnChange = [&] { ++changes; };
  EXPECT_EQ(memo.Text(), "a\r\nb\r");
  EXPECT_EQ(memo.LineCount(), 2);
  EXPECT_EQ(memo.Line(1), "b\r");
  EXPECT_FALSE(memo.CanUndo());
  memo.SetText("a\r\nb\r");
  EXPECT_EQ(changes, 0);
}

TEST_F(BufferMemoTest, PasteNormalisesTheClipboardsBreaks) {
  BufferClipboard() = "x\ny\r";
  BufferMemo memo("ab");
  memo.SetSelStart(1);
  memo.PasteFromClipboard();
  EXPECT_EQ(memo.Text(), "ax\r\ny\rb");
  // The four clipboard bytes become five once LF turns into CR LF, so the caret moves from 1 to 1
  // + 5 = 6.
  EXPECT_EQ(memo.SelStart(), 6);
  EXPECT_EQ(BufferClipboard(), "x\ny\r");  // the clipboard itself is left as it is
}

TEST_F(BufferMemoTest, PasteOfAnEmptyClipboardDoesNothing) {
  int changes = 0;
  BufferMemo memo("abc");
  memo.OnChange = [&] { ++changes; };
  // With everything selected, a paste that treated the empty clipboard as a replacement would
  // delete "abc"; the selection of 3 must survive.
  memo.SelectAll();
  BufferClipboard().clear();
  memo.PasteFromClipboard();
  EXPECT_EQ(memo.Text(), "abc");
  EXPECT_EQ(memo.SelLength(), 3);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(memo.CanUndo());
}

TEST_F(BufferMemoTest, UndoSelectsTheRestoredText) {
  struct Case {
    const char* name;
    int start;
    int length;
    std::string inserted;
    int wantStart;
    int wantLength;
  };
  // For the replacement, "abcd" becomes "aXYZd"; undo restores "bc" and selects it, start 1 and
  // length 2.
  const std::vector<Case> cases = {
      {"replacement", 1, 2, "XYZ", 1, 2},  // "bc" comes back selected
      {"deletion", 0, 3, "", 0, 3},
      {"insertion", 2, 0, "XYZ", 2, 0},  // caret where the insertion was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BufferMemo memo("abcd");
    memo.SetSelStart(c.start);
    memo.SetSelLength(c.length);
    memo.ReplaceSel(c.inserted, true);
    memo.Undo();
    EXPECT_EQ(memo.Text(), "abcd");
    EXPECT_EQ(memo.SelStart(), c.wantStart);
    EXPECT_EQ(memo.SelLength(), c.wantLength);
  }
}

TEST_F(BufferMemoTest, CaretAfterInsertionStaysOnACharacterBoundary) {
  // An inserted lead byte pairs with the trail byte after it ("\x81" "A" is
  // one character); the caret must not stand between the two.
  BufferMemo memo("A");
  // The caret would normally land at 1, after the inserted byte, but that is now inside the pair,
  // so it goes back to 0.
  memo.ReplaceSel("\x81", true);
  EXPECT_EQ(memo.Text(), "\x81" "A");
  EXPECT_EQ(memo.SelStart(), 0);
  EXPECT_EQ(memo.SelLength(), 0);
}

}  // namespace
}  // namespace tessaline
