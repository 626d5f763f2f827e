// AppFixture: a fresh main window for each test.
//
// SetUp installs a new RecordingSeam (support/recording_seam.h), pins the system code
// page (936, GBK, unless the derived fixture passes 65001), and creates the
// real TForm1 through Application->CreateForm(Form1), which runs FormCreate.
// TearDown deletes the window, puts the previous seam back and removes the
// test's temporary folder.
//
//   class MyTest : public tessaline::testing::AppFixture {};
//   TEST_F(MyTest, Saves) {
//     SetMemoText(Cp("中文\r\n"));
//     seam->AnswerFileDialog(TempPath("a.txt"));
//     form->btnOK->Click();
//     EXPECT_EQ(ReadFileBytes(TempPath("a.txt")), Cp("中文\r\n"));
//   }
//
// For UTF-8 as the system code page derive from Utf8AppFixture instead. For
// parameterised tests: class T : public AppFixture,
// public ::testing::WithParamInterface<Case> {}.
//
// The program's cache folder (where the recovery copies of unsaved edits go)
// is a fresh folder of each test's own, CacheHome(), removed by TearDown:
// no test reads or leaves copies in the user's own.
//
// The window is not shown unless a test calls ShowForm() (needed for focus).
// Both timers run as FormCreate leaves them; tests call the tick handlers
// directly (form->Timer1Timer(nullptr)) rather than waiting for ticks.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "app/file1.h"
#include "core/codepage.h"
#include "platform/application.h"
#include "platform/system_seam.h"
#include "support/environment.h"
#include "support/recording_seam.h"
#include "support/scoped_env.h"

namespace tessaline::testing {

// A UTF-8 literal in the system code page (the form the program's strings take).
inline std::string Cp(std::string_view utf8) { return tessaline::FromUtf8(utf8); }

class AppFixture : public ::testing::Test {
 protected:
  explicit AppFixture(int codePage = kCodePageGbk) : codePage_(codePage) {}

  void SetUp() override {
    cacheHome_ = test_support::MakeTempFolder("tsl-app-cache");
    ASSERT_FALSE(cacheHome_.empty()) << "cannot make a cache folder";
#ifdef _WIN32
    cacheVariable_.emplace("LOCALAPPDATA", cacheHome_);
#else
    cacheVariable_.emplace("XDG_CACHE_HOME", cacheHome_);
#endif
    auto recording = std::make_unique<RecordingSeam>();
    seam = recording.get();
    previousSeam_ = InstallSeam(std::move(recording));
    SetSystemCodePage(codePage_);
    Application->CreateForm(Form1);
    form = Form1;
  }

  void TearDown() override {
    delete Form1;
    Form1 = nullptr;
    form = nullptr;
    Application->ProcessAllMessages();
    InstallSeam(std::move(previousSeam_));
    seam = nullptr;
    RemoveTempDir();
    cacheVariable_.reset();
    std::error_code ec;
    if (!cacheHome_.empty()) std::filesystem::remove_all(cacheHome_, ec);
  }

  // The cache folder the program sees ($XDG_CACHE_HOME; on Windows %LOCALAPPDATA%).
  const std::string& CacheHome() const { return cacheHome_; }

  // ---- the window ----
  // Shows the window and lets it settle (focus works only on a shown window).
  void ShowForm() {
    form->Show();
    Application->ProcessAllMessages();
  }
  // Replaces the document (an outright change, as a load does).
  void SetMemoText(const std::string& text) { form->mFile->SetText(text); }
  // A tick of Timer1 and, for a long document, the steps of its first count
  // of the widths that follow between the window's events, up to the end of
  // the refresh.
  void TickToTheEnd() {
    form->Timer1Timer(form->Timer1);
    for (int i = 0; form->Refreshing() && i < 60000; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Application->ProcessAllMessages();
    }
    EXPECT_FALSE(form->Refreshing()) << "the refresh did not end";
  }
  // Runs the window's events until `done` holds (at most `seconds`).
  static bool RunEventsUntil(const std::function<bool()>& done, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Application->ProcessAllMessages();
    }
    return true;
  }

  // ---- files ----
  // The test's own temporary folder, created on first use, removed by TearDown.
  const std::string& TempDir() {
    if (tempDir_.empty()) {
      tempDir_ = test_support::MakeTempFolder("tsl-app");
      if (tempDir_.empty()) ADD_FAILURE() << "no temporary folder could be made";
    }
    return tempDir_;
  }
  // A path inside TempDir(); `name` may hold sub-folders (not created).
  std::string TempPath(const std::string& name) { return TempDir() + "/" + name; }

  static void WriteFileBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << "cannot write " << path;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      ADD_FAILURE() << "cannot read " << path;
      return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
  }

  RecordingSeam* seam = nullptr;  // the installed seam, valid between SetUp and TearDown
  TForm1* form = nullptr;         // == Form1

 private:
  void RemoveTempDir() {
    if (tempDir_.empty()) return;
    std::error_code ec;
    // A test may have taken permissions away; give them back so that all goes.
    for (auto it = std::filesystem::recursive_directory_iterator(tempDir_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(tempDir_, ec);
    tempDir_.clear();
  }

  int codePage_;
  std::string tempDir_;
  std::string cacheHome_;
  std::optional<test_support::ScopedEnv> cacheVariable_;
  std::unique_ptr<SystemSeam> previousSeam_;
};

// The same fixture with UTF-8 (65001) as the system code page.
class Utf8AppFixture : public AppFixture {
 protected:
  Utf8AppFixture() : AppFixture(kCodePageUtf8) {}
};

}  // namespace tessaline::testing
