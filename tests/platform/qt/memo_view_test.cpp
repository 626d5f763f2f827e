// MemoView, driven by real Qt events on a shown form: the keys, the mouse,
// the clipboards, read-only, the input method, what enters when the code page
// cannot hold it, control characters, the caret in view, hit-testing far
// along a long line, and what an edit repaints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFontMetrics>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "platform/application.h"
#include "platform/controls.h"
#include "platform/memo_control.h"
#include "platform/qt/memo_view.h"
#include "platform/paint_probe.h"
#include "platform/qt/qt_internal.h"
#include "platform_test_util.h"
#include "support/recording_seam.h"

namespace tessaline {
namespace {

class MemoViewTest : public ::testing::Test {
 public:
  void SetUp() override {
    savedCodePage_ = SystemCodePage();
    SetSystemCodePage(kCodePageGbk);
    MakeMemo();
  }
  void TearDown() override {
    memo_.reset();
    form_.reset();
    SetSystemCodePage(savedCodePage_);
  }
  void MakeMemo() {
    memo_.reset();
    form_ = std::make_unique<TForm>();
    form_->SetClientSize(400, 300);
    memo_ = std::make_unique<TMemo>(form_.get(), "mFile");
    memo_->SetBounds(0, 0, 311, 260);
    memo_->OnChange = [this] { ++changes_; };
    form_->Show();
    Application->ProcessAllMessages();
    QApplication::setActiveWindow(form_->Handle()->widget);
    memo_->SetFocus();
  }

  TMemo& memo() { return *memo_; }
  MemoView& view() { return *memo_->View(); }
  QWidget* viewport() { return view().viewport(); }
  void Load(const std::string& text) {
    memo_->SetText(text);
    Application->ProcessAllMessages();
    changes_ = 0;
  }
  void Key(int key, const QString& text = QString(), Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(&view(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(&view(), &release);
  }
  void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             Qt::MouseButtons held = Qt::NoButton) {
    Qt::MouseButtons buttons = held;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) buttons |= button;
    QMouseEvent event(type, QPointF(at), viewport()->mapToGlobal(QPointF(at)), button, buttons, modifiers);
    QCoreApplication::sendEvent(viewport(), &event);
  }
  void Click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, at, modifiers);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, at, modifiers);
  }
  // The viewport point at the middle of the cell of byte position pos.
  QPoint PointOf(std::size_t pos) {
    const QRect r = view().CharacterRect(pos).translated(-viewport()->geometry().topLeft());
    return QPoint(r.left() + std::max(0, r.width() / 2 - 1), r.center().y());
  }
  void Commit(const QString& commit, const QString& preedit = QString()) {
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit);
    QCoreApplication::sendEvent(&view(), &event);
  }
  std::size_t Anchor() { return memo().Anchor(); }
  std::size_t Caret() { return memo().Caret(); }
  QImage Shot() { return viewport()->grab().toImage(); }

  testing::ScopedSeam seam_;
  std::unique_ptr<TForm> form_;
  std::unique_ptr<TMemo> memo_;
  int changes_ = 0;

 private:
  int savedCodePage_ = kCodePageGbk;
};

// ---- keys ---------------------------------------------------------------------------

TEST_F(MemoViewTest, CaretKeysMoveAndShiftSelects) {
  // Row 0: "ab cd" then 中文 (GBK pairs), row 1: "x", row 2: "long line here".
  const std::string text = "ab cd\xD6\xD0\xCE\xC4\r\nx\r\nlong line here";
  struct Case {
    const char* name;
    std::size_t anchor, caret;  // before
    int key;
    Qt::KeyboardModifiers mods;
    std::size_t wantAnchor, wantCaret;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
  const std::vector<Case> cases = {
      {"Right over a GBK pair", 5, 5, Qt::Key_Right, none, 7, 7},
      {"Left over a GBK pair", 9, 9, Qt::Key_Left, none, 7, 7},
      {"Left over the line break", 11, 11, Qt::Key_Left, none, 9, 9},
      {"Right at the end stays", 28, 28, Qt::Key_Right, none, 28, 28},
      {"Shift+Right selects", 1, 1, Qt::Key_Right, shift, 1, 2},
      {"Left collapses a selection to its start", 1, 4, Qt::Key_Left, none, 1, 1},
      {"Right collapses a selection to its end", 4, 1, Qt::Key_Right, none, 4, 4},
      {"Home", 4, 4, Qt::Key_Home, none, 0, 0},
      {"End stops before the break", 1, 1, Qt::Key_End, none, 9, 9},
      {"Shift+End", 1, 1, Qt::Key_End, shift, 1, 9},
      {"Ctrl+Home", 20, 20, Qt::Key_Home, ctrl, 0, 0},
      {"Ctrl+End", 2, 2, Qt::Key_End, ctrl, 28, 28},
      {"Ctrl+Shift+End", 2, 2, Qt::Key_End, ctrl | shift, 2, 28},
      {"Ctrl+Right: next word", 0, 0, Qt::Key_Right, ctrl, 3, 3},
      {"Ctrl+Left: word start", 4, 4, Qt::Key_Left, ctrl, 3, 3},
      {"Down to a short line ends it", 4, 4, Qt::Key_Down, none, 12, 12},
      {"Up from a short line", 12, 12, Qt::Key_Up, none, 1, 1},
      {"Shift+Down", 0, 0, Qt::Key_Down, shift, 0, 11},
      {"Up on the first row stays", 2, 2, Qt::Key_Up, none, 2, 2},
      {"Page Down reaches the last row", 0, 0, Qt::Key_PageDown, none, 14, 14},
      {"Shift+Page Up reaches the first row", 14, 14, Qt::Key_PageUp, shift, 14, 0},
  };
  Load(text);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memo().SetSelection(c.anchor, c.caret);
    Key(c.key, QString(), c.mods);
    EXPECT_EQ(Anchor(), c.wantAnchor);
    EXPECT_EQ(Caret(), c.wantCaret);
    EXPECT_EQ(memo().Text(), text);
  }
  EXPECT_EQ(changes_, 0);
}

