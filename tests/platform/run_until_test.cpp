// TApplication::RunUntil on either port: the window's events run while
// another thread works, Wake from that thread ends the wait, and Esc in the
// main window goes to RunUntil's handler (and nowhere else) while it runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/key_probe.h"
#include "platform/timer.h"

namespace tessaline {
namespace {

TEST(RunUntil, RunsTheWindowsEventsUntilAnotherThreadIsDone) {
  std::atomic<int> ticks{0};
  TTimer timer;
  timer.SetInterval(1);
  timer.OnTimer = [&](TObject*) { ++ticks; };
  timer.SetEnabled(true);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // The work ends only once the window's events have run meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ticks.load() < 3 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
    Application->Wake();
  });
  Application->RunUntil([&] { return done.load(); });
  worker.join();
  timer.SetEnabled(false);
  EXPECT_TRUE(done.load());
  EXPECT_GE(ticks.load(), 3);
}

TEST(RunUntil, RunsWhatIsPendingEvenWhenAlreadyDone) {
  bool ran = false;
  Application->Queue([&] { ran = true; });
  Application->RunUntil([] { return true; });
  EXPECT_TRUE(ran);
}

TEST(RunUntil, EscInTheMainWindowGoesToTheHandler) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  ASSERT_EQ(Application->MainForm(), form);
  TEdit* edit = new TEdit(form, "edit");
  TForm other;
  TEdit* elsewhere = new TEdit(&other, "elsewhere");
  form->Show();
  other.Show();
  Application->ProcessAllMessages();

  int escapes = 0;
  int pressesInOther = 0;
  PressKey(*edit, TKey::kEscape);  // no command: nothing to hand it to
  TTimer probe;
  probe.SetInterval(1);
  bool done = false;
  probe.OnTimer = [&](TObject*) {
    probe.SetEnabled(false);
    PressKey(*edit, TKey::kEscape);
    const int before = escapes;
    PressKey(*elsewhere, TKey::kEscape);  // another window keeps its Esc
    pressesInOther = escapes - before;
    done = true;
  };
  probe.SetEnabled(true);
  Application->RunUntil([&] { return done; }, [&] { ++escapes; });
  EXPECT_EQ(escapes, 1);
  EXPECT_EQ(pressesInOther, 0);
  PressKey(*edit, TKey::kEscape);  // after it: the handler is gone
  EXPECT_EQ(escapes, 1);
  delete form;
  EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace
}  // namespace tessaline
