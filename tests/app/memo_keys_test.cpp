// The document memo's keys on the real window, pressed as the keyboard
// presses them (TMemo::PressKey: the platform's own key events, through the
// window's own handling of keys): Enter, the clipboard keys, the read-only
// and held document, and the context menu from the menu key and Shift+F10.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "platform/dialogs.h"
#include "platform/menus.h"
#include "platform/timer.h"

namespace tessaline::testing {
namespace {

class MemoKeysTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ShowForm();
    form->mFile->SetFocus();
    Application->ProcessAllMessages();
  }
  TMemo& Memo() { return *form->mFile; }
  void Start(const std::string& text, std::size_t anchor, std::size_t caret) {
    SetMemoText(text);
    Memo().SetSelection(anchor, caret);
  }
};

TEST_F(MemoKeysTest, EditingKeysInTheWindow) {
  struct Case {
    const char* name;
    MemoKey key;
    MemoModifiers mods;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"Enter", MemoKey::kEnter, 0, "a\r\nd"},
      {"Shift+Enter", MemoKey::kEnter, kMemoShift, "a\r\nd"},
      {"a letter", MemoKey::kQ, 0, "aqd"},
      {"Backspace", MemoKey::kBackspace, 0, "ad"},
      {"Ctrl+V", MemoKey::kV, kMemoCtrl, "apasted" "d"},
      {"Shift+Insert", MemoKey::kInsert, kMemoShift, "apasted" "d"},
      {"Ctrl+X", MemoKey::kX, kMemoCtrl, "ad"},
      {"Shift+Delete", MemoKey::kDelete, kMemoShift, "ad"},
      {"Escape leaves it", MemoKey::kEscape, 0, "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipboardSetText("pasted");
    Start("abcd", 1, 3);
    Memo().PressKey(c.key, c.mods);
    EXPECT_EQ(Memo().Text(), c.want);
  }
  // The typing and the break are one undo step each; Ctrl+Z takes them back.
  Start("ab", 1, 1);
  Memo().PressKey(MemoKey::kEnter);
  Memo().PressKey(MemoKey::kX);
  Memo().PressKey(MemoKey::kZ, kMemoCtrl);
  EXPECT_EQ(Memo().Text(), "a\r\nb");
  Memo().PressKey(MemoKey::kZ, kMemoCtrl);
  EXPECT_EQ(Memo().Text(), "ab");
}

// While a command holds the document the memo is read-only: no key the user
// presses changes it, moving and copying still work; afterwards it is
// editable again.
TEST_F(MemoKeysTest, AHeldDocumentTakesNoEditFromTheKeyboard) {
  struct Edit {
    const char* name;
    MemoKey key;
    MemoModifiers mods;
  };
  const std::vector<Edit> edits = {
      {"Enter", MemoKey::kEnter, 0},           {"typing", MemoKey::kQ, 0},
      {"Backspace", MemoKey::kBackspace, 0},   {"Delete", MemoKey::kDelete, 0},
      {"Ctrl+X", MemoKey::kX, kMemoCtrl},      {"Shift+Delete", MemoKey::kDelete, kMemoShift},
      {"Ctrl+V", MemoKey::kV, kMemoCtrl},      {"Shift+Insert", MemoKey::kInsert, kMemoShift},
      {"Ctrl+Z", MemoKey::kZ, kMemoCtrl},      {"Alt+Backspace", MemoKey::kBackspace, kMemoAlt},
  };
  SetMemoText("earlier");
  Memo().SelectAll();
  Memo().ReplaceSel("abcd", true);  // something to undo
  ClipboardSetText("pasted");
  {
    TForm1::DocumentHold hold(*form);
    for (const Edit& e : edits) {
      SCOPED_TRACE(e.name);
      Memo().SetSelection(1, 3);
      Memo().PressKey(e.key, e.mods);
      EXPECT_EQ(Memo().Text(), "abcd");
      EXPECT_EQ(ClipboardText(), "pasted");
    }
    Memo().SetSelection(0, 0);
    Memo().PressKey(MemoKey::kEnd, kMemoShift);
    Memo().PressKey(MemoKey::kC, kMemoCtrl);
    EXPECT_EQ(ClipboardText(), "abcd");
  }
  Memo().SetSelection(4, 4);
  Memo().PressKey(MemoKey::kEnter);
  EXPECT_EQ(Memo().Text(), "abcd\r\n");
}

// The menu key and Shift+F10 open PopupMenu1 below the caret; the mouse
// pointer plays no part.
TEST_F(MemoKeysTest, TheMenuKeyAndShiftF10OpenTheContextMenuAtTheCaret) {
  SetMemoText("first line\r\nsecond line\r\nthird line");
  TPopupMenu& menu = *form->PopupMenu1;
  // Looks at the menu once it is open and closes it: from inside the menu's
  // own loop where the platform's menu runs one, else from the window's.
  const auto openedBy = [&](MemoKey key, MemoModifiers mods, int waitMs = 3000) {
    bool open = false;
    TTimer look;
    look.SetInterval(20);
    look.OnTimer = [&](TObject*) {
      if (!menu.IsOpen()) return;
      open = true;
      menu.CloseMenu();
      look.SetEnabled(false);
    };
    look.SetEnabled(true);
    Memo().PressKey(key, mods);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!open && std::chrono::steady_clock::now() < deadline) {
      Application->ProcessAllMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    look.SetEnabled(false);
    Application->ProcessAllMessages();
    return open;
  };
  struct Case {
    const char* name;
    MemoKey key;
    MemoModifiers mods;
  };
  for (const Case& c : {Case{"the menu key", MemoKey::kMenu, 0}, Case{"Shift+F10", MemoKey::kF10, kMemoShift}}) {
    SCOPED_TRACE(c.name);
    TPoint previous{};
    for (const std::size_t caret : {std::size_t{3}, std::size_t{27}}) {
      Memo().SetSelection(caret, caret);
      ASSERT_TRUE(openedBy(c.key, c.mods));
      const TPoint at = menu.LastPopupPoint();
      EXPECT_EQ(at, Memo().ContextMenuPoint());
      const TRect memo = Memo().ScreenRect();
      EXPECT_TRUE(at.x >= memo.left && at.x < memo.right && at.y >= memo.top && at.y < memo.bottom)
          << at.x << "," << at.y;
      if (caret == 27) {
        EXPECT_GT(at.y, previous.y) << "the caret two lines down";
      }
      previous = at;
      EXPECT_EQ(Memo().Caret(), caret);
      EXPECT_FALSE(menu.IsOpen());
    }
  }
  // (F10 alone is the window's: on Windows it enters the system menu.)
  EXPECT_FALSE(openedBy(MemoKey::kEscape, 0, 200));
  EXPECT_EQ(Memo().Text(), "first line\r\nsecond line\r\nthird line");
}

}  // namespace
}  // namespace tessaline::testing
