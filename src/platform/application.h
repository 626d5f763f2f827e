// The application object: start, the message loop, ProcessMessages,
// terminate, and the default error report for the runtime's errors.
#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "platform/types.h"

namespace tessaline {

class TForm;

class TApplication {
 public:
  // Creates the Qt application (argc/argv as main() got them). One per process.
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
  // Runs every pending event now (tests).
  void ProcessAllMessages();

  // The default error report: shows the error's text through the seam.
  void ShowException(const std::exception& error);

  TForm* MainForm() const;

 private:
  void AdoptMainForm(TForm* form);
  struct State;
  std::unique_ptr<State> state_;
};

extern TApplication* Application;

// Runs an event handler; an error it raises ends the handler and goes to the
// application's default error report. No exception crosses the event loop.
void RunHandler(const std::function<void()>& handler);

}  // namespace tessaline