TEST_F(MemoViewTest, UpAndDownKeepTheColumn) {
  Load("abcdefgh\r\nab\r\nabcdefgh");
  memo().SetSelection(6, 6);
  Key(Qt::Key_Down);
  EXPECT_EQ(Caret(), 12u);  // the end of the short line
  Key(Qt::Key_Down);
  EXPECT_EQ(Caret(), 20u);  // back to column 6
}

TEST_F(MemoViewTest, EditingKeys) {
  struct Case {
    const char* name;
    std::string before;
    std::size_t anchor, caret;
    std::function<void(MemoViewTest&)> act;
    std::string after;
    std::size_t caretAfter;
  };
  const std::vector<Case> cases = {
      {"typing replaces the selection", "abcd", 1, 3, [](MemoViewTest& t) { t.Key(Qt::Key_X, "x"); }, "axd", 2},
      {"Enter is CR LF", "ab", 1, 1, [](MemoViewTest& t) { t.Key(Qt::Key_Return, "\r"); }, "a\r\nb", 3},
      {"Backspace joins lines", "a\r\nb", 3, 3, [](MemoViewTest& t) { t.Key(Qt::Key_Backspace); }, "ab", 1},
      {"Backspace takes a whole GBK pair", "a\xD6\xD0", 3, 3, [](MemoViewTest& t) { t.Key(Qt::Key_Backspace); },
       "a", 1},
      {"Delete takes the line break", "a\r\nb", 1, 1, [](MemoViewTest& t) { t.Key(Qt::Key_Delete); }, "ab", 1},
      {"Delete takes the selection", "abcd", 3, 1, [](MemoViewTest& t) { t.Key(Qt::Key_Delete); }, "ad", 1},
      {"Ctrl+letters type nothing", "ab", 1, 1,
       [](MemoViewTest& t) {
         t.Key(Qt::Key_L, "\x0C", Qt::ControlModifier);
         t.Key(Qt::Key_D, "\x04", Qt::ControlModifier);
         t.Key(Qt::Key_Escape, "\x1B");
       },
       "ab", 1},
      {"Ctrl+Z undoes the typing", "ab", 2, 2,
       [](MemoViewTest& t) {
         t.Key(Qt::Key_X, "x");
         t.Key(Qt::Key_Backspace);
         t.Key(Qt::Key_Z, "", Qt::ControlModifier);
       },
       "abx", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.before);
    memo().SetSelection(c.anchor, c.caret);
    c.act(*this);
    EXPECT_EQ(memo().Text(), c.after);
    EXPECT_EQ(Caret(), c.caretAfter);
  }
}

TEST_F(MemoViewTest, ClipboardKeys) {
  Load("one two");
  memo().SetSelection(0, 3);
  Key(Qt::Key_C, "", Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString("one"));
  memo().SetSelection(4, 7);
  Key(Qt::Key_X, "", Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString("two"));
  EXPECT_EQ(memo().Text(), "one ");
  memo().SetSelection(0, 0);
  Key(Qt::Key_V, "", Qt::ControlModifier);
  EXPECT_EQ(memo().Text(), "twoone ");
  Key(Qt::Key_A, "", Qt::ControlModifier);
  EXPECT_EQ(memo().SelLength(), 7);
  Key(Qt::Key_Z, "", Qt::ControlModifier);
  EXPECT_EQ(memo().Text(), "one ");
  EXPECT_EQ(changes_, 3);
}

// The keys as Qt delivers them reach the editing commands: the same table as
// the Windows view's own test, in Qt's events.
TEST_F(MemoViewTest, NativeKeysReachTheEditingCommands) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    std::string wantText;
    std::size_t wantCaret;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier,
                              alt = Qt::AltModifier, keypad = Qt::KeypadModifier;
  // From "one two" with "two" selected and "clip" on the clipboard, after
  // "one two" was typed over "x" (so Undo has a step).
  const std::vector<Case> cases = {
      {"Enter", Qt::Key_Return, none, "\r", "one \r\n", 6},
      {"keypad Enter", Qt::Key_Enter, keypad, "\r", "one \r\n", 6},
      {"Shift+Enter", Qt::Key_Return, shift, "\r", "one \r\n", 6},
      {"Ctrl+Enter does nothing", Qt::Key_Return, ctrl, "\n", "one two", 7},
      {"Left collapses to the start", Qt::Key_Left, none, "", "one two", 4},
      {"keypad Left likewise", Qt::Key_Left, keypad, "", "one two", 4},
      {"Ctrl+V", Qt::Key_V, ctrl, "\x16", "one clip", 8},
      {"Shift+Insert", Qt::Key_Insert, shift, "", "one clip", 8},
      {"Ctrl+X", Qt::Key_X, ctrl, "\x18", "one ", 4},
      {"Shift+Delete", Qt::Key_Delete, shift, "", "one ", 4},
      {"Ctrl+Z", Qt::Key_Z, ctrl, "\x1A", "x", 1},
      {"Alt+Backspace", Qt::Key_Backspace, alt, "", "x", 1},
      {"Backspace", Qt::Key_Backspace, none, "\b", "one ", 4},
      {"Delete", Qt::Key_Delete, none, "\x7F", "one ", 4},
      {"a letter types", Qt::Key_Q, none, "q", "one q", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load("x");
    memo().SelectAll();
    memo().UserInsert("one two");
    memo().SetSelection(4, 7);
    QApplication::clipboard()->setText("clip");
    Key(c.key, c.text, c.mods);
    EXPECT_EQ(memo().Text(), c.wantText);
    EXPECT_EQ(Caret(), c.wantCaret);
  }
}

