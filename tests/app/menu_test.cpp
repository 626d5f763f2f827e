// The document memo's context menu, find and replace, the selection-matched
// clean-ups and the identity-number check, on the real window.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "core/StringFunctions.h"
#include "platform/dialogs.h"
#include "platform/menus.h"
#include "platform/paint_probe.h"

namespace tessaline::testing {
namespace {

// Drives the form's memo through its context menu, the find-and-replace button and direct handler
// calls, then compares text, selection, dialogs and undo state. A test first loads the document,
// then selects, then clicks an item by its component name and reads the memo back. Whether a
// command keeps, replaces or empties the undo memory is part of what is tested, so many tests load
// the text through SetTextUndoably, which leaves one earlier change to undo. Tables hold their
// texts mostly as UTF-8, and the test bodies convert them with Cp. Dialogs and message boxes are
// recorded by `seam`, which also supplies the queued answers.
class MenuTest : public AppFixture {
 protected:
  // Searches by component name, not by caption or position. A miss records a non-fatal failure and
  // returns null, so Click then does nothing and the test runs on.
  TMenuItem* Item(const std::string& name) {
    for (int i = 0; i < form->PopupMenu1->Count(); ++i)
      if (form->PopupMenu1->Item(i)->Name() == name) return form->PopupMenu1->Item(i);
    ADD_FAILURE() << "no menu item " << name;
    return nullptr;
  }
  void Click(const std::string& name) {
    if (TMenuItem* item = Item(name)) item->Click();
  }
  // Offsets count bytes of the code page, with a line break as two: in "first\r\nsecond line" the
  // second line starts at 7, and a Chinese character in GBK takes two places.
  void Select(int start, int length) {
    form->mFile->SetSelStart(start);
    form->mFile->SetSelLength(length);
  }
  // The document becomes `text` through one undoable change from `earlier`:
  // Undo right afterwards would bring `earlier` back.
  void SetTextUndoably(const std::string& earlier, const std::string& text) {
    SetMemoText(earlier);
    form->mFile->SelectAll();
    // Replacing the full selection with the undo flag set makes one undoable step, where loading
    // `text` directly would leave no way back to `earlier`.
    form->mFile->ReplaceSel(text, true);
    // A failed ASSERT leaves only this helper; the calling test continues with whatever text the
    // memo holds.
    ASSERT_EQ(form->mFile->Text(), text);
  }
  std::string Text() { return form->mFile->Text(); }
};

// ---- the menu itself -----------------------------------------------------------

TEST_F(MenuTest, HasTheTwentyEightItemsInOrder) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"N6", "剪贴(&X)"},          {"N1", "复制(&C)"},
      {"N2", "粘贴(&V)"},          {"N3", "全选(&A)"},
      {"N7", "全选+剪贴"},         {"N4", "全选+复制"},
      {"N5", "全选+粘贴"},         {"N11", "删除(&D)"},
      {"N10", "撤消(&Z)"},         {"N9", "字体(&F)"},
      {"N14", "去空行(&E)"},       {"F1", "去空格(&F)"},
      {"N15", "去数字(&G)"},       {"H1", "去字母(&H)"},
      {"N13", "首字母大写(&B)"},   {"N21", "去行尾空格(&W)"},
      {"N22", "行内空格去多留一(&Y)"}, {"N23", "去末行最后一个字符(&O)"},
      {"N24", "添加内容前后括号(&P)"}, {"N25", "身份证号码效验(&Q)"},
      {"N16", "转换大写(&I)"},     {"J1", "转换小写(&J)"},
      {"N17", "插入行号(&K)"},     {"N18", "新增注释(&L)"},
      {"N19", "合并行(&M)"},       {"N20", "统计(&N)"},
      {"N8", "清空(&Q)"},          {"N12", "另存为......(&S)"},
  };
  // The form's own pointers in the same order as `expected`: the test ties each one to the item at
  // that position, so a field bound to the wrong item fails even when names and captions are
  // right.
  const std::vector<TMenuItem*> members = {
      form->N6,  form->N1,  form->N2,  form->N3,  form->N7,  form->N4,  form->N5,
      form->N11, form->N10, form->N9,  form->N14, form->F1,  form->N15, form->H1,
      form->N13, form->N21, form->N22, form->N23, form->N24, form->N25, form->N16,
      form->J1,  form->N17, form->N18, form->N19, form->N20, form->N8,  form->N12,
  };
  // Fatal, because the loop below indexes the menu and both tables up to 27.
  ASSERT_EQ(form->PopupMenu1->Count(), 28);
  for (int i = 0; i < 28; ++i) {
    TMenuItem* item = form->PopupMenu1->Item(i);
    EXPECT_EQ(item->Name(), expected[i].first) << i;
    EXPECT_EQ(item->Caption(), Cp(expected[i].second)) << i;
    EXPECT_EQ(item, members[i]) << expected[i].first;
    EXPECT_TRUE(static_cast<bool>(item->OnClick)) << expected[i].first;
  }
}

