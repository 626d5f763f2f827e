// TMemo: the memo contract on the window's memo, and what only the window's
// memo does: the code page at its Qt edge, long texts, read-only, the user's
// edits, the mouse.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <memory>
#include <string>
#include <vector>

#include "contract/memo_contract.h"
#include "core/codepage.h"
#include "platform/application.h"
#include "platform/controls.h"
#include "platform/font_substitutes.h"
#include "platform/memo_control.h"
#include "platform/qt/memo_view.h"
#include "platform/qt/qt_internal.h"
#include "support/recording_seam.h"

namespace tessaline {
namespace {

// A memo on a form of its own, for the contract's factory.
struct FormHolder {
  std::unique_ptr<TForm> form = std::make_unique<TForm>();
};
// FormHolder is the first base, so the form exists before the TMemo constructor takes its pointer
// and is destroyed only after the memo is gone. A form held as an ordinary member would be created
// too late for the base.
class MemoOnOwnForm : private FormHolder, public TMemo {
 public:
  MemoOnOwnForm() : FormHolder(), TMemo(form.get(), "mFile") {}
};

}  // namespace
}  // namespace tessaline

// The macro stands outside the namespace, so the factory spells out tessaline:: in full. It hands
// each memo over as a plain Memo pointer, and the form travels inside the same object.
TESSALINE_MEMO_CONTRACT(TMemo, [] {
  return std::unique_ptr<tessaline::Memo>(std::make_unique<tessaline::MemoOnOwnForm>());
});

namespace tessaline {
namespace {

// The cast is unchecked: it holds as long as the widget behind a TMemo's handle is a MemoView.
MemoView* EditorOf(TMemo& memo) { return static_cast<MemoView*>(memo.Handle()->widget); }

// The helpers are public because the step table in EachCommandAndKeystrokeIsOneChange calls them
// through a TMemoTest&, and C++ would not let the derived test class reach protected members that
// way.
class TMemoTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The code page is global to the process, so the old value is kept before GBK is set, and the
    // memo is built only after that. Positions in the tests are therefore GBK byte counts unless a
    // test changes the page itself.
    savedCodePage_ = SystemCodePage();
    SetSystemCodePage(kCodePageGbk);
    form_.SetClientSize(400, 300);
    memo_ = std::make_unique<TMemo>(&form_, "mFile");
    memo_->SetBounds(0, 0, 311, 260);
    memo_->OnChange = [this] { ++changes_; };
  }
  void TearDown() override {
    // The memo goes first, while the code page it worked under is still set and its form still
    // exists.
    memo_.reset();
    SetSystemCodePage(savedCodePage_);
  }