TEST_F(MemoViewTest, TheMenuKeyAndShiftF10AskForTheContextMenuAtTheCaret) {
  Load("first\r\nsecond\r\nthird line");
  std::vector<TPoint> asked;
  memo().OnContextPopup = [&](TObject* sender, TPoint at) {
    EXPECT_EQ(sender, &memo());
    asked.push_back(at);
  };
  const QRect area(viewport()->mapToGlobal(QPoint(0, 0)), viewport()->size());
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"the menu key", Qt::Key_Menu, Qt::NoModifier, true},
      {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, true},
      {"F10 alone", Qt::Key_F10, Qt::NoModifier, false},
      {"Ctrl+F10", Qt::Key_F10, Qt::ControlModifier, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t caret : {std::size_t{2}, std::size_t{19}}) {
      asked.clear();
      memo().SetSelection(caret, caret);
      Key(c.key, QString(), c.mods);
      ASSERT_EQ(asked.size(), c.opens ? 1u : 0u);
      EXPECT_EQ(Caret(), caret);  // the caret and the text stay
      EXPECT_EQ(memo().Text(), "first\r\nsecond\r\nthird line");
      if (!c.opens) continue;
      // Below the caret's left edge, inside the text area.
      const QRect at = view().CaretRect();
      const QPoint want = view().mapToGlobal(QPoint(at.left(), at.bottom() + 1));
      EXPECT_EQ(asked[0], (TPoint{want.x(), want.y()}));
      EXPECT_EQ(asked[0], memo().ContextMenuPoint());
      EXPECT_TRUE(area.contains(QPoint(asked[0].x, asked[0].y)));
    }
  }
  // The caret scrolled out of view: the menu stays by the memo.
  std::string text;
  for (int i = 0; i < 200; ++i) text += "row\r\n";
  Load(text);
  memo().SetSelection(0, 0);
  view().verticalScrollBar()->setValue(100);
  Application->ProcessAllMessages();
  asked.clear();
  Key(Qt::Key_Menu);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(area.contains(QPoint(asked[0].x, asked[0].y)));
}

TEST_F(MemoViewTest, CtrlUpAndDownScrollARowAndLeaveTheCaret) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "row " + std::to_string(i) + "\r\n";
  Load(text);
  memo().SetSelection(5, 5);
  QScrollBar* bar = view().verticalScrollBar();
  bar->setValue(10);
  Key(Qt::Key_Down, QString(), Qt::ControlModifier);
  Key(Qt::Key_Down, QString(), Qt::ControlModifier);
  EXPECT_EQ(bar->value(), 12);
  Key(Qt::Key_Up, QString(), Qt::ControlModifier);
  EXPECT_EQ(bar->value(), 11);
  EXPECT_EQ(Caret(), 5u);
  bar->setValue(0);
  Key(Qt::Key_Up, QString(), Qt::ControlModifier);
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(MemoViewTest, TabMovesTheFocusOnAndTypesNothing) {
  TEdit after(form_.get(), "Edit1");
  after.SetBounds(320, 10, 60, 21);
  form_->SetTabOrder({memo_.get(), &after});
  Load("ab");
  memo().SetFocus();
  Application->ProcessAllMessages();
  if (!memo().Focused()) GTEST_SKIP() << "the window takes no focus here";
  Key(Qt::Key_Tab, "\t");
  EXPECT_TRUE(after.Focused());
  EXPECT_EQ(memo().Text(), "ab");
  memo().SetFocus();
  Key(Qt::Key_Tab, "\t", Qt::ControlModifier);
  EXPECT_EQ(memo().Text(), "ab");
}

// ---- read-only ----------------------------------------------------------------------