TEST_F(MenuTest, RightPressOpensTheMenuAtThePointerOtherButtonsDoNot) {
  ShowForm();
  ASSERT_TRUE(static_cast<bool>(form->mFile->OnMouseDown));
  // The handler is called directly with 5, 5, which need not be where the pointer is. That lets
  // the last check tell the pointer's screen position from the x/y arguments.
  form->mFile->OnMouseDown(form->mFile, TMouseButton::mbLeft, 0, 5, 5);
  form->mFile->OnMouseDown(form->mFile, TMouseButton::mbMiddle, 0, 5, 5);
  EXPECT_FALSE(form->PopupMenu1->IsOpen());
  const TPoint pointer = MouseCursorPos();
  // A menu may run its own loop until it closes (Windows' does): what it
  // shows is looked at, and the menu closed, from an event the loop runs.
  bool open = false;
  TPoint at;
  // Must be queued before the right press: a menu that runs its own loop would not return from the
  // press, and nothing would close it.
  tessaline::Application->Queue([&] {
    open = form->PopupMenu1->IsOpen();
    at = form->PopupMenu1->LastPopupPoint();
    form->PopupMenu1->CloseMenu();
  });
  form->mFile->OnMouseDown(form->mFile, TMouseButton::mbRight, 0, 5, 5);
  // Where the popup call returns at once, the queued function has not run yet and runs here.
  tessaline::Application->ProcessAllMessages();
  // `open` starts false, so this also fails when the queued function never ran.
  EXPECT_TRUE(open);
  EXPECT_EQ(at, pointer) << "screen position of the pointer, not x/y";
  EXPECT_FALSE(form->PopupMenu1->IsOpen());
}

TEST_F(MenuTest, DoubleClickSelectsTheCaretLine) {
  SetMemoText("first\r\nsecond line\r\nthird");
  // Offset 9 is two characters into the second line, which starts at 7. The selection must go back
  // to 7 and leave out the line break.
  Select(9, 0);
  ASSERT_TRUE(static_cast<bool>(form->mFile->OnDblClick));
  form->mFile->OnDblClick(form->mFile);
  EXPECT_EQ(form->mFile->SelStart(), 7);
  EXPECT_EQ(form->mFile->SelText(), "second line");
}

// ---- what Undo does after each item ------------------------------------------

enum class UndoAfter {
  Restores,    // the command's change was undoable: Undo brings the text before it back
  No,          // an outright change: Undo does nothing
  Unaffected,  // the text did not change: Undo reverses the earlier change
  IsTheUndo,   // the item is Undo itself: it reverses the earlier change
};

struct UndoCase {
  // The item's name serves both to click it and to name the generated test, so an item can have
  // only one row here.
  const char* item;
  const char* text;  // UTF-8
  int selStart;
  int selLength;
  UndoAfter undo;
};

// Must differ from the texts in the cases, or an undo that reached the earlier state could not be
// told from one that did nothing.
const char* const kEarlier = "earlier text";

// Rows expecting a change need a text the command really alters, since the test also compares
// before and after. For N21 the five selected bytes "a b  " match the line "ab" once blanks are
// ignored; for N25 the invalid "123" gets a verdict appended.
const std::vector<UndoCase> kUndoCases = {
    {"N6", "abc", 0, 2, UndoAfter::Restores},
    {"N1", "abc", 0, 2, UndoAfter::Unaffected},
    {"N2", "abc", 1, 1, UndoAfter::Restores},
    {"N3", "abc", 0, 0, UndoAfter::Unaffected},
    {"N7", "abc", 0, 0, UndoAfter::Restores},
    {"N4", "abc", 0, 0, UndoAfter::Unaffected},
    {"N5", "abc", 0, 0, UndoAfter::Restores},
    {"N11", "abc", 0, 1, UndoAfter::Restores},
    {"N10", "abc", 0, 0, UndoAfter::IsTheUndo},
    {"N9", "abc", 0, 0, UndoAfter::Unaffected},
    {"N14", "a\r\n  \r\nb\r\n", 0, 0, UndoAfter::Restores},
    {"F1", "a b", 0, 0, UndoAfter::Restores},
    {"N15", "a1b2", 0, 0, UndoAfter::No},
    {"H1", "a1b2", 0, 0, UndoAfter::No},
    {"N13", "hello world", 0, 0, UndoAfter::Restores},
    {"N21", "a b  \r\nab", 0, 5, UndoAfter::No},
    {"N22", "a  b\r\nab", 0, 4, UndoAfter::No},
    {"N23", "abc", 0, 0, UndoAfter::No},
    {"N24", "a\r\nb", 0, 0, UndoAfter::No},
    {"N25", "123", 0, 0, UndoAfter::No},
    {"N16", "abc", 0, 0, UndoAfter::Restores},
    {"J1", "ABC", 0, 0, UndoAfter::Restores},
    {"N17", "a\r\nb", 0, 0, UndoAfter::Restores},
    {"N18", "abc", 0, 2, UndoAfter::No},
    {"N19", "a\r\nb", 0, 0, UndoAfter::Restores},
    {"N20", "abc中文", 0, 0, UndoAfter::Unaffected},
    {"N8", "abc", 0, 0, UndoAfter::No},
    {"N12", "abc", 0, 0, UndoAfter::Unaffected},  // the save dialog is cancelled
};

