// Timers, the seam's message boxes and process end, the clipboard, the
// desktop's font dialog.
#include "platform/win32/win32_internal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/system_seam.h"
#include "platform/timer.h"
#include "support/recording_seam.h"

namespace tessaline {
namespace {

// Runs the messages until `done` or the time is up.
template <class F>
bool PumpUntil(F done, int milliseconds = 2000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done() && std::chrono::steady_clock::now() < end) {
    Application->ProcessAllMessages();
    Sleep(1);
  }
  return done();
}

TEST(TimerTest, TicksOnlyWhileEnabled) {
  TTimer timer;
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000);
  int ticks = 0;
  timer.OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, &timer);
    ++ticks;
  };
  timer.SetInterval(10);
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 2; }));
  timer.SetEnabled(false);
  const int stopped = ticks;
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(ticks, stopped);
}

TEST(SeamTest, MessageBoxesAndTheProcessEndGoThroughTheSeam) {
  testing::ScopedSeam seam;
  TForm form;
  EXPECT_EQ(MessageBox(&form, "\xB1\xA3\xB4\xE6\xB3\xC9\xB9\xA6\xA3\xA1", "\xCC\xE1\xCA\xBE", MB_OK | MB_ICONINFORMATION),
            IDOK);
  ASSERT_EQ(seam->messageBoxes.size(), 1u);
  EXPECT_EQ(seam->messageBoxes[0].owner, &form);
  EXPECT_EQ(seam->messageBoxes[0].caption, "\xCC\xE1\xCA\xBE");  // 提示
  EXPECT_EQ(seam->messageBoxes[0].flags, MB_OK | MB_ICONINFORMATION);
  // When the process cannot end itself, TaskKill ends it.
  seam->terminateResult = false;
  TerminateOwnProcess(0);
  ASSERT_EQ(seam->commands.size(), 1u);
  EXPECT_EQ(seam->commands[0],
            (std::vector<std::string>{"TaskKill", "/F", "/PID", std::to_string(GetCurrentProcessId())}));
  seam->terminateResult = true;
  TerminateOwnProcess(0);
  EXPECT_EQ(seam->commands.size(), 1u);
}

TEST(SeamTest, AHandlerErrorIsReportedAndTheLoopGoesOn) {
  testing::ScopedSeam seam;
  RunHandler([] { throw std::runtime_error("File not found"); });
  EXPECT_EQ(seam->errorReports, (std::vector<std::string>{"File not found"}));
}

TEST(ClipboardTest, PlainTextInAndOutInTheCodePage) {
  const std::string text = "select \xD6\xD0\xCE\xC4\r\nfrom t;\xA1\x40";
  ClipboardSetText(text);
  EXPECT_EQ(ClipboardText(), text);
  ASSERT_TRUE(OpenClipboard(nullptr));
  const auto* wide = static_cast<const wchar_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
  ASSERT_NE(wide, nullptr);
  EXPECT_STREQ(wide, L"select \u4E2D\u6587\r\nfrom t;\uE4C6");
  GlobalUnlock(GetClipboardData(CF_UNICODETEXT));
  CloseClipboard();
}

// ---- the desktop's font dialog ----

// What the font dialog showed when it opened: its face and size boxes.
struct FontDialogShown {
  std::wstring face, size;
  bool seen = false;
};
FontDialogShown g_fontDialog;

// Reads the font dialog of this thread once it is up, then cancels it.
void CALLBACK LookAtFontDialog(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM found) -> BOOL {
        wchar_t cls[16] = {};
        GetClassNameW(w, cls, 16);
        if (wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(w)) return TRUE;
        *reinterpret_cast<HWND*>(found) = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&dialog));
  if (dialog == nullptr) return;  // not yet: the timer comes again
  KillTimer(nullptr, id);
  g_fontDialog.face = WindowText(GetDlgItem(dialog, 0x470));  // cmb1: the face
  g_fontDialog.size = WindowText(GetDlgItem(dialog, 0x472));  // cmb3: the size in points
  g_fontDialog.seen = true;
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

// The dialog opens on the font as the window draws it: the face the screen
// shows for the designed 黑体 at the window's 13 pixels, drawn 12 pixels high,
// is 9 points at the screen's 96 dots per inch (not a fallback face at
// another size); cancelled, it leaves the font as it was.
TEST(SeamTest, TheFontDialogOpensOnTheDrawnFont) {
  std::unique_ptr<SystemSeam> recording = InstallSeam(MakeDesktopSeam());
  TForm form;
  form.Show();
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  if (dpi != 96) GTEST_SKIP() << "the screen is not at 96 dots per inch";
  TFontDialog dialog;
  dialog.Font = TFont{"\xBA\xDA\xCC\xE5", 13, clWindowText, 0, 1};  // 黑体
  const TFont before = dialog.Font;
  g_fontDialog = FontDialogShown{};
  SetTimer(nullptr, 0, 50, &LookAtFontDialog);
  EXPECT_FALSE(dialog.Execute());
  InstallSeam(std::move(recording));
  ASSERT_TRUE(g_fontDialog.seen) << "no font dialog was shown";
  const LOGFONTW drawn = DrawnLogFont(before, 96);
  EXPECT_EQ(g_fontDialog.face, std::wstring(drawn.lfFaceName));
  EXPECT_FALSE(g_fontDialog.face.empty());
  EXPECT_EQ(g_fontDialog.size, L"9");
  EXPECT_EQ(dialog.Font, before);
}

}  // namespace
}  // namespace tessaline