  TMemo& memo() { return *memo_; }
  MemoView* editor() { return EditorOf(*memo_); }
  // SetText raises OnChange like any other change, so the count is cleared afterwards and a test
  // counts only what it does itself.
  void Load(const std::string& text) {
    memo_->SetText(text);
    changes_ = 0;
  }
  // sendEvent delivers straight to the editor and returns when it has been handled, so keys work
  // without focus or a shown form, and results can be checked on the next line.
  void Key(int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(editor(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(editor(), &release);
  }
  void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint at) {
    QWidget* viewport = editor()->viewport();
    // Qt reports the buttons still held after the event: a press or double click includes its own
    // button, a release no longer does.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    // The event goes to the viewport, the child of a scroll area that receives the mouse, so `at`
    // is measured from the viewport's corner and not from the frame.
    QCoreApplication::sendEvent(viewport, &event);
  }

  // Declared first, so the seam is in place before the form and the memo are built and is taken
  // out after both are destroyed.
  testing::ScopedSeam seam_;
  TForm form_;
  std::unique_ptr<TMemo> memo_;
  int changes_ = 0;

 private:
  int savedCodePage_ = kCodePageGbk;
};

// ---- the UTF-8 edge ---------------------------------------------------------

TEST_F(TMemoTest, GbkTextRoundTripsAndShowsAsChinese) {
  // 中文 CR LF  a 80(€) 81(lone lead) CR LF  81 7F (undecodable pair)  文
  const std::string text = "\xD6\xD0\xCE\xC4\r\na\x80\x81\r\n\x81\x7F\xCE\xC4";
  memo().SetText(text);
  // The bytes that do not decode must come back unchanged too, so the comparison is on the whole
  // text and not only on its readable part.
  EXPECT_EQ(memo().Text(), text);
  EXPECT_EQ(memo().Lines(), (std::vector<std::string>{"\xD6\xD0\xCE\xC4", "a\x80\x81", "\x81\x7F\xCE\xC4"}));
  // The view shows real characters, not bytes drawn as Latin-1.
  EXPECT_EQ(editor()->inputMethodQuery(Qt::ImSurroundingText).toString(), QString::fromUtf8("中文"));

  // Positions count GBK bytes: line starts, the caret column, character edges.
  EXPECT_EQ(memo().LineIndex(1), 6);
  EXPECT_EQ(memo().LineIndex(2), 11);
  EXPECT_EQ(memo().LineFromChar(10), 1);
  EXPECT_EQ(memo().LineFromChar(11), 2);
  memo().SetSelStart(3);  // inside 文
  EXPECT_EQ(memo().SelStart(), 2);
  memo().SetSelStart(14);  // inside the last 文
  // The last character covers bytes 13 and 14, so 14 is pulled back to 13. The column is also in
  // bytes: 13 minus the line start 11 gives 2.
  EXPECT_EQ(memo().SelStart(), 13);
  EXPECT_EQ(memo().CaretLine(), 2);
  EXPECT_EQ(memo().CaretColumn(), 2);
  memo().SetSelLength(2);
  EXPECT_EQ(memo().SelText(), "\xCE\xC4");
  memo().SetSelStart(7);
  memo().SetSelLength(2);
  EXPECT_EQ(memo().SelText(), "\x80\x81");

  // An insertion in the first line moves every later position.
  memo().SetSelStart(2);
  memo().ReplaceSel("\xB0\xA1x", true);  // 啊x
  EXPECT_EQ(memo().Text(), "\xD6\xD0\xB0\xA1x\xCE\xC4\r\na\x80\x81\r\n\x81\x7F\xCE\xC4");
  EXPECT_EQ(memo().SelStart(), 5);
  EXPECT_EQ(memo().LineIndex(2), 14);
  // Widths count UTF-16 units, not bytes: the first line has 7 bytes but 4 characters, and a byte
  // that does not decode counts as one character.
  EXPECT_EQ(memo().LineWidths(), (std::vector<int>{4, 3, 3}));
}

TEST_F(TMemoTest, Utf8CodePageKeepsInvalidBytes) {
  SetSystemCodePage(kCodePageUtf8);
  // The new memo is built before the assignment destroys the old one, so the form holds both for a
  // moment. The fixture's OnChange is not attached to the new one, so changes_ stays out of this
  // test.
  memo_ = std::make_unique<TMemo>(&form_, "utf8");
  // a FF  中  E4 B8 (a cut-off 中)  CR LF  the escape code point's own bytes EF 9E 81
  const std::string text = "a\xFF\xE4\xB8\xAD\xE4\xB8\r\n\xEF\x9E\x81z";
  memo().SetText(text);
  EXPECT_EQ(memo().Text(), text);
  EXPECT_EQ(memo().Line(0), "a\xFF\xE4\xB8\xAD\xE4\xB8");
  EXPECT_EQ(memo().Line(1), "\xEF\x9E\x81z");
  EXPECT_EQ(memo().LineWidths(), (std::vector<int>{5, 4}));
  EXPECT_EQ(memo().LineIndex(1), 9);
  memo().SetSelStart(3);  // inside 中
  EXPECT_EQ(memo().SelStart(), 2);
  memo().SetSelStart(6);  // between the two cut-off bytes: each is a character
  EXPECT_EQ(memo().SelStart(), 6);
  memo().SetSelStart(12);
  EXPECT_EQ(memo().SelStart(), 12);
  EXPECT_EQ(memo().CaretColumn(), 3);
  memo().SetSelLength(1);
  EXPECT_EQ(memo().SelText(), "z");

  // Widths over long lines: characters of 1 to 4 bytes and escaped bytes
  // falling across every byte offset.
  std::string longText;
  for (int line = 0; line < 40; ++line) {
    for (int k = 0; k < line; ++k) longText += "a\xE4\xB8\xAD\xF0\x9F\x98\x80\xFF\xC3\xA9";
    longText += line % 3 == 0 ? "\r\n" : "b\r\n";
  }
  longText += "\xF0\x9F\x98\x80z";
  memo().SetText(longText);
  const std::vector<int> widths = memo().LineWidths();
  // An assertion that stops the test, because the loop below indexes widths by line number.
  ASSERT_EQ(static_cast<int>(widths.size()), memo().LineCount());
  for (int i = 0; i < memo().LineCount(); ++i) {
    EXPECT_EQ(widths[static_cast<std::size_t>(i)], static_cast<int>(Utf16Length(memo().Line(i)))) << "line " << i;
  }

  // Without escaped bytes, UTF-8 positions are taken as they are.
  memo().SetText("\xE4\xB8\xAD\r\nx");
  memo().SetSelStart(1);
  // Byte 1 lies inside the 3-byte character, so the caret still moves back to its start; the next
  // line begins at 3 + 2 = 5.
  EXPECT_EQ(memo().SelStart(), 0);
  EXPECT_EQ(memo().LineIndex(1), 5);
}

// ---- long texts -------------------------------------------------------------

TEST_F(TMemoTest, BulkReadsAgreeWithTheLineListOnALongText) {
  const std::vector<std::string> kinds = {
      "insert into t values(1,'\xD5\xC5\xC8\xFD');",  // 张三
      "",
      "plain ascii line",
      "\x80\x81 lone lead and euro",
      "\xB1\xB1\xBE\xA9\xCA\xD0\xBA\xA3\xB5\xED\xC7\xF8",  // 北京市海淀区
      "   ",
  };
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 100000; ++i) {
    // The number makes many lines differ, so a line returned for the wrong index is noticed. It
    // also makes the \"\" kind read \"0\" or more; the lines that are really empty come from the
    // next statement, one in eleven.
    std::string line = kinds[static_cast<std::size_t>(i) % kinds.size()] + std::to_string(i % 7 == 0 ? i : 0);
    if (i % 11 == 0) line.clear();
    expected.push_back(line);
    text += line;
    text += "\r\n";
  }
  memo().SetText(text);
  // The text ends with a line break, yet the empty piece after it is not counted as a line.
  ASSERT_EQ(memo().LineCount(), 100000);
  const std::vector<std::string> lines = memo().Lines();
  const std::vector<int> widths = memo().LineWidths();
  ASSERT_EQ(lines.size(), expected.size());
  ASSERT_EQ(widths.size(), expected.size());
  // The first 200 lines are checked one by one, then each 997th. As 997 leaves 1 when divided by
  // 6, successive samples step through all six kinds instead of meeting the same one again.
  for (int i = 0; i < 100000; i += (i < 200 ? 1 : 997)) {
    const std::size_t k = static_cast<std::size_t>(i);
    SCOPED_TRACE("line " + std::to_string(i));
    EXPECT_EQ(lines[k], expected[k]);
    EXPECT_EQ(memo().Line(i), expected[k]);
    EXPECT_EQ(widths[k], static_cast<int>(Utf16Length(memo().Line(i))));
  }
  // All lines of the bulk read are compared, but the loop stops at the first difference so that
  // one shift does not report thousands of failures.
  for (int i = 0; i < 100000; ++i) {
    if (lines[static_cast<std::size_t>(i)] != expected[static_cast<std::size_t>(i)]) {
      ADD_FAILURE() << "line " << i;
      break;
    }
  }
  EXPECT_FALSE(memo().IsBlank());