class MenuUndoTest : public MenuTest, public ::testing::WithParamInterface<UndoCase> {};

TEST_P(MenuUndoTest, UndoAfterwards) {
  const UndoCase& c = GetParam();
  // N2 and N5 need something to paste: N2 turns "abc" with "b" selected into "apastedc".
  ClipboardSetText("pasted");
  const std::string text = Cp(c.text);
  SetTextUndoably(kEarlier, text);
  Select(c.selStart, c.selLength);
  Click(c.item);
  // Taken before Undo, so the switch can compare the state after the command with the state after
  // Undo.
  const std::string after = Text();
  form->mFile->Undo();
  switch (c.undo) {
    case UndoAfter::Restores:
      EXPECT_NE(after, text) << "the command changes the text";
      EXPECT_EQ(Text(), text);
      break;
    case UndoAfter::No:
      EXPECT_NE(after, text) << "the command changes the text";
      EXPECT_EQ(Text(), after) << "Undo does nothing";
      // Checked as well as the text, to show that the undo memory is empty and not merely that
      // this one Undo had no visible effect.
      EXPECT_FALSE(form->mFile->CanUndo());
      break;
    case UndoAfter::Unaffected:
      EXPECT_EQ(after, text);
      EXPECT_EQ(Text(), kEarlier) << "Undo still reverses the earlier change";
      break;
    case UndoAfter::IsTheUndo:
      // Only the state after the click counts here; what the further Undo above does to it is not
      // checked.
      EXPECT_EQ(after, kEarlier);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Items, MenuUndoTest, ::testing::ValuesIn(kUndoCases),
                         [](const ::testing::TestParamInfo<UndoCase>& info) { return std::string(info.param.item); });

// While a command walks the document, every command that would change it
// refuses quietly.
TEST_F(MenuTest, CommandsThatChangeTheTextRefuseWhileTheDocumentIsHeld) {
  // The 22 items that can change the text. The other six are those kUndoCases marks Unaffected:
  // N1, N3, N4, N9, N20 and N12.
  const std::vector<std::string> changing = {"N6",  "N2",  "N7",  "N5",  "N11", "N10", "N14", "F1",
                                             "N15", "H1",  "N13", "N21", "N22", "N23", "N24", "N25",
                                             "N16", "J1",  "N17", "N18", "N19", "N8"};
  ClipboardSetText("pasted");
  // With both boxes filled and an "a" in the text, Button1 would replace something if the hold did
  // not stop it, and no empty-input warning could explain an unchanged text.
  form->Edit2->SetText("a");
  form->Edit3->SetText("b");
  const std::string text = "a b  1\r\nA  b\r\n";
  SetTextUndoably(kEarlier, text);
  // The hold lasts as long as this object, here to the end of the test, so the checks below run
  // while it is in force.
  TForm1::DocumentHold hold(*form);
  for (const std::string& name : changing) {
    // Covers the whole first line "a b  1", so commands that need a selection have one and cannot
    // pass merely for lack of it.
    Select(0, 6);
    Click(name);
    EXPECT_EQ(Text(), text) << name;
  }
  form->Button1->Click();
  EXPECT_EQ(Text(), text) << "find and replace";
  // Refusing quietly means that no message box appears either.
  EXPECT_TRUE(seam->messageBoxes.empty());
  EXPECT_TRUE(form->mFile->CanUndo()) << "the earlier change can still be undone";
}

// ---- clipboard, select all, font -------------------------------------------------

TEST_F(MenuTest, CopyWithNothingSelectedEmptiesTheClipboardCutLeavesIt) {
  SetMemoText("abc");
  ClipboardSetText("kept");
  // An empty selection separates the two commands: cut leaves "kept" on the clipboard, while copy
  // overwrites it with an empty string.
  Select(1, 0);
  Click("N6");
  EXPECT_EQ(ClipboardText(), "kept");
  EXPECT_EQ(Text(), "abc");
  Click("N1");
  EXPECT_EQ(ClipboardText(), "");
  Select(0, 2);
  Click("N1");
  EXPECT_EQ(ClipboardText(), "ab");
}

TEST_F(MenuTest, SelectAllAndPasteReplacesTheDocumentUndoBringsItBack) {
  ShowForm();
  SetMemoText(Cp("中文\r\nb"));
  ClipboardSetText(Cp("新"));
  Click("N5");
  EXPECT_EQ(Text(), Cp("新"));
  EXPECT_TRUE(form->mFile->Focused());
  // One undo brings back the whole document, so selecting and pasting must form a single undoable
  // change.
  Click("N10");
  EXPECT_EQ(Text(), Cp("中文\r\nb"));
}

TEST_F(MenuTest, FontDialogOpensOnTheMemosFontAndOnlyAConfirmedFontIsTaken) {
  const TFont before = form->mFile->Font();
  ASSERT_EQ(before.Name, Cp("黑体"));
  Click("N9");  // cancelled
  ASSERT_EQ(seam->fontDialogs.size(), 1u);
  EXPECT_EQ(seam->fontDialogs[0], before);
  EXPECT_EQ(form->mFile->Font(), before);
  TFont chosen{"Noto Sans CJK SC", 20, RGB(200, 0, 0), fsBold, 1};
  // Answers are queued ahead of the click that uses them; the earlier N9 click found none and
  // counted as cancelled.
  seam->fontDialogAnswers.push_back(chosen);
  Click("N9");
  EXPECT_EQ(form->mFile->Font().Name, chosen.Name);
  EXPECT_EQ(form->mFile->Font().Height, chosen.Height);
  Click("N9");  // opens on the font the memo now shows
  ASSERT_EQ(seam->fontDialogs.size(), 3u);
  // Compared with the memo's current font and not with `chosen` as a whole, because only name and
  // height are checked to have been taken over.
  EXPECT_EQ(seam->fontDialogs[2], form->mFile->Font());
  EXPECT_EQ(seam->fontDialogs[2].Name, chosen.Name);
}

// ---- find and replace ------------------------------------------------------------

// Texts are UTF-8, turned into the code page in the test body (the cases are
// built before the fixture pins the code page); `raw` cases are GBK bytes.
struct ReplaceCase {
  const char* name;
  const char* find;
  const char* replacement;
  const char* text;
  const char* expected;  // the text afterwards
  const char* message;   // nullptr: none
  // The control that must hold the focus after a refusal. None belongs to the cases without a
  // message, which return before the focus is checked.
  enum Focus { None, Edit2, Edit3, Memo } focus;
  bool raw = false;
};

// In TrailByteIsNotMatched the bytes 81 61 form one GBK character whose second byte equals "a";
// only the separate "a" after it may become "b". Its literal is split because a hex escape would
// otherwise take in the following "a". With "a" replaced by "aa", "aa" must give "aaaa": the
// search goes on after the inserted text. EmptyFindFirst leaves both boxes empty to fix which
// warning comes first.
const std::vector<ReplaceCase> kReplaceCases = {
    {"CaseSensitive", "a", "b", "Aa", "Ab", nullptr, ReplaceCase::None},
    {"BlankDoubled", " ", "  ", "a b c", "a  b  c", nullptr, ReplaceCase::None},
    {"InsertedTextNotSearchedAgain", "a", "aa", "aa", "aaaa", nullptr, ReplaceCase::None},
    {"TrailByteIsNotMatched", "a", "b", "\x81\x61" "a", "\x81\x61" "b", nullptr, ReplaceCase::None, true},
    {"ChineseFound", "中", "文", "中a中", "文a文", nullptr, ReplaceCase::None},
    {"FinalBreakKept", "a", "b", "a\r\na\r\n", "b\r\nb\r\n", nullptr, ReplaceCase::None},
    {"EmptyFindFirst", "", "", "abc", "abc", "查找内容不能为空！", ReplaceCase::Edit2},
    {"EmptyReplacement", "a", "", "abc", "abc", "替换内容不能为空！", ReplaceCase::Edit3},
    {"EmptyMemo", "a", "b", "", "", "内容不能为空！", ReplaceCase::Memo},
};

class ReplaceTest : public MenuTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceTest, ReplacesOrRefuses) {
  const ReplaceCase& c = GetParam();
  auto bytes = [&](const char* text) { return c.raw ? std::string(text) : Cp(text); };
  ShowForm();
  // Starts the focus on a box that no case expects, so a refusal has to move it for the last check
  // to hold.
  form->Edit1->SetFocus();
  form->Edit2->SetText(bytes(c.find));
  form->Edit3->SetText(bytes(c.replacement));
  SetTextUndoably(kEarlier, bytes(c.text));
  form->Button1->Click();
  EXPECT_EQ(Text(), bytes(c.expected));
  if (c.message == nullptr) {
    EXPECT_TRUE(seam->messageBoxes.empty());
    // SetTextUndoably left an earlier change behind; if the replacement had kept the undo memory,
    // this would bring a different text back.
    form->mFile->Undo();
    EXPECT_EQ(Text(), bytes(c.expected)) << "a replacement that changed the text is outright";
    return;
  }
  ASSERT_EQ(seam->messageBoxes.size(), 1u);
  EXPECT_EQ(seam->messageBoxes[0].text, Cp(c.message));
  EXPECT_EQ(seam->messageBoxes[0].caption, Cp("注意"));
  EXPECT_EQ(seam->messageBoxes[0].flags, MB_OK | MB_ICONWARNING);
  EXPECT_EQ(seam->messageBoxes[0].owner, form);
  // The casts give the three branches one common type, which the conditional operator needs.
  TControl* focus = c.focus == ReplaceCase::Edit2   ? static_cast<TControl*>(form->Edit2)
                    : c.focus == ReplaceCase::Edit3 ? static_cast<TControl*>(form->Edit3)
                                                    : static_cast<TControl*>(form->mFile);
  EXPECT_TRUE(focus->Focused());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceTest, ::testing::ValuesIn(kReplaceCases),
                         [](const ::testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

// The undo memory is lost only when the replacement changes the text: without a match, the earlier
// change can still be undone.
TEST_F(MenuTest, ReplacementThatMatchesNothingKeepsTheUndoMemory) {
  form->Edit2->SetText("zz");
  form->Edit3->SetText("y");
  SetTextUndoably(kEarlier, "abc\r\n");
  form->Button1->Click();
  EXPECT_EQ(Text(), "abc\r\n");
  form->mFile->Undo();
  EXPECT_EQ(Text(), kEarlier);
}

// ---- statistics --------------------------------------------------------------------

struct StatsCase {
  int codePage;
  const char* text;      // UTF-8
  const char* message;   // UTF-8
};

class StatsTest : public AppFixture, public ::testing::WithParamInterface<StatsCase> {
 protected:
  // The code page goes to the fixture's constructor, so it is chosen before the test body converts
  // any text. GoogleTest makes the parameter available that early.
  StatsTest() : AppFixture(GetParam().codePage) {}
};

TEST_P(StatsTest, ShowsTheThreeCountsInABoxWithoutOwner) {
  SetMemoText(Cp(GetParam().text));
  form->N20->Click();
  ASSERT_EQ(seam->messageBoxes.size(), 1u);
  const MessageBoxRequest& box = seam->messageBoxes[0];
  EXPECT_EQ(box.text, Cp(GetParam().message));
  // Unlike the find-and-replace warnings, which belong to the form, this box has no owner.
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.caption, Cp("提示"));
  EXPECT_EQ(box.flags, MB_OK | MB_ICONINFORMATION);
}

// The counts are non-Chinese characters, bytes of Chinese characters, and Chinese characters:
// "abc中文" gives 3, 2 × 2 = 4 and 2. Blanks, tabs and line breaks are left out, so the third case
// counts just "a", "b" and one Chinese character. In UTF-8 the two characters take six bytes, yet
// the box must still say 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatsTest,
    ::testing::Values(
        StatsCase{kCodePageGbk, "abc中文", "\r\n1.非汉字字符个数：3\r\n2.汉字字符个数：4\r\n3.汉字个数：2"},
        StatsCase{kCodePageGbk, "", "\r\n1.非汉字字符个数：0\r\n2.汉字字符个数：0\r\n3.汉字个数：0"},
        StatsCase{kCodePageGbk, "  \r\n a\tb中 \r\n", "\r\n1.非汉字字符个数：2\r\n2.汉字字符个数：2\r\n3.汉字个数：1"},
        // A UTF-8 document counts as it would in GBK: the same numbers on both desktops.
        StatsCase{kCodePageUtf8, "abc中文", "\r\n1.非汉字字符个数：3\r\n2.汉字字符个数：4\r\n3.汉字个数：2"}),
    [](const ::testing::TestParamInfo<StatsCase>& info) { return "Case" + std::to_string(info.index); });