TEST_F(MemoViewTest, ReadOnlyRefusesEveryUserEdit) {
  const std::vector<std::pair<const char*, std::function<void(MemoViewTest&)>>> edits = {
      {"typing", [](MemoViewTest& t) { t.Key(Qt::Key_Y, "y"); }},
      {"Enter", [](MemoViewTest& t) { t.Key(Qt::Key_Return, "\r"); }},
      {"Backspace", [](MemoViewTest& t) { t.Key(Qt::Key_Backspace); }},
      {"Delete", [](MemoViewTest& t) { t.Key(Qt::Key_Delete); }},
      {"Ctrl+X", [](MemoViewTest& t) { t.Key(Qt::Key_X, "", Qt::ControlModifier); }},
      {"Ctrl+V", [](MemoViewTest& t) { t.Key(Qt::Key_V, "", Qt::ControlModifier); }},
      {"Ctrl+Z", [](MemoViewTest& t) { t.Key(Qt::Key_Z, "", Qt::ControlModifier); }},
      {"Shift+Delete", [](MemoViewTest& t) { t.Key(Qt::Key_Delete, "", Qt::ShiftModifier); }},
      {"Shift+Insert", [](MemoViewTest& t) { t.Key(Qt::Key_Insert, "", Qt::ShiftModifier); }},
      {"Alt+Backspace", [](MemoViewTest& t) { t.Key(Qt::Key_Backspace, "", Qt::AltModifier); }},
      {"keypad Enter", [](MemoViewTest& t) { t.Key(Qt::Key_Enter, "\r", Qt::KeypadModifier); }},
      {"input method commit", [](MemoViewTest& t) { t.Commit(testing::Utf8("中")); }},
      {"input method preedit", [](MemoViewTest& t) { t.Commit(QString(), testing::Utf8("zhong")); }},
      {"middle click", [](MemoViewTest& t) {
         t.Mouse(QEvent::MouseButtonPress, Qt::MiddleButton, QPoint(2, 2));
         t.Mouse(QEvent::MouseButtonRelease, Qt::MiddleButton, QPoint(2, 2));
       }},
  };
  Load("abc");
  memo().ReplaceSel("d", true);  // something to undo
  QApplication::clipboard()->setText("pasted");
  memo().SetReadOnly(true);
  EXPECT_FALSE(view().inputMethodQuery(Qt::ImEnabled).toBool());
  changes_ = 0;
  for (const auto& [name, edit] : edits) {
    SCOPED_TRACE(name);
    memo().SetSelection(1, 2);
    edit(*this);
    EXPECT_EQ(memo().Text(), "dabc");
    EXPECT_TRUE(view().Preedit().isEmpty());
  }
  EXPECT_EQ(changes_, 0);
  // Moving and copying still work.
  memo().SetSelection(0, 0);
  Key(Qt::Key_End, "", Qt::ShiftModifier);
  Key(Qt::Key_C, "", Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString("dabc"));
  memo().SetReadOnly(false);
  EXPECT_TRUE(view().inputMethodQuery(Qt::ImEnabled).toBool());
}

// ---- the mouse ----------------------------------------------------------------------

TEST_F(MemoViewTest, ClickDragAndShiftClickSelect) {
  Load("alpha beta\r\n\xD6\xD0\xCE\xC4 gamma\r\nlast");
  Click(PointOf(2));
  EXPECT_EQ(Anchor(), 2u);
  EXPECT_EQ(Caret(), 2u);
  // A click on the right half of 中 puts the caret after it.
  const QRect zhong = view().CharacterRect(12).translated(-viewport()->geometry().topLeft());
  Click(QPoint(zhong.right() - 1, zhong.center().y()));
  EXPECT_EQ(Caret(), 14u);
  // A drag from "beta" into the second line.
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, PointOf(6));
  Mouse(QEvent::MouseMove, Qt::NoButton, PointOf(16), Qt::NoModifier, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, PointOf(16));
  EXPECT_EQ(Anchor(), 6u);
  EXPECT_EQ(Caret(), 16u);
  EXPECT_EQ(memo().SelText(), "beta\r\n\xD6\xD0\xCE\xC4");
  // Shift+click moves the caret end only.
  Click(PointOf(2), Qt::ShiftModifier);
  EXPECT_EQ(Anchor(), 6u);
  EXPECT_EQ(Caret(), 2u);
  // Below the last row: the end of the text.
  Click(QPoint(200, viewport()->height() - 2));
  EXPECT_EQ(Caret(), memo().Text().size());
}

TEST_F(MemoViewTest, DraggingOutsideScrollsAndExtends) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\r\n";
  Load(text);
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, PointOf(0));
  Mouse(QEvent::MouseMove, Qt::NoButton, QPoint(10, viewport()->height() + 40), Qt::NoModifier, Qt::LeftButton);
  ASSERT_TRUE(testing::WaitUntil([&] { return view().FirstVisibleRow() > 20; }, 5000));
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(10, viewport()->height() + 40));
  EXPECT_EQ(Anchor(), 0u);
  EXPECT_GT(memo().LineFromChar(static_cast<int>(Caret())), 20);
  const std::size_t first = view().FirstVisibleRow();
  QCoreApplication::processEvents();
  EXPECT_EQ(view().FirstVisibleRow(), first);  // released: the scrolling stops
}

TEST_F(MemoViewTest, DraggingPastTheRightEdgeOverAShortLineKeepsTheCaretInView) {
  // A drag from a long line that runs out to the right, over the short line
  // below it: the caret goes to that short line's end, and the view with it.
  Load(std::string(2000, 'w') + "\r\nshort\r\n");
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, PointOf(0));
  const QPoint right(viewport()->width() + 40, PointOf(0).y());
  Mouse(QEvent::MouseMove, Qt::NoButton, right, Qt::NoModifier, Qt::LeftButton);
  ASSERT_TRUE(testing::WaitUntil([&] { return view().horizontalScrollBar()->value() > 1000; }, 5000));
  const QPoint below(right.x(), PointOf(2002).y());
  Mouse(QEvent::MouseMove, Qt::NoButton, below, Qt::NoModifier, Qt::LeftButton);
  testing::WaitUntil([] { return false; }, 300);  // the auto-scroll runs on
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, below);
  EXPECT_EQ(Anchor(), 0u);
  EXPECT_EQ(Caret(), 2007u);
  const QRect caret = view().CaretRect();
  EXPECT_TRUE(viewport()->geometry().contains(caret))
      << "caret at " << caret.x() << ", scrolled to " << view().horizontalScrollBar()->value();
}