  // Line positions stay right after changes in the middle and at the end.
  memo().SetLine(50000, "\xD6\xD0\xCE\xC4\r\nnew");
  expected[50000] = "\xD6\xD0\xCE\xC4";
  expected.insert(expected.begin() + 50001, "new");
  // A position past the end is brought back to the end, which lies after the final break. Typing
  // there fills the line that was not counted before, so the count becomes 100000 + 1 + 1 =
  // 100002.
  memo().SetSelStart(static_cast<int>(text.size()) + 20);
  memo().TypeText("\xD6\xD0");
  expected.push_back("\xD6\xD0");
  ASSERT_EQ(memo().LineCount(), 100002);
  int start = 0;
  for (int i = 0; i < 100002; ++i) {
    // Checks are dense around the edit at 50000 and at the end, where a wrong offset would first
    // show, and sparse elsewhere.
    if (i % 1000 == 0 || (i >= 49990 && i <= 50010) || i >= 100000) {
      ASSERT_EQ(memo().LineIndex(i), start) << "line " << i;
      ASSERT_EQ(memo().LineFromChar(start), i) << "line " << i;
    }
    start += static_cast<int>(expected[static_cast<std::size_t>(i)].size()) + 2;
  }
  EXPECT_EQ(memo().Line(100001), "\xD6\xD0");
  // The loop added 2 for a break after the last line too, which has none, so the end of the text
  // is start - 2.
  EXPECT_EQ(memo().SelStart(), start - 2);
  EXPECT_EQ(memo().CaretLine(), 100001);
  EXPECT_EQ(memo().CaretColumn(), 2);
}

