// A seam for tests: records every request and answers with scripted choices.
// Install it with ScopedSeam; the previous seam comes back at the end of scope.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/system_seam.h"

namespace tessaline::testing {

// Each request is stored before it is answered, in call order, and nothing appears on screen or
// waits for a user, so tests can run unattended and inspect the lists afterwards.
class RecordingSeam : public SystemSeam {
 public:
  struct FileAnswer {
    bool confirmed = false;
    std::string chosen;
    int filterIndex = 1;
  };

  std::vector<MessageBoxRequest> messageBoxes;
  std::vector<std::string> messages;
  std::vector<std::string> errorReports;
  std::vector<FileDialogRequest> fileDialogs;
  std::deque<FileAnswer> fileAnswers;  // popped per file dialog; none: cancelled
  std::vector<TFont> fontDialogs;
  bool fontConfirmed = false;
  TFont fontAnswer;
  std::vector<std::string> shellOpens;
  bool shellOpenResult = true;
  std::vector<unsigned> sleeps;
  std::vector<int> terminations;
  std::vector<std::vector<std::string>> commands;

  int MessageBox(const MessageBoxRequest& request) override {
    messageBoxes.push_back(request);
    // Message boxes have no script: the answer is OK whatever buttons were asked for.
    return IDOK;
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowErrorReport(const std::string& text) override { errorReports.push_back(text); }
  bool FileDialog(FileDialogRequest& request, std::string& chosen) override {
    // Stored as a copy before the answer is applied, so the record keeps the filter index the
    // caller passed in. A cancelled dialog leaves both `chosen` and the request untouched.
    fileDialogs.push_back(request);
    if (fileAnswers.empty()) return false;
    FileAnswer answer = fileAnswers.front();
    fileAnswers.pop_front();
    if (!answer.confirmed) return false;
    chosen = answer.chosen;
    request.filterIndex = answer.filterIndex;
    return true;
  }
  bool FontDialog(TFont& font) override {
    // Records the font the dialog would have opened with, not the one chosen.
    fontDialogs.push_back(font);
    if (!fontConfirmed) return false;
    font = fontAnswer;
    return true;
  }
  bool ShellOpen(const std::string& address) override {
    shellOpens.push_back(address);
    return shellOpenResult;
  }
  // Returns at once; the wait is only noted.
  void Sleep(unsigned milliseconds) override { sleeps.push_back(milliseconds); }
  bool TerminateProcess(int exitCode) override {
    terminations.push_back(exitCode);
    // The process keeps running, so the test can go on after the call.
    return false;
  }
  void StartCommand(const std::vector<std::string>& argv) override { commands.push_back(argv); }
};

// Installs a RecordingSeam for the life of the object.
class ScopedSeam {
 public:
  ScopedSeam() {
    auto seam = std::make_unique<RecordingSeam>();
    // The plain pointer is taken before the move, since `seam` is empty afterwards.
    seam_ = seam.get();
    previous_ = InstallSeam(std::move(seam));
  }
  // Nested scopes must end in reverse order, as local objects do, or the wrong seam would be put
  // back.
  ~ScopedSeam() { InstallSeam(std::move(previous_)); }
  ScopedSeam(const ScopedSeam&) = delete;
  ScopedSeam& operator=(const ScopedSeam&) = delete;
  RecordingSeam& operator*() const { return *seam_; }
  RecordingSeam* operator->() const { return seam_; }

 private:
  // Not owned: it points to the installed seam and is usable only while that one stays installed.
  RecordingSeam* seam_;
  std::unique_ptr<SystemSeam> previous_;
};

}  // namespace tessaline::testing
