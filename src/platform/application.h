// The application object: start, the message loop, ProcessMessages,
// terminate, and the default error report for the runtime's errors.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace tessaline {

class TForm;

class TApplication {
 public:
  // Creates the Qt application (argc/argv as main() got them). One per process.
  // Qt's own dialogs and standard buttons speak the locale's language (the
  // environment's LC_ALL, LC_MESSAGES or LANG) where Qt has translations for it.
  TApplication(int& argc, char** argv);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Does nothing on this platform; kept because the program's entry calls it first.
  void Initialize();
  // Creates the main window: `ref` is assigned before the form's OnCreate runs.
  template <class F>
  void CreateForm(F*& ref) {
    ref = new F();
    AdoptMainForm(ref);
  }
  // Shows the main form and runs the message loop until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const;

  // Runs pending window events, at most once every ~10 ms; otherwise it is a
  // counter and, now and then, a clock check, so a loop over a million lines
  // may call it once per line.
  void ProcessMessages();
  // The same, looking at the clock on every call: for a loop that calls it
  // seldom (a command's progress, told every megabyte).
  void ProcessMessagesIfDue();
  // Runs every pending event now (tests).
  void ProcessAllMessages();

  // Runs the window's events until `done` answers true, for a handler that
  // waits for work on another thread while the window stays live: what is
  // pending runs at once, then the thread sleeps until the next event comes
  // (Wake is one) and asks `done` again. It returns early, `done` still
  // false, only when the system's message loop is told to quit (left for the
  // main loop to see); Terminate alone does not end it. While it runs, Esc
  // pressed in the main window calls `onEscape` (when set) and goes nowhere
  // else.
  void RunUntil(const std::function<bool()>& done, const std::function<void()>& onEscape = {});
  // From any thread: wakes a RunUntil that sleeps, so that it asks `done` again.
  void Wake();

  // The arguments after the program's name that are not Qt's own options
  // (Qt takes those), byte for byte as the system gave them: file names are
  // in the system code page. The program's arguments are file names: a
  // relative one comes made absolute against the folder the program was
  // started in, as the open dialog names a file.
  const std::vector<std::string>& CommandLineArguments() const;

  // Runs `handler` once the message loop is running and the events pending
  // before it have been handled (after start-up: the main window is shown),
  // through RunHandler.
  void Queue(std::function<void()> handler);

  // The platform's own dialogs and standard buttons (打开, 取消, 确定) speak
  // the language of `locale` ("zh_CN"; empty: the environment's) from now
  // on; false, and English, where the platform has no translation for it.
  bool UseDialogTranslations(const std::string& locale);

  // The default error report: shows the error's text through the seam.
  void ShowException(const std::exception& error);

  TForm* MainForm() const;

 private:
  void AdoptMainForm(TForm* form);
  struct State;
  std::unique_ptr<State> state_;
};

extern TApplication* Application;

// The program's arguments argv[1..argc-1] as file names: a relative one made
// absolute against `folder` (the working folder), bytes otherwise as given;
// empty arguments are left out.
std::vector<std::string> ArgumentsAsFileNames(int argc, const char* const* argv, const std::string& folder);

// Runs an event handler; an error it raises ends the handler and goes to the
// application's default error report. No exception crosses the event loop.
void RunHandler(const std::function<void()>& handler);

}  // namespace tessaline