// ---- last character, brackets, clearing -------------------------------------------

struct LineEditCase {
  const char* item;
  const char* text;      // UTF-8, or GBK bytes when `raw`
  const char* expected;
  bool raw = false;
};

class LineEditTest : public MenuTest, public ::testing::WithParamInterface<LineEditCase> {};

TEST_P(LineEditTest, WritesTheLinesOutright) {
  const LineEditCase& c = GetParam();
  auto bytes = [&](const char* text) { return c.raw ? std::string(text) : Cp(text); };
  SetTextUndoably(kEarlier, bytes(c.text));
  Click(c.item);
  EXPECT_EQ(Text(), bytes(c.expected));
  // Compares contents, not pointers. Equal texts mean the command found nothing to write, and then
  // the earlier change must remain undoable.
  if (std::string(c.expected) != c.text) {
    EXPECT_FALSE(form->mFile->CanUndo());
  } else {
    EXPECT_TRUE(form->mFile->CanUndo()) << "nothing written: the undo memory stays";
  }
}

// N23 removes a whole character, so the two bytes 81 41 go together, and a final line break does
// not count as a further line. N24 adds only the bracket that is lacking: "insert into t(a)"
// already holds one, so just the last line gets ")". An empty first line gets none, and full-width
// brackets do not count as brackets.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineEditTest,
    ::testing::Values(LineEditCase{"N23", "x\r\nab中", "x\r\nab"},
                      LineEditCase{"N23", "ab中\r\n", "ab\r\n"},
                      LineEditCase{"N23", "a\r\nx", "a\r\n"},
                      LineEditCase{"N23", "a\r\n\r\n", "a\r\n\r\n"},
                      LineEditCase{"N23", "x\x81\x41", "x", true},
                      LineEditCase{"N24", "a\r\nb", "(a\r\nb)"},
                      LineEditCase{"N24", "abc\r\n", "(abc)\r\n"},
                      LineEditCase{"N24", "insert into t(a)\r\nvalues", "insert into t(a)\r\nvalues)"},
                      LineEditCase{"N24", "\r\nb", "\r\nb)"},
                      LineEditCase{"N24", "（中\r\n文）", "(（中\r\n文）)"},
                      LineEditCase{"N24", "(a\r\nb)", "(a\r\nb)"}),
    [](const ::testing::TestParamInfo<LineEditCase>& info) {
      // The same item occurs in several cases, so the index is needed to keep the test names
      // unique.
      return std::string(info.param.item) + "_" + std::to_string(info.index);
    });