// ---- read-only --------------------------------------------------------------

TEST_F(TMemoTest, ReadOnlyRefusesTypingButNotTheProgram) {
  Load("abc");
  memo().SetSelStart(3);
  memo().SetReadOnly(true);
  EXPECT_TRUE(memo().ReadOnly());
  // TypeText counts as the user's typing and is refused like the key events; a refused key must
  // not raise OnChange either.
  memo().TypeText("x");
  Key(Qt::Key_Y, "y");
  Key(Qt::Key_Backspace, "");
  EXPECT_EQ(memo().Text(), "abc");
  EXPECT_EQ(changes_, 0);

  memo().SetText("new");
  memo().SetLine(0, "line");
  memo().SetSelStart(4);
  memo().ReplaceSel("!", true);
  EXPECT_EQ(memo().Text(), "line!");
  // One change each for SetText, SetLine and ReplaceSel; moving the caret adds none.
  EXPECT_EQ(changes_, 3);
  EXPECT_TRUE(memo().CanUndo());
  EXPECT_TRUE(memo().ReadOnly());
  memo().TypeText("x");
  EXPECT_EQ(memo().Text(), "line!");

  memo().SetReadOnly(false);
  memo().TypeText("x");
  EXPECT_EQ(memo().Text(), "line!x");
}

// ---- the change event -------------------------------------------------------