TEST_F(MemoViewTest, MiddleClickPastesThePrimarySelection) {
  QClipboard* clipboard = QApplication::clipboard();
  if (!clipboard->supportsSelection()) GTEST_SKIP() << "this platform has no primary selection";
  Load("copy me\r\nhere: ");
  // A drag selects "copy" and offers it as the primary selection.
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, PointOf(0));
  Mouse(QEvent::MouseMove, Qt::NoButton, PointOf(4), Qt::NoModifier, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, PointOf(4));
  EXPECT_EQ(clipboard->text(QClipboard::Selection), QString("copy"));
  const QPoint end(250, PointOf(10).y());
  Mouse(QEvent::MouseButtonPress, Qt::MiddleButton, end);
  Mouse(QEvent::MouseButtonRelease, Qt::MiddleButton, end);
  EXPECT_EQ(memo().Text(), "copy me\r\nhere: copy");
  clipboard->setText(testing::Utf8("外来 \xE2\x80\xA2"), QClipboard::Selection);
  Mouse(QEvent::MouseButtonPress, Qt::MiddleButton, end);
  Mouse(QEvent::MouseButtonRelease, Qt::MiddleButton, end);
  EXPECT_EQ(memo().Text(), "copy me\r\nhere: copy\xCD\xE2\xC0\xB4 ?");
}

// ---- the input method ---------------------------------------------------------------

TEST_F(MemoViewTest, PreeditIsShownAtTheCaretAndOnlyTheCommitEnters) {
  Load("ab\r\ncd");
  memo().SetSelection(1, 1);
  const QRect caretBefore = view().CaretRect();
  const QImage before = Shot();

  QList<QInputMethodEvent::Attribute> attributes;
  attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 5, 1, QVariant());
  QInputMethodEvent preedit(QStringLiteral("zhong"), attributes);
  QCoreApplication::sendEvent(&view(), &preedit);
  EXPECT_EQ(memo().Text(), "ab\r\ncd");
  EXPECT_EQ(view().Preedit(), QStringLiteral("zhong"));
  EXPECT_EQ(changes_, 0);
  // The preedit is drawn inline: the caret stands after it, the row changed.
  EXPECT_GT(view().CaretRect().x(), caretBefore.x() + 10);
  EXPECT_EQ(view().CaretRect().y(), caretBefore.y());
  EXPECT_EQ(view().inputMethodQuery(Qt::ImCursorRectangle).toRect(), view().CaretRect());
  EXPECT_NE(Shot(), before);

  Commit(testing::Utf8("中"));
  EXPECT_EQ(memo().Text(), "a\xD6\xD0" "b\r\ncd");
  EXPECT_TRUE(view().Preedit().isEmpty());
  EXPECT_EQ(Caret(), 3u);
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(view().CaretRect().x(), view().CharacterRect(3).x());
}

TEST_F(MemoViewTest, InputMethodQueriesDescribeTheCaretsLine) {
  Load("first\r\n\xD6\xD0\xCE\xC4xyz\r\nlast");
  memo().SetSelection(9, 12);  // 文x selected, caret after x
  EXPECT_TRUE(view().testAttribute(Qt::WA_InputMethodEnabled));
  EXPECT_TRUE(view().inputMethodQuery(Qt::ImEnabled).toBool());
  EXPECT_EQ(view().inputMethodQuery(Qt::ImSurroundingText).toString(), testing::Utf8("中文xyz"));
  EXPECT_EQ(view().inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);
  EXPECT_EQ(view().inputMethodQuery(Qt::ImAnchorPosition).toInt(), 1);
  EXPECT_EQ(view().inputMethodQuery(Qt::ImCurrentSelection).toString(), testing::Utf8("文x"));
  EXPECT_EQ(view().inputMethodQuery(Qt::ImTextBeforeCursor).toString(), testing::Utf8("中文x"));
  EXPECT_EQ(view().inputMethodQuery(Qt::ImTextAfterCursor).toString(), testing::Utf8("yz"));
  EXPECT_NE(view().inputMethodQuery(Qt::ImHints).toInt() & Qt::ImhMultiLine, 0);
  const QRect caret = view().inputMethodQuery(Qt::ImCursorRectangle).toRect();
  EXPECT_TRUE(view().rect().contains(caret));
  EXPECT_EQ(caret, view().CaretRect());

  // An input method that replaces the character before the caret (surrounding-text edit).
  memo().SetSelection(12, 12);
  QInputMethodEvent replace(QString(), {});
  replace.setCommitString(testing::Utf8("啊"), -2, 2);  // 文x becomes 啊
  QCoreApplication::sendEvent(&view(), &replace);
  EXPECT_EQ(memo().Line(1), "\xD6\xD0\xB0\xA1yz");
}

// ---- what the code page cannot hold -------------------------------------------------