TEST_F(MenuTest, BracketsLeaveTheCaretInView) {
  ShowForm();
  std::string text;
  // 300 lines above and a last line of 3000 characters mean the caret can come into view only if
  // the memo scrolls both down and sideways.
  for (int i = 0; i < 300; ++i) text += "insert into t values(" + std::to_string(i) + ");\r\n";
  text += std::string(3000, 'v');
  SetMemoText(text);
  form->mFile->SetSelStart(0);
  tessaline::Application->ProcessAllMessages();
  Click("N24");
  tessaline::Application->ProcessAllMessages();
  EXPECT_EQ(form->mFile->Line(form->mFile->LineCount() - 1), std::string(3000, 'v') + ")");
  EXPECT_TRUE(tessaline::CaretInView(*form->mFile));
}

TEST_F(MenuTest, ClearEmptiesTheDocumentAndInputsButKeepsFindAndReplace) {
  ShowForm();
  auto fill = [&] {
    form->ComboBox1->SetText("3");
    form->ComboBox2->SetItemIndex(0);
    form->Edit1->SetText("x");
    form->fileName->SetText("upd");
    form->fileDir->SetText("/tmp/upd.sql");
    form->Edit2->SetText("find");
    form->Edit3->SetText("repl");
  };
  fill();
  // Blanks, a tab and line breaks count as empty: the command then stops before it touches the
  // other inputs, which keep their filled values.
  SetMemoText("  \r\n\t\r\n");
  Click("N8");
  EXPECT_EQ(Text(), "  \r\n\t\r\n") << "a blank memo: nothing at all is cleared";
  EXPECT_EQ(form->Edit1->Text(), "x");
  EXPECT_EQ(form->fileName->Text(), "upd");

  SetMemoText("a");
  Click("N8");
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(form->ComboBox1->Text(), "");
  EXPECT_EQ(form->ComboBox2->ItemIndex(), -1);
  EXPECT_EQ(form->Edit1->Text(), "");
  EXPECT_EQ(form->fileName->Text(), "");
  EXPECT_EQ(form->fileDir->Text(), "");
  // The find and replace texts survive a clear that empties the document, the insertion inputs and
  // both path boxes.
  EXPECT_EQ(form->Edit2->Text(), "find");
  EXPECT_EQ(form->Edit3->Text(), "repl");
  EXPECT_TRUE(form->fileName->Focused());
}