TEST_F(TMemoTest, EachCommandAndKeystrokeIsOneChange) {
  struct Step {
    const char* name;
    std::function<void(TMemoTest&)> act;
    int changes;
    std::string after;
  };
  // The steps are a chain: each starts from the text and the caret the one before it left, so
  // their order matters. Typing counts one change per character, not per byte. The literals are
  // split before \"2\" because a hex escape would otherwise swallow that digit.
  const std::vector<Step> steps = {
      {"SetLine", [](TMemoTest& t) { t.memo().SetLine(1, "line"); }, 1, "ab\r\nline\r\nef"},
      {"ReplaceSel over a selection",
       [](TMemoTest& t) { t.memo().SetSelStart(0); t.memo().SetSelLength(2); t.memo().ReplaceSel("xy", true); }, 1,
       "xy\r\nline\r\nef"},
      {"typed characters", [](TMemoTest& t) { t.memo().TypeText("1\xD6\xD0" "2"); }, 3, "xy1\xD6\xD0" "2\r\nline\r\nef"},
      {"typed Enter", [](TMemoTest& t) { t.memo().TypeText("\n"); }, 1, "xy1\xD6\xD0" "2\r\n\r\nline\r\nef"},
      {"key presses", [](TMemoTest& t) { t.Key(Qt::Key_A, "a"); t.Key(Qt::Key_B, "b"); }, 2,
       "xy1\xD6\xD0" "2\r\nab\r\nline\r\nef"},
      {"a key over a selection",
       [](TMemoTest& t) { t.memo().SetSelStart(0); t.memo().SetSelLength(3); t.Key(Qt::Key_Z, "z"); }, 1,
       "z\xD6\xD0" "2\r\nab\r\nline\r\nef"},
      {"Return key", [](TMemoTest& t) { t.Key(Qt::Key_Return, "\r"); }, 1, "z\r\n\xD6\xD0" "2\r\nab\r\nline\r\nef"},
      {"Backspace key", [](TMemoTest& t) { t.Key(Qt::Key_Backspace, ""); }, 1, "z\xD6\xD0" "2\r\nab\r\nline\r\nef"},
      {"undo key", [](TMemoTest& t) { t.Key(Qt::Key_Z, "", Qt::ControlModifier); }, 1,
       "z\r\n\xD6\xD0" "2\r\nab\r\nline\r\nef"},
  };
  Load("ab\r\ncd\r\nef");
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Cleared for each step, so the count belongs to that step alone.
    changes_ = 0;
    s.act(*this);
    EXPECT_EQ(memo().Text(), s.after);
    EXPECT_EQ(changes_, s.changes);
  }
  QCoreApplication::processEvents();
  // The count is still the 1 of the last step, the undo, after the queued events have run.
  EXPECT_EQ(changes_, 1);  // nothing reported late
}

TEST_F(TMemoTest, ChangeHandlerSeesTheNewText) {
  Load("abc");
  std::vector<std::string> seen;
  // This takes the place of the fixture's counting handler. Reading the text inside the handler
  // shows that the change is already complete when it runs, and the list shows that SelectAll and
  // SetSelStart raise nothing.
  memo().OnChange = [&] { seen.push_back(memo().Text()); };
  memo().SelectAll();
  memo().ReplaceSel("xyz", true);
  memo().SetSelStart(3);
  Key(Qt::Key_Exclam, "!");
  EXPECT_EQ(seen, (std::vector<std::string>{"xyz", "xyz!"}));
}

// ---- the user's paste and typing --------------------------------------------

