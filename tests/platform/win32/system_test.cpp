// Timers, the seam's message boxes and process end, the clipboard.
#include "platform/win32/win32_internal.h"

#include <gtest/gtest.h>

#include <chrono>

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

}  // namespace
}  // namespace tessaline