TEST_F(MemoViewTest, CharactersTheCodePageCannotHoldEnterAsQuestionMarks) {
  struct Case {
    const char* name;
    QString input;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"a bullet", testing::Utf8("\xE2\x80\xA2"), "?"},
      {"an emoji (a surrogate pair) is one", testing::Utf8("\xF0\x9F\x98\x80"), "?"},
      {"mixed", testing::Utf8("中\xE2\x80\xA2\xF0\x9F\x98\x80x"), "\xD6\xD0??x"},
      {"a lone surrogate", QString(QChar(0xD800)), "?"},
  };
  const std::vector<std::pair<const char*, std::function<void(MemoViewTest&, const QString&)>>> ways = {
      {"typed", [](MemoViewTest& t, const QString& s) { t.Key(0, s); }},
      {"committed", [](MemoViewTest& t, const QString& s) { t.Commit(s); }},
      {"pasted",
       [](MemoViewTest& t, const QString& s) {
         QApplication::clipboard()->setText(s);
         t.Key(Qt::Key_V, "", Qt::ControlModifier);
       }},
  };
  for (const Case& c : cases) {
    for (const auto& [way, enter] : ways) {
      SCOPED_TRACE(std::string(c.name) + ", " + way);
      Load("");
      enter(*this, c.input);
      EXPECT_EQ(memo().Text(), c.want);
      EXPECT_EQ(changes_, 1);
    }
  }
  // What is shown is the "?" that will be saved: the same pixels as a "?"
  // put there by the program.
  Load("");
  Key(0, testing::Utf8("\xE2\x80\xA2"));
  view().setFocus();
  memo().SetSelection(1, 1);
  Application->ProcessAllMessages();
  const QImage typed = Shot();
  Load("?");
  memo().SetSelection(1, 1);
  Application->ProcessAllMessages();
  EXPECT_EQ(Shot(), typed);
}

TEST_F(MemoViewTest, Utf8CodePageTakesAnEmojiWhole) {
  SetSystemCodePage(kCodePageUtf8);
  MakeMemo();
  Load("");
  Key(0, testing::Utf8("\xE2\x80\xA2\xF0\x9F\x98\x80"));
  EXPECT_EQ(memo().Text(), "\xE2\x80\xA2\xF0\x9F\x98\x80");
  Key(Qt::Key_Backspace);
  EXPECT_EQ(memo().Text(), "\xE2\x80\xA2");
}

// ---- the document's code page, not the desktop's -----------------------------------

// A memo in a code page other than the desktop's (a UTF-8 file on a GBK
// desktop, a GBK file on a UTF-8 one, raw bytes): what is typed, committed
// or pasted enters in the memo's code page, what is copied and what the
// input method reads comes out of it, and the paint shows its characters,
// the same pixels as the desktop's own code page gives them.
TEST_F(MemoViewTest, TheMemosCodePageNotTheDesktopsDecidesWhatEntersAndShows) {
  struct Case {
    const char* name;
    int desktop;
    int memo;
    std::string zhong;  // 中 in the memo's code page
    std::string bullet; // • in it, or '?'
  };
  const std::vector<Case> cases = {
      {"utf8 memo on a gbk desktop", kCodePageGbk, kCodePageUtf8, "\xE4\xB8\xAD", "\xE2\x80\xA2"},
      {"gbk memo on a utf8 desktop", kCodePageUtf8, kCodePageGbk, "\xD6\xD0", "?"},
      {"raw bytes on a utf8 desktop: GBK's bytes", kCodePageUtf8, kCodePageRawBytes, "\xD6\xD0", "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSystemCodePage(c.desktop);
    MakeMemo();
    memo().SetCodePage(c.memo);
    Load("");
    Key(0, testing::Utf8("中"));
    Commit(testing::Utf8("\xE2\x80\xA2"));
    QApplication::clipboard()->setText(testing::Utf8("中"));
    Key(Qt::Key_V, "", Qt::ControlModifier);
    EXPECT_EQ(memo().Text(), c.zhong + c.bullet + c.zhong);
    memo().SetSelection(0, c.zhong.size());
    Key(Qt::Key_C, "", Qt::ControlModifier);
    if (c.memo != kCodePageRawBytes) {
      EXPECT_EQ(QApplication::clipboard()->text(), testing::Utf8("中"));
      EXPECT_EQ(view().inputMethodQuery(Qt::ImSurroundingText).toString(),
                testing::Utf8(c.bullet == "?" ? "中?中" : "中\xE2\x80\xA2中"));
    } else {
      // Raw bytes show every byte as itself: the two of GBK's 中.
      EXPECT_EQ(QApplication::clipboard()->text(), QString(QChar(0xF7D6)) + QChar(0xF7D0));
    }
  }
  // The paint: a UTF-8 memo on a GBK desktop shows the Chinese a GBK memo shows.
  SetSystemCodePage(kCodePageGbk);
  MakeMemo();
  Load("\xD6\xD0\xCE\xC4" "abc");
  Application->ProcessAllMessages();
  const QImage gbk = Shot();
  MakeMemo();
  memo().SetCodePage(kCodePageUtf8);
  Load("\xE4\xB8\xAD\xE6\x96\x87" "abc");
  Application->ProcessAllMessages();
  EXPECT_EQ(Shot(), gbk);
}

// ---- control characters and undecodable bytes --------------------------------------

TEST_F(MemoViewTest, ControlCharactersAndStrayBytesAreDrawnAndKept) {
  // NUL, Ctrl+Z, ESC, DEL, a lone lead byte, an undecodable pair.
  const std::string text = std::string("a\0b\x1A" "c\x1B" "d\x7F", 8) + "\x81\r\n\x81\x7Fz";
  Load(text);
  EXPECT_EQ(memo().Text(), text);
  // Each has a visible cell, wider than a letter, with ink in it.
  const QImage shot = Shot();
  for (const std::size_t pos : {1u, 3u, 5u, 7u, 8u, 11u}) {
    SCOPED_TRACE(pos);
    const QRect cell = view().CharacterRect(pos).translated(-viewport()->geometry().topLeft());
    EXPECT_GT(cell.width(), view().CharacterRect(0).width());
    int ink = 0;
    for (int x = cell.left(); x <= cell.right(); ++x) {
      for (int y = cell.top(); y <= cell.bottom(); ++y) {
        if (shot.pixelColor(x, y) != view().palette().color(QPalette::Base)) ++ink;
      }
    }
    EXPECT_GT(ink, cell.width());
  }
  // Kept byte for byte through the user's copy and paste and typing around them.
  Key(Qt::Key_A, "", Qt::ControlModifier);
  Key(Qt::Key_C, "", Qt::ControlModifier);
  Key(Qt::Key_Delete);
  Key(Qt::Key_V, "", Qt::ControlModifier);
  memo().SetSelection(2, 2);
  Key(Qt::Key_X, "x");
  Key(Qt::Key_Backspace);
  EXPECT_EQ(memo().Text(), text);
  // A click lands on the character whose cell holds the point.
  Click(PointOf(3));
  EXPECT_EQ(Caret(), 3u);
}

// Tab stops are 8 characters apart, a character being the average of the
// font's Latin letters (as the system edit control counts it): the stand-in
// fonts carry Chinese glyphs, whose own average would double every tab.
TEST_F(MemoViewTest, TabStopsAreEightLatinCharactersApart) {
  Load("abc\tdef\r\n\t\tx\r\n\xD6\xD0\tz");
  const QFontMetrics metrics(view().font());
  const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const int average = (metrics.horizontalAdvance(letters) + 26) / 52;
  ASSERT_GT(average, 0);
  const auto xOf = [&](std::size_t pos) { return view().CharacterRect(pos).x() - view().CharacterRect(0).x(); };
  EXPECT_EQ(xOf(4), 8 * average);         // 'd' after "abc\t"
  EXPECT_EQ(xOf(11), 16 * average);       // 'x' after two tabs
  EXPECT_EQ(xOf(17), 8 * average);        // 'z' after a Chinese character and a tab
}

// ---- the caret in view, long lines ---------------------------------------------------

TEST_F(MemoViewTest, CommandsKeepTheCaretInView) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "row " + std::to_string(i) + "\r\n";
  text += std::string(3000, 'w');
  Load(text);
  EXPECT_EQ(view().FirstVisibleRow(), 0u);
  // As the brackets command does: the first line and the last line rewritten.
  memo().SetLine(0, "(" + memo().Line(0));
  memo().SetLine(memo().LineCount() - 1, memo().Line(memo().LineCount() - 1) + ")");
  Application->ProcessAllMessages();
  const QRect caret = view().CaretRect();
  EXPECT_TRUE(viewport()->geometry().contains(caret)) << caret.x() << "," << caret.y();
  EXPECT_EQ(static_cast<int>(view().FirstVisibleRow()) + view().VisibleRows() - 1, memo().LineCount() - 1);
  // And back to the top with the caret.
  memo().SetSelStart(0);
  EXPECT_EQ(view().FirstVisibleRow(), 0u);
  EXPECT_EQ(view().horizontalScrollBar()->value(), 0);
}