TEST_F(TMemoTest, PastedTextIsNormalisedToWhatTheCodePageHolds) {
  struct Case {
    const char* name;
    QString clipboard;
    std::string want;
  };
  // A lone LF becomes CR LF, while a lone CR stays inside its line. The character outside GBK is
  // two UTF-16 units but yields a single question mark.
  const std::vector<Case> cases = {
      {"lone breaks", QString::fromUtf8("a\nb\rc"), "a\r\nb\rc"},  // a lone CR is a character
      {"Chinese", QString::fromUtf8("中\r\n文"), "\xD6\xD0\r\n\xCE\xC4"},
      {"outside GBK", QString::fromUtf8("x\xF0\x9F\x98\x80y"), "x?y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load("");
    QApplication::clipboard()->setText(c.clipboard);
    Key(Qt::Key_V, "", Qt::ControlModifier);  // the user's paste
    EXPECT_EQ(memo().Text(), c.want);
    EXPECT_EQ(changes_, 1);
    // Both readers must split the text alike; a lone CR taken as a break by just one of them would
    // make the sizes differ.
    EXPECT_EQ(memo().LineWidths().size(), memo().Lines().size());
    // The caret stands after the paste, counted in code page bytes: 6 for the Chinese case, though
    // the view holds fewer characters.
    EXPECT_EQ(memo().SelStart(), static_cast<int>(c.want.size()));
    memo().SelectAll();
    EXPECT_EQ(memo().SelLength(), static_cast<int>(c.want.size()));
  }
}

TEST_F(TMemoTest, CopyWithoutSelectionLeavesTheClipboard) {
  Load("first line\r\nsecond");
  QApplication::clipboard()->setText("kept");
  memo().SetSelStart(3);
  memo().CopyToClipboard();
  memo().CutToClipboard();
  EXPECT_EQ(QApplication::clipboard()->text(), QString("kept"));
  EXPECT_EQ(memo().Text(), "first line\r\nsecond");
  // The key takes its own way through the editor, so it is tested beside the method call.
  Key(Qt::Key_C, "", Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString("kept"));
}

TEST_F(TMemoTest, NoLineCommandsAndTabMovesTheFocus) {
  Load("one\r\ntwo");
  QApplication::clipboard()->setText("kept");
  memo().SetSelStart(1);
  Key(Qt::Key_L, "", Qt::ControlModifier);                        // line cut
  Key(Qt::Key_T, "", Qt::ControlModifier | Qt::ShiftModifier);    // line copy
  Key(Qt::Key_D, "", Qt::ControlModifier);                        // duplicate
  Key(Qt::Key_U, "", Qt::ControlModifier | Qt::ShiftModifier);    // upper case
  EXPECT_EQ(memo().Text(), "one\r\ntwo");
  EXPECT_EQ(QApplication::clipboard()->text(), QString("kept"));
  EXPECT_EQ(changes_, 0);

  // Tab leaves the memo for the next control instead of typing.
  TEdit next(&form_, "next");
  form_.SetTabOrder({&memo(), &next});
  form_.Show();
  Application->ProcessAllMessages();
  // A widget gets the keyboard focus only in the active window, so the form is shown, its events
  // are run and it is made active before SetFocus.
  QApplication::setActiveWindow(form_.Handle()->widget);
  memo().SetFocus();
  // The key carries its tab character, so a memo that typed it would change the text.
  Key(Qt::Key_Tab, "\t");
  EXPECT_EQ(memo().Text(), "one\r\ntwo");
  EXPECT_TRUE(next.Focused());
}

TEST_F(TMemoTest, EscapedBytesSurviveTheClipboard) {
  Load("a\x81\r\n\x81\x7F");
  memo().SelectAll();
  memo().CopyToClipboard();
  // Emptied after the copy, so that the bytes compared below can have come only from the
  // clipboard.
  memo().SetText("");
  memo().PasteFromClipboard();
  EXPECT_EQ(memo().Text(), "a\x81\r\n\x81\x7F");
}

// ---- the mouse --------------------------------------------------------------

TEST_F(TMemoTest, MousePressesReachOnMouseDown) {
  form_.Show();
  // The form is shown and its events are run first, so that the pixel positions below meet a memo
  // that is laid out.
  Application->ProcessAllMessages();
  Load("abc\r\ndef\r\nghi");
  memo().SetSelStart(1);
  // Five bytes from position 1 reach over the break: b, c, CR, LF, d.
  memo().SetSelLength(5);
  struct Press {
    TMouseButton button;
    TShiftState shift;
    int x, y;
  };
  std::vector<Press> presses;
  memo().OnMouseDown = [&](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
    EXPECT_EQ(sender, &memo());
    presses.push_back({button, shift, x, y});
  };
  int doubleClicks = 0;
  memo().OnDblClick = [&](TObject* sender) {
    EXPECT_EQ(sender, &memo());
    ++doubleClicks;
  };

  // The right press: the handler runs on the press; the selection stays.
  Mouse(QEvent::MouseButtonPress, Qt::RightButton, QPoint(40, 5));
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0].button, TMouseButton::mbRight);
  EXPECT_NE(presses[0].shift & kShiftRight, 0u);
  EXPECT_EQ(presses[0].x, 40);
  EXPECT_EQ(presses[0].y, 5);
  Mouse(QEvent::MouseButtonRelease, Qt::RightButton, QPoint(40, 5));
  // The release must not call OnMouseDown again.
  EXPECT_EQ(presses.size(), 1u);
  EXPECT_EQ(memo().SelStart(), 1);
  EXPECT_EQ(memo().SelLength(), 5);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);  // no menu of the memo's own

  // The left press: the handler, then the caret goes there.
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(2, 2));
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(2, 2));
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_EQ(presses[1].button, TMouseButton::mbLeft);
  EXPECT_EQ(memo().SelLength(), 0);
  EXPECT_EQ(memo().CaretLine(), 0);

  // A double click: the word selection, then OnDblClick, which may select otherwise.
  memo().OnDblClick = [&](TObject*) {
    ++doubleClicks;
    memo().SetSelStart(0);
    memo().SetSelLength(3);
  };
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(2, 2));
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(2, 2));
  // Qt sends a double click as press, release, double click, release, and the test sends the same
  // four. The whole sequence must count as one double click.
  Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(2, 2));
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(2, 2));
  EXPECT_EQ(doubleClicks, 1);
  EXPECT_EQ(memo().SelText(), "abc");
}

