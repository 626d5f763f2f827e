// RecordingSeam: the system seam of the tests (platform and window) and of
// the window benchmarks.
//
// It records every call that the program makes through tessaline::Seam() and
// answers from scripted choices. It never shows anything, never sleeps, never
// ends the process and never starts a command.
//
//   seam.messageBoxes   every MessageBox (owner, text, caption, flags), in order
//   seam.messages       every ShowMessage text
//   seam.errorReports   every default error report (the runtime's error text)
//   seam.fileDialogs    every file dialog request as the program filled it in
//   seam.fontDialogs    the font each font dialog was opened on
//   seam.shellOpens     every address given to ShellOpen
//   seam.sleeps         every Sleep, in milliseconds (returns at once)
//   seam.terminates     every TerminateProcess exit code
//   seam.commands       every StartCommand argument vector
//   seam.log            one entry per call, in call order: "MessageBox",
//                       "ShowMessage", "ErrorReport", "FileDialog", "FontDialog",
//                       "ShellOpen", "Sleep", "TerminateProcess", "StartCommand"
//
// Scripted answers:
//   seam.fileDialogAnswers  queue of {confirmed, name[, filterIndex]}; an empty
//                           queue answers "cancelled"
//   seam.fontDialogAnswers  queue of std::optional<TFont>; nullopt or an empty
//                           queue answers "cancelled"
//   seam.messageBoxAnswers  queue of what MessageBox returns, one per box; an
//                           empty queue answers messageBoxAnswer
//   seam.messageBoxAnswer   what MessageBox returns otherwise (IDOK)
//   seam.shellOpenResult    what ShellOpen returns (true)
//   seam.terminateResult    what TerminateProcess returns (false: "it failed",
//                           so the program goes on to its fallback)
//   seam.onMessageBox       optional hook, run inside MessageBox (while the
//                           "box" is open) — to look at the window at that moment
//
// All strings are in the system code page, as the program passes them; compare
// them with tessaline::testing::Cp("中文") (app_fixture.h).
//
// ScopedSeam installs one for the life of the object (the previous seam comes
// back at the end of the scope); AppFixture installs its own.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/system_seam.h"
#include "platform/types.h"

namespace tessaline::testing {

struct FileDialogAnswer {
  bool confirmed = false;
  std::string name;      // in the system code page
  int filterIndex = 0;   // 0: leave the request's index as it is
};

class RecordingSeam : public SystemSeam {
 public:
  // ---- records ----
  std::vector<MessageBoxRequest> messageBoxes;
  std::vector<std::string> messages;
  std::vector<std::string> errorReports;
  std::vector<FileDialogRequest> fileDialogs;
  std::vector<TFont> fontDialogs;
  std::vector<std::string> shellOpens;
  std::vector<unsigned> sleeps;
  std::vector<int> terminates;
  std::vector<std::vector<std::string>> commands;
  std::vector<std::string> log;

  // ---- scripted answers ----
  std::deque<FileDialogAnswer> fileDialogAnswers;
  std::deque<std::optional<TFont>> fontDialogAnswers;
  std::deque<int> messageBoxAnswers;
  int messageBoxAnswer = IDOK;
  bool shellOpenResult = true;
  bool terminateResult = false;
  std::function<void(const MessageBoxRequest&)> onMessageBox;

  // Queues one file dialog answer: confirmed with `name`.
  void AnswerFileDialog(const std::string& name) { fileDialogAnswers.push_back({true, name, 0}); }
  // Queues one cancelled file dialog.
  void CancelFileDialog() { fileDialogAnswers.push_back({false, "", 0}); }

  // ---- SystemSeam ----
  int MessageBox(const MessageBoxRequest& request) override {
    log.push_back("MessageBox");
    messageBoxes.push_back(request);
    if (onMessageBox) onMessageBox(request);
    if (messageBoxAnswers.empty()) return messageBoxAnswer;
    const int answer = messageBoxAnswers.front();
    messageBoxAnswers.pop_front();
    return answer;
  }
  void ShowMessage(const std::string& text) override {
    log.push_back("ShowMessage");
    messages.push_back(text);
  }
  void ShowErrorReport(const std::string& text) override {
    log.push_back("ErrorReport");
    errorReports.push_back(text);
  }
  bool FileDialog(FileDialogRequest& request, std::string& chosen) override {
    log.push_back("FileDialog");
    fileDialogs.push_back(request);
    if (fileDialogAnswers.empty()) return false;
    FileDialogAnswer answer = fileDialogAnswers.front();
    fileDialogAnswers.pop_front();
    if (!answer.confirmed) return false;
    if (answer.filterIndex > 0) request.filterIndex = answer.filterIndex;
    chosen = answer.name;
    return true;
  }
  bool FontDialog(TFont& font) override {
    log.push_back("FontDialog");
    fontDialogs.push_back(font);
    if (fontDialogAnswers.empty()) return false;
    std::optional<TFont> answer = fontDialogAnswers.front();
    fontDialogAnswers.pop_front();
    if (!answer) return false;
    font = *answer;
    return true;
  }
  bool ShellOpen(const std::string& address) override {
    log.push_back("ShellOpen");
    shellOpens.push_back(address);
    return shellOpenResult;
  }
  void Sleep(unsigned milliseconds) override {
    log.push_back("Sleep");
    sleeps.push_back(milliseconds);
  }
  bool TerminateProcess(int exitCode) override {
    log.push_back("TerminateProcess");
    terminates.push_back(exitCode);
    return terminateResult;
  }
  void StartCommand(const std::vector<std::string>& argv) override {
    log.push_back("StartCommand");
    commands.push_back(argv);
  }
};

// Installs a RecordingSeam for the life of the object.
class ScopedSeam {
 public:
  ScopedSeam() {
    auto seam = std::make_unique<RecordingSeam>();
    seam_ = seam.get();
    previous_ = InstallSeam(std::move(seam));
  }
  ~ScopedSeam() { InstallSeam(std::move(previous_)); }
  ScopedSeam(const ScopedSeam&) = delete;
  ScopedSeam& operator=(const ScopedSeam&) = delete;
  RecordingSeam& operator*() const { return *seam_; }
  RecordingSeam* operator->() const { return seam_; }

 private:
  RecordingSeam* seam_;
  std::unique_ptr<SystemSeam> previous_;
};

}  // namespace tessaline::testing