TEST_F(MemoViewTest, CaretKeysBringTheViewBackToTheCaretEvenWhereItStays) {
  // Scrolled away with the scroll bars (or the wheel), a caret key shows the
  // caret again, also one that leaves the caret where it is (Home at a line's
  // start, Ctrl+Home at the text's start, Down on the last line).
  std::string text;
  for (int i = 0; i < 300; ++i) text += std::string(200, static_cast<char>('a' + i % 26)) + "\r\n";
  text += "last";
  Load(text);
  const auto scrollAway = [&] {
    view().verticalScrollBar()->setValue(150);
    view().horizontalScrollBar()->setValue(400);
    Application->ProcessAllMessages();
    ASSERT_FALSE(viewport()->geometry().contains(view().CaretRect()));
  };
  struct Case {
    const char* name;
    std::size_t caret;
    int key;
    Qt::KeyboardModifiers modifiers;
  };
  const std::size_t lastStart = text.size() - 4;
  for (const Case& c : {Case{"Home at a line's start", 0, Qt::Key_Home, Qt::NoModifier},
                        Case{"Ctrl+Home at the start", 0, Qt::Key_Home, Qt::ControlModifier},
                        Case{"Up on the first line", 0, Qt::Key_Up, Qt::NoModifier},
                        Case{"Down on the last line", lastStart, Qt::Key_Down, Qt::NoModifier},
                        Case{"Ctrl+End at the end", text.size(), Qt::Key_End, Qt::ControlModifier}}) {
    SCOPED_TRACE(c.name);
    memo().SetSelection(c.caret, c.caret);
    scrollAway();
    Key(c.key, QString(), c.modifiers);
    Application->ProcessAllMessages();
    EXPECT_EQ(Caret(), c.caret);
    const QRect caret = view().CaretRect();
    EXPECT_TRUE(viewport()->geometry().contains(caret)) << caret.x() << "," << caret.y();
  }
}

