// The application object: the guard around handlers, ProcessMessages, the
// main window's creation and the message loop.
#include <gtest/gtest.h>

#include <ostream>

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/rtl.h"
#include "platform/application.h"
#include "platform/controls.h"
#include "platform/qt/qt_internal.h"
#include "platform_test_util.h"
#include "support/recording_seam.h"

namespace tessaline {
namespace {

using testing::ScopedSeam;
using testing::WaitUntil;

struct ThrowCase {
  const char* name;
  std::function<void()> raise;
  std::string report;
};
void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

class RunHandlerTest : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(RunHandlerTest, AnErrorEndsTheHandlerAndReachesTheDefaultReport) {
  ScopedSeam seam;
  bool after = false;
  EXPECT_NO_THROW(RunHandler([&] {
    GetParam().raise();
    after = true;
  }));
  EXPECT_FALSE(after);
  ASSERT_EQ(seam->errorReports.size(), 1u);
  EXPECT_EQ(seam->errorReports[0], GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, RunHandlerTest,
    ::testing::Values(ThrowCase{"FileNotFound", [] { throw EInOutError(2); }, "File not found"},
                      ThrowCase{"OtherIoError", [] { throw EInOutError(32); }, "I/O error 32"},
                      ThrowCase{"Convert", [] { throw EConvertError("'x' is not a valid integer value"); },
                                "'x' is not a valid integer value"},
                      ThrowCase{"StdError", [] { throw std::runtime_error("boom"); }, "boom"},
                      ThrowCase{"NotAnException", [] { throw 42; }, "Unknown error"}),
    [](const ::testing::TestParamInfo<ThrowCase>& info) { return std::string(info.param.name); });

TEST(RunHandler, AHandlerWithoutErrorReportsNothing) {
  ScopedSeam seam;
  int runs = 0;
  RunHandler([&] { ++runs; });
  RunHandler(nullptr);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(seam->errorReports.empty());
}

// An error in a handler that Qt's event loop called never crosses the loop:
// the click's handler fails, the report shows, and the next event still runs.
TEST(RunHandler, AnErrorInsideAQtEventStaysInsideTheHandler) {
  ScopedSeam seam;
  TForm form;
  TButton button(&form, "Button1");
  button.OnClick = [](TObject*) { throw EInOutError(2); };
  auto* widget = static_cast<QPushButton*>(button.Handle()->widget);
  bool later = false;
  QTimer::singleShot(0, widget, [widget] { widget->click(); });
  QTimer::singleShot(0, widget, [&later] { later = true; });
  ASSERT_TRUE(WaitUntil([&] { return later; }));
  ASSERT_EQ(seam->errorReports.size(), 1u);
  EXPECT_EQ(seam->errorReports[0], "File not found");
}

TEST(ProcessMessages, RunsAPostedEventOnceTheIntervalHasPassed) {
  ASSERT_NE(Application, nullptr);
  Application->ProcessAllMessages();
  bool ran = false;
  QTimer::singleShot(0, qApp, [&ran] { ran = true; });
  QElapsedTimer clock;
  clock.start();
  // No timing is asserted: the loop only gives up after far more than 10 ms.
  while (!ran && clock.elapsed() < 5000) Application->ProcessMessages();
  EXPECT_TRUE(ran);
}

TEST(ProcessAllMessages, RunsEveryPendingEventAtOnce) {
  int ran = 0;
  for (int i = 0; i < 3; ++i) QTimer::singleShot(0, qApp, [&ran] { ++ran; });
  Application->ProcessAllMessages();
  EXPECT_EQ(ran, 3);
}

class MainWindow;
MainWindow* g_mainWindow = nullptr;

class MainWindow : public TForm {
 public:
  MainWindow() {
    OnCreate = [this](TObject* sender) {
      createdWithRefSet = g_mainWindow == this && sender == this;
      ++creates;
    };
    OnClose = [this](TObject*, TCloseAction&) { ++closes; };
  }
  bool createdWithRefSet = false;
  int creates = 0;
  int closes = 0;
};

// The one test that runs the application's loop (Run cannot be entered
// again after the loop was terminated).
TEST(TApplication, CreateFormThenRunUntilTheMainWindowCloses) {
  ScopedSeam seam;
  Application->CreateForm(g_mainWindow);
  ASSERT_NE(g_mainWindow, nullptr);
  EXPECT_EQ(Application->MainForm(), g_mainWindow);
  EXPECT_TRUE(g_mainWindow->createdWithRefSet);
  EXPECT_EQ(g_mainWindow->creates, 1);

  bool shownInLoop = false;
  QTimer::singleShot(0, qApp, [&] {
    shownInLoop = g_mainWindow->Showing();
    g_mainWindow->Close();
  });
  // A watchdog, so that a loop that fails to end fails the test instead of hanging.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  watchdog.start(10000);
  Application->Run();
  EXPECT_TRUE(watchdog.isActive()) << "the loop did not end with the main window";
  EXPECT_TRUE(shownInLoop);
  EXPECT_EQ(g_mainWindow->closes, 1);
  EXPECT_TRUE(Application->Terminated());

  delete g_mainWindow;
  g_mainWindow = nullptr;
  EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace
}  // namespace tessaline

namespace {

// The command line's file names: a relative name is taken against the working
// folder (so that the path box shows where the file is), an absolute one and
// its bytes (GBK here) stay as given, an empty argument is no name.
TEST(CommandLine, ArgumentsBecomeAbsoluteFileNames) {
  const char* argv[] = {"tessaline", "a.sql", "/data/b.txt", "", "sub/\xD6\xD0.txt", nullptr};
  EXPECT_EQ(tessaline::ArgumentsAsFileNames(5, argv, "/home/u"),
            (std::vector<std::string>{"/home/u/a.sql", "/data/b.txt", "/home/u/sub/\xD6\xD0.txt"}));
  EXPECT_EQ(tessaline::ArgumentsAsFileNames(2, argv, "/"), (std::vector<std::string>{"/a.sql"}));
  EXPECT_TRUE(tessaline::ArgumentsAsFileNames(1, argv, "/home/u").empty());
}

}  // namespace