// ---- selection-matched clean-up ---------------------------------------------------

struct MatchedCase {
  const char* name;
  const char* item;
  const char* text;  // UTF-8
  int selStart;
  int selLength;
  const char* expected;  // UTF-8
  int restoredLength;    // the selection length afterwards (an end between CR and LF moves back)
};

// Lines are compared with the selected ones with blanks ignored, and a match is replaced by the
// cleaned selected line. In TrimForms "a b  " is cleaned to "a b", which also replaces "ab" and "
// a  b", while "abc" stays. A partly selected first line is still judged whole: "ab x y " does not
// match the selected "x y ".
const std::vector<MatchedCase> kMatchedCases = {
    {"TrimForms", "N21", "a b  \r\nab\r\n a  b\r\na b \r\nabc\r\n", 0, 5, "a b\r\na b\r\na b\r\na b\r\nabc\r\n", 5},
    {"CollapseForms", "N22", "select  a ,   b \r\nselecta,b\r\nx", 0, 16,
     "select a , b \r\nselect a , b \r\nx", 16},
    {"ChineseForms", "N22", "中  文\r\n中文\r\n中 文 字", 0, 6, "中 文\r\n中 文\r\n中 文 字", 5},
    {"PartialFirstLineAfterBlanks", "N21", "  x y \r\nx y \r\nzx y", 2, 4, "x y\r\nx y\r\nzx y", 4},
    {"PartialFirstLineAfterText", "N21", "ab x y \r\nxy", 3, 4, "ab x y \r\nx y", 4},
    {"EmptySelectedLinesMatchNothing", "N21", "a \r\n\r\n \r\nb ", 0, 6, "a\r\n\r\n \r\nb ", 6},
    {"BlankSelectedLine", "N22", "x\r\n   \r\n  \r\n\r\ny", 3, 3, "x\r\n \r\n \r\n\r\ny", 3},
    {"SelectionEndingWithBreak", "N21", "a  \r\na \r\n", 0, 5, "a\r\na\r\n", 4},
};