TEST_F(MemoViewTest, HitTestingFarAlongALongLine) {
  // A 2 MB line of varying characters (ASCII, GBK pairs, tabs), scrolled far right.
  std::string line;
  while (line.size() < 2'000'000) line += "abc\xD6\xD0 12\t\xCE\xC4xyz,";
  Load(line + "\r\nnext");
  // The scroll range follows the lines painted; on a real X server the first
  // paint comes after the server's round trip.
  ASSERT_TRUE(testing::WaitUntil([&] { return view().horizontalScrollBar()->maximum() > 1'000'000; }, 5000));
  ScrollHorizontally(memo(), 0.9);
  Application->ProcessAllMessages();
  const int offset = view().horizontalScrollBar()->value();
  ASSERT_GT(offset, 1'000'000);
  const QPoint inRow(150, view().CharacterRect(0).center().y() - viewport()->geometry().top());
  Click(inRow);
  const std::size_t pos = Caret();
  EXPECT_GT(pos, 1'500'000u);
  EXPECT_LT(pos, line.size());
  // The caret lands on the edge nearest the click: the click lies within half
  // a character of it, and the view did not move.
  EXPECT_EQ(view().horizontalScrollBar()->value(), offset);
  const QRect caret = view().CaretRect().translated(-viewport()->geometry().topLeft());
  const int before = view().CharacterRect(memo().PrevCharStart(pos)).width();
  const int after = view().CharacterRect(pos).width();
  EXPECT_LE(std::abs(caret.x() - inRow.x()), std::max(before, after) / 2 + 1);
  // The character under the click is the one a position query names.
  EXPECT_EQ(view().PositionAt(inRow + viewport()->geometry().topLeft()), pos);
  // Typing there lands there.
  Key(Qt::Key_Q, "q");
  EXPECT_EQ(memo().Line(0).substr(pos, 1), "q");
}

// ---- drops ---------------------------------------------------------------------------

TEST(MemoViewDropTest, FilesDroppedOnTheMemoAreTheFormsAndTextIsNotTaken) {
  testing::ScopedSeam seam;
  struct DropForm : TForm {
    std::vector<std::string> names;
    void WMDropFiles(TDropFiles& drop) override {
      for (int i = 0; i < drop.Count(); ++i) names.push_back(drop.Name(i));
      drop.Finish();
    }
  } form;
  form.SetClientSize(400, 300);
  form.DragAcceptFiles(true);
  TMemo memo(&form, "mFile");
  memo.SetBounds(0, 0, 311, 260);
  memo.SetText("kept");
  form.Show();
  Application->ProcessAllMessages();
  QWidget* target = memo.View()->viewport();
  const auto drop = [&](QMimeData& data) {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    event.setAccepted(false);
    QCoreApplication::sendEvent(target, &event);
  };
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/dropped.sql"))});
  drop(files);
  EXPECT_EQ(form.names, (std::vector<std::string>{"/tmp/dropped.sql"}));
  QMimeData text;
  text.setText(QStringLiteral("dragged text"));
  drop(text);
  EXPECT_EQ(memo.Text(), "kept");
  EXPECT_EQ(form.names.size(), 1u);
}

// ---- accessibility offsets ----------------------------------------------------------

TEST_F(MemoViewTest, AccessibleOffsetsCountUtf16UnitsFromTheStart) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "a\xD6\xD0\x81\x7F" + std::to_string(i) + "\r\n";
  Load(text);
  const auto check = [&](std::size_t pos) {
    const std::string t = memo().Text();
    EXPECT_EQ(view().AccessibleOffset(pos), static_cast<int>(Utf16Length(std::string_view(t).substr(0, pos))))
        << "at " << pos;
  };
  // Forwards, backwards, far back, and around edits that move the buffer's gap
  // (into the middle of a pair's neighbourhood too).
  for (const std::size_t pos : {0u, 3u, 1000u, 997u, 12u, 2000u, 1u}) check(memo().CharStartAtOrBefore(pos));
  memo().SetSelection(1001, 1001);
  memo().UserInsert("\xCE\xC4");
  for (const std::size_t pos : {1003u, 999u, 1500u, 1001u}) check(memo().CharStartAtOrBefore(pos));
  memo().SetSelection(5, 5);
  memo().UserInsert("xyz");
  for (const std::size_t pos : {std::size_t{1500}, std::size_t{6}, std::size_t{8}, text.size()}) check(memo().CharStartAtOrBefore(pos));
}

// ---- repaints -----------------------------------------------------------------------

// Records the rectangles of the viewport's paint events.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QWidget* w) { w->installEventFilter(this); }
  std::vector<QRect> rects;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(e)->rect());
    return false;
  }
};

TEST_F(MemoViewTest, TypingRepaintsOnlyItsRow) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "row " + std::to_string(i) + "\r\n";
  Load(text);
  memo().SetSelection(6, 6);  // row 1
  Application->ProcessAllMessages();
  PaintRecorder recorder(viewport());
  // On a real X server the window's first exposure can arrive late and paint
  // it whole: the key is pressed once the view has gone quiet.
  for (int attempt = 0; attempt < 20; ++attempt) {
    recorder.rects.clear();
    testing::WaitUntil([] { return false; }, 150);
    if (recorder.rects.empty()) break;
  }
  recorder.rects.clear();
  Key(Qt::Key_X, "x");
  // On a real X server the paint follows the server's round trip, not only
  // the events already queued.
  ASSERT_TRUE(testing::WaitUntil([&] { return !recorder.rects.empty(); }, 5000));
  const QRect row = view().CharacterRect(6).translated(-viewport()->geometry().topLeft());
  for (const QRect& r : recorder.rects) {
    EXPECT_GE(r.top(), row.top() - 1);
    EXPECT_LE(r.bottom(), row.bottom() + 1);
  }
}

}  // namespace
}  // namespace tessaline