TEST_F(TMemoTest, AFailingMouseHandlerIsReportedAndGoesNoFurther) {
  form_.Show();
  Load("abc");
  memo().OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) { throw std::runtime_error("boom"); };
  Mouse(QEvent::MouseButtonPress, Qt::RightButton, QPoint(5, 5));  // must not escape the event
  Mouse(QEvent::MouseButtonRelease, Qt::RightButton, QPoint(5, 5));
  // The exception ends as one error report with its message, recorded by the seam. Comparing the
  // whole list also rules out a second report from the release.
  EXPECT_EQ(seam_->errorReports, (std::vector<std::string>{"boom"}));
  EXPECT_EQ(memo().Text(), "abc");
}

// ---- looks ------------------------------------------------------------------

TEST_F(TMemoTest, PlainEditWithBothScrollBarsAndTheControlsFont) {
  form_.Show();
  Application->ProcessAllMessages();
  Load("short");
  // The short text needs no scrolling, so the bars show because they are permanent. isVisible is
  // true only within a shown window, hence the Show above.
  EXPECT_TRUE(editor()->verticalScrollBar()->isVisible());
  EXPECT_TRUE(editor()->horizontalScrollBar()->isVisible());
  // No wrapping: a long line scrolls sideways.
  Load(std::string(2000, 'x'));
  Application->ProcessAllMessages();
  // The maximum is roughly the text's width less the visible width, so a memo that wrapped 2000
  // characters would have next to nothing to scroll.
  EXPECT_GT(editor()->horizontalScrollBar()->maximum(), 1000);

  // 黑体 at 13 pixels, drawn by its stand-in at the size that gives its advances.
  EXPECT_NEAR(editor()->font().pixelSize(), SubstitutePixelSize(*FindFontSubstitute("黑体"), 13), 0.5);
  // The family is one that is there: "黑体" or its CJK fallback.
  bool installed = false;
  for (const QString& family : editor()->font().families()) installed = installed || QFontDatabase::hasFamily(family);
  EXPECT_TRUE(installed) << editor()->font().families().join(",").toStdString();
  TFont big;
  big.Height = 20;
  big.Style = fsBold;
  big.Color = RGB(0, 0, 255);
  memo().SetFont(big);
  EXPECT_EQ(editor()->font().pixelSize(), 20);
  EXPECT_TRUE(editor()->font().bold());
  // The colour is not part of a QFont; it reaches the view through the palette.
  EXPECT_EQ(editor()->palette().color(QPalette::Text), QColor(0, 0, 255));
  EXPECT_EQ(memo().Font(), big);
}

}  // namespace
}  // namespace tessaline