class MatchedTest : public MenuTest, public ::testing::WithParamInterface<MatchedCase> {};

TEST_P(MatchedTest, CleansMatchingLinesAndRestoresTheSelection) {
  const MatchedCase& c = GetParam();
  SetMemoText(Cp(c.text));
  Select(c.selStart, c.selLength);
  // Read before the click, because the clean-up may change the text under the selection. memo_deal
  // must afterwards hold the selection as it was, not its cleaned form.
  const std::string selected = form->mFile->SelText();
  Click(c.item);
  EXPECT_EQ(Text(), Cp(c.expected));
  EXPECT_EQ(form->mFile->SelStart(), c.selStart);
  // Start and length are restored as numbers, not by content. In ChineseForms the line shrinks
  // from six bytes to five, so an end at 6 would fall between CR and LF and moves back to 5.
  EXPECT_EQ(form->mFile->SelLength(), c.restoredLength);
  EXPECT_EQ(form->memo_deal->Text(), selected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchedTest, ::testing::ValuesIn(kMatchedCases),
                         [](const ::testing::TestParamInfo<MatchedCase>& info) { return std::string(info.param.name); });

// Without a selection there is nothing to match: no line is written, the caret stays, and the
// earlier change can still be undone.
TEST_F(MenuTest, MatchedCleanUpWithNothingSelectedChangesNothing) {
  for (const char* item : {"N21", "N22"}) {
    SetTextUndoably(kEarlier, "a  b\r\nab ");
    Select(2, 0);
    Click(item);
    EXPECT_EQ(Text(), "a  b\r\nab ") << item;
    EXPECT_EQ(form->mFile->SelStart(), 2);
    EXPECT_EQ(form->memo_deal->Text(), "") << item;
    form->mFile->Undo();
    EXPECT_EQ(Text(), kEarlier) << item;
  }
}

// A matching line is written even when it is already clean. The text stays the same, but the write
// costs the undo memory, unlike the case without any match below.
TEST_F(MenuTest, MatchedCleanUpOfCleanLinesEmptiesTheUndoMemoryAnyway) {
  for (const char* item : {"N21", "N22"}) {
    SetTextUndoably(kEarlier, "a b\r\na b\r\nc");
    Select(0, 3);
    Click(item);
    EXPECT_EQ(Text(), "a b\r\na b\r\nc") << item;
    EXPECT_EQ(form->mFile->SelStart(), 0);
    EXPECT_EQ(form->mFile->SelLength(), 3);
    form->mFile->Undo();
    EXPECT_EQ(Text(), "a b\r\na b\r\nc") << item << ": lines were written, Undo does nothing";
  }
}

TEST_F(MenuTest, MatchedCleanUpWithoutMatchKeepsTheUndoMemory) {
  SetTextUndoably(kEarlier, "ab x\r\nzz");
  Select(1, 3);  // "b x": no line is "bx" without blanks
  Click("N21");
  EXPECT_EQ(Text(), "ab x\r\nzz");
  form->mFile->Undo();
  EXPECT_EQ(Text(), kEarlier);
}

// ---- identity-number check ----------------------------------------------------------

const char* const kValid18 = "11010519491231002X";
const char* const kValid15 = "110105490101002";

TEST_F(MenuTest, IdentityCheckAppendsVerdictsAndLeavesEmptyLines) {
  // The verdict is taken from the checker itself, so the test does not depend on its wording.
  const std::string length = StringFunction->CheckIdNumber("123");
  // An empty verdict would make the appended text invisible and the comparisons below meaningless.
  ASSERT_FALSE(length.empty());
  ASSERT_EQ(StringFunction->CheckIdNumber(kValid18), "");
  ASSERT_EQ(StringFunction->CheckIdNumber(kValid15), "");
  SetTextUndoably(kEarlier, std::string(kValid18) + "\r\n123\r\n\r\n" + kValid15 + "\r\n");
  Click("N25");
  const std::string once = std::string(kValid18) + "\r\n123" + length + "\r\n\r\n" + kValid15 + "\r\n";
  EXPECT_EQ(Text(), once);
  EXPECT_FALSE(form->mFile->CanUndo());
  Click("N25");
  EXPECT_EQ(Text(), std::string(kValid18) + "\r\n123" + length + length + "\r\n\r\n" + kValid15 + "\r\n")
      << "a failed line is now too long and gets the length verdict again";
}

// Valid lines are written back unchanged, which empties the undo memory although the text stays
// the same.
TEST_F(MenuTest, IdentityCheckOfValidNumbersChangesNothingButUndoDoesNothing) {
  const std::string text = std::string(kValid15) + "\r\n" + kValid18;
  SetTextUndoably(kEarlier, text);
  Click("N25");
  EXPECT_EQ(Text(), text);
  form->mFile->Undo();
  EXPECT_EQ(Text(), text);
}

// Empty lines are skipped without a write, so here the undo memory survives.
TEST_F(MenuTest, IdentityCheckOfOnlyEmptyLinesLeavesTheUndoMemory) {
  SetTextUndoably(kEarlier, "\r\n\r\n");
  Click("N25");
  EXPECT_EQ(Text(), "\r\n\r\n");
  form->mFile->Undo();
  EXPECT_EQ(Text(), kEarlier);
}

// A command that walks the document lets pending events run between lines;
// a command started from one of them finds the document held and does nothing.
TEST_F(MenuTest, DocumentIsHeldWhileTheIdentityCheckRuns) {
  std::string text;
  // Enough lines for the walk to outlast the interval between event runs, each one invalid so that
  // it gets a verdict.
  for (int i = 0; i < 20000; ++i) text += "12\r\n";
  SetMemoText(text);
  // Pending events run at most every ~10 ms: let that much pass first, so
  // they run within the walk's first lines.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  bool ran = false;
  bool held = false;
  bool readOnly = false;
  // Queued before the click, because Click returns only after the walk has ended. The function
  // notes the state in the middle of the walk and tries a command from there.
  tessaline::Application->Queue([&] {
    ran = true;
    held = form->DocumentHeld();
    readOnly = form->mFile->ReadOnly();
    form->N19->Click();  // join lines: refused while held
  });
  Click("N25");
  EXPECT_TRUE(ran) << "events ran during the walk";
  EXPECT_TRUE(held);
  EXPECT_TRUE(readOnly);
  // The hold and the read-only state must both end with the command, or the memo would stay locked
  // for the user.
  EXPECT_FALSE(form->DocumentHeld());
  EXPECT_FALSE(form->mFile->ReadOnly());
  EXPECT_EQ(form->mFile->LineCount(), 20000) << "the join did not run";
  // The last line has its verdict too, so the refused join did not cut the walk short.
  EXPECT_EQ(form->mFile->Line(19999), "12" + StringFunction->CheckIdNumber("12"));
}

}  // namespace
}  // namespace tessaline::testing
