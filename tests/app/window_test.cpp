// The main window as it starts and as it ends: every control's place, text,
// font and state after start-up, the tab order, and the shutdown sequence.
// One test starts the real program on a virtual X server.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "desktop_probe.h"
#include "core/rtl.h"

namespace {

using tessaline::TControl;
using tessaline::TFont;
using tessaline::testing::AppFixture;
using tessaline::testing::Cp;
using tessaline::testing::Key;

class WindowTest : public AppFixture {};

// ---- start-up state ---------------------------------------------------------

struct Placed {
  const char* name;
  int left, top, width, height;
  const char* text;  // caption or text at start (UTF-8), nullptr: not text-bearing
  bool sizeToText;   // a label: its size follows its text, the designed size does not hold
};

TControl* FindControl(TForm1& form, const std::string& name) {
  std::vector<TControl*> all = {
      form.Label1,   form.fileName,  form.Buttonopentxt, form.Label2,  form.fileDir, form.btnClose,
      form.Label3,   form.Label4,    form.Label5,        form.Label6,  form.Label7,  form.Label8,
      form.Label9,   form.Label10,   form.Label11,       form.Label12, form.Label13, form.ComboBox1,
      form.ComboBox2, form.Edit1,    form.bt_add,        form.Label17, form.Edit2,   form.Button1,
      form.Label18,  form.Edit3,     form.btnOK,         form.mFile,   form.Label14, form.Label15,
      form.Label16,  form.Image1,    form.btnOpen,       form.memo_deal};
  for (TControl* c : all) {
    if (c != nullptr && c->Name() == name) return c;
  }
  return nullptr;
}

std::string TextOf(TControl* c) {
  if (auto* l = dynamic_cast<tessaline::TLabel*>(c)) return l->Caption();
  if (auto* b = dynamic_cast<tessaline::TButton*>(c)) return b->Caption();
  if (auto* e = dynamic_cast<tessaline::TEdit*>(c)) return e->Text();
  if (auto* cb = dynamic_cast<tessaline::TComboBox*>(c)) return cb->Text();
  if (auto* m = dynamic_cast<tessaline::TMemo*>(c)) return m->Text();
  return {};
}

TEST_F(WindowTest, EveryControlStartsAtItsPlaceWithItsText) {
  const std::string rule(190, '-');
  const std::vector<Placed> controls = {
      {"Label1", 20, 8, 56, 13, "文件名：", true},
      {"fileName", 74, 5, 234, 21, "", false},
      {"Buttonopentxt", 314, 1, 75, 25, "打开文件", false},
      {"Label2", 8, 32, 70, 13, "文件路径：", true},
      {"fileDir", 74, 32, 234, 21, "", false},
      {"btnClose", 314, 28, 75, 25, "退出", false},
      {"Label3", -288, 59, 1330, 12, rule.c_str(), true},
      {"Label4", 8, 69, 56, 13, "总行数：", true},
      {"Label5", 58, 69, 42, 13, "0", true},
      {"Label6", 100, 69, 70, 13, "最大列数：", true},
      {"Label7", 161, 69, 42, 13, "0", true},
      {"Label8", 203, 69, 42, 13, "[当前列：0    当前行：0]", true},
      {"Label9", -896, 88, 1330, 12, rule.c_str(), true},
      {"Label10", 8, 98, 84, 13, "↓列数设置↓", true},
      {"Label11", 120, 98, 84, 13, "↓前后设置↓", true},
      {"Label12", 219, 98, 84, 13, "↓新增内容↓", true},
      {"Label13", 314, 98, 84, 13, "↓操作区域↑", true},
      {"ComboBox1", 0, 117, 100, 21, "", false},
      {"ComboBox2", 106, 117, 100, 21, "", false},
      {"Edit1", 211, 117, 100, 21, "", false},
      {"bt_add", 317, 115, 75, 25, "增加内容", false},
      {"Label17", 8, 147, 70, 13, "查找内容：", true},
      {"Edit2", 79, 144, 232, 21, "", false},
      {"Button1", 317, 144, 75, 25, "执行替换", false},
      {"Label18", 8, 171, 70, 13, "替换内容：", true},
      {"Edit3", 79, 166, 232, 21, "", false},
      {"btnOK", 317, 175, 75, 25, "保存内容", false},
      {"mFile", 0, 190, 311, 260, "", false},
      {"Label14", 327, 233, 56, 13, "Olvarin软件", true},
      {"Label15", 327, 272, 70, 13, "创作时间：", true},
      {"Label16", 322, 313, 70, 13, "2021-12-07", true},
      {"Image1", 317, 359, 75, 61, nullptr, false},
      {"btnOpen", 141, 260, 57, 25, "打开", false},
      {"memo_deal", 100, 331, 185, 89, nullptr, false},
  };
  for (const Placed& p : controls) {
    SCOPED_TRACE(p.name);
    TControl* c = FindControl(*form, p.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Left(), p.left);
    EXPECT_EQ(c->Top(), p.top);
    if (!p.sizeToText) {
      EXPECT_EQ(c->Width(), p.width);
      EXPECT_EQ(c->Height(), p.height);
    } else {
      EXPECT_GT(c->Width(), 0);
      EXPECT_GT(c->Height(), 0);
    }
    if (p.text != nullptr) {
      EXPECT_EQ(TextOf(c), Cp(p.text));
    }
    const bool hidden = std::string(p.name) == "btnOpen" || std::string(p.name) == "memo_deal";
    EXPECT_EQ(c->Visible(), !hidden);
  }
}

TEST_F(WindowTest, WindowSettings) {
  EXPECT_EQ(form->Caption(), "Tessalinev8.0");
  EXPECT_EQ(form->ClientWidth(), 400);
  EXPECT_EQ(form->ClientHeight(), 450);
  EXPECT_EQ(form->Font(), (TFont{Cp("黑体"), 13, tessaline::clWindowText, 0, 1}));
  EXPECT_TRUE(form->AcceptsDroppedFiles());
  EXPECT_EQ(MaxColumn, 0);
  // Centred on the screen, whatever the designed position.
  // The window's outer size: the client area and what the system puts around it.
  const tessaline::TRect work = tessaline::testing::WorkArea();
  const tessaline::TRect outer = tessaline::testing::FrameRect(*form);
  EXPECT_EQ(form->Position().x, work.left + (work.right - work.left - (outer.right - outer.left)) / 2);
  EXPECT_EQ(form->Position().y, work.top + (work.bottom - work.top - (outer.bottom - outer.top)) / 2);
}

// A fixed window: its title bar offers the close button only, and its frame
// cannot be dragged to another size.
TEST_F(WindowTest, TitleBarOffersOnlyClose) {
  tessaline::testing::FrameOffers onlyClose;
  onlyClose.close = true;
  const tessaline::testing::FrameOffers offers = tessaline::testing::FrameOffersOf(*form);
  EXPECT_TRUE(offers.close);
  EXPECT_FALSE(offers.minimize);
  EXPECT_FALSE(offers.maximize);
  EXPECT_FALSE(offers.resize);
  EXPECT_EQ(offers, onlyClose);
}

TEST_F(WindowTest, FontsOfTheControls) {
  const TFont inherited{Cp("黑体"), 13, tessaline::clWindowText, 0, 1};
  const TFont maroon{Cp("黑体"), 13, tessaline::clMaroon, 0, 1};
  const TFont rule{Cp("宋体"), 12, tessaline::clWindowText, tessaline::fsBold, 1};
  for (auto* l : {form->Label10, form->Label11, form->Label12, form->Label13, form->Label17, form->Label18}) {
    SCOPED_TRACE(l->Name());
    EXPECT_EQ(l->Font(), maroon);
  }
  EXPECT_EQ(form->Label3->Font(), rule);
  EXPECT_EQ(form->Label9->Font(), rule);
  for (TControl* c : std::vector<TControl*>{form->Label1, form->Label5, form->Label8, form->fileName,
                                            form->Buttonopentxt, form->ComboBox1, form->Edit1, form->mFile,
                                            form->Label14, form->Label16}) {
    SCOPED_TRACE(c->Name());
    EXPECT_EQ(c->Font(), inherited);
  }
  EXPECT_EQ(form->FontDialog1->Font, (TFont{"Tahoma", 11, tessaline::clWindowText, 0, 1}));
}

// The stand-in fonts draw every caption within the width the design gave
// it, so no caption reaches into its neighbour; the rules of dashes span
// their designed 1330 pixels. Label8's text is longer than its box by design
// (nothing stands to its right); Label14's ends inside the window.
TEST_F(WindowTest, CaptionsFitTheirDesignedWidths) {
  const std::vector<std::pair<const char*, int>> captions = {
      {"Label1", 56},  {"Label2", 70},  {"Label4", 56},  {"Label5", 42},  {"Label6", 70},
      {"Label7", 42},  {"Label10", 84}, {"Label11", 84}, {"Label12", 84}, {"Label13", 84},
      {"Label17", 70}, {"Label18", 70}, {"Label15", 70}, {"Label16", 70}};
  for (const auto& [name, width] : captions) {
    SCOPED_TRACE(name);
    TControl* c = FindControl(*form, name);
    ASSERT_NE(c, nullptr);
    EXPECT_LE(c->Width(), width);
  }
  EXPECT_EQ(form->Label3->Width(), 1330);
  EXPECT_EQ(form->Label9->Width(), 1330);
  EXPECT_LE(form->Label14->Left() + form->Label14->Width(), form->ClientWidth());
}

TEST_F(WindowTest, BoxesListsAndTimersAtStart) {
  EXPECT_TRUE(form->fileName->ReadOnly());
  EXPECT_TRUE(form->fileDir->ReadOnly());
  EXPECT_FALSE(form->Edit1->ReadOnly());
  EXPECT_FALSE(form->Edit2->ReadOnly());
  EXPECT_FALSE(form->Edit3->ReadOnly());
  EXPECT_FALSE(form->mFile->ReadOnly());
  EXPECT_EQ(form->mFile->Text(), "");

  EXPECT_EQ(form->ComboBox1->Style(), tessaline::TComboBoxStyle::csDropDown);
  EXPECT_EQ(form->ComboBox1->ItemCount(), 0);
  EXPECT_EQ(form->ComboBox1->ItemHeight(), 13);
  EXPECT_EQ(form->ComboBox2->Style(), tessaline::TComboBoxStyle::csDropDownList);
  EXPECT_EQ(form->ComboBox2->ItemHeight(), 13);
  EXPECT_EQ(form->ComboBox2->ItemIndex(), -1);
  EXPECT_EQ(form->ComboBox2->Text(), "");
  const std::vector<std::string> modes = {"", "前面", "后面", "前补", "后补", "前后"};
  ASSERT_EQ(form->ComboBox2->ItemCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(form->ComboBox2->Item(i), Cp(modes[static_cast<size_t>(i)])) << i;

  EXPECT_TRUE(form->Image1->Stretch());
  EXPECT_TRUE(form->Timer1->Enabled());
  EXPECT_EQ(form->Timer1->Interval(), 1000);
  EXPECT_TRUE(form->Timer2->Enabled());
  EXPECT_EQ(form->Timer2->Interval(), 1000);
}

// Typing into the read-only path boxes changes nothing.
TEST_F(WindowTest, PathBoxesRefuseTyping) {
  ShowForm();
  for (tessaline::TEdit* box : {form->fileName, form->fileDir}) {
    box->SetFocus();
    tessaline::Application->ProcessAllMessages();
    ASSERT_TRUE(box->Focused()) << box->Name();
    tessaline::testing::PressKey(Key::A);
    EXPECT_EQ(box->Text(), "") << box->Name();
  }
}

// Each caption label names its box (for assistive technology; the platform
// tests check what that gives over Qt's accessibility).
TEST_F(WindowTest, CaptionLabelsNameTheirBoxes) {
  const std::vector<std::pair<tessaline::TLabel*, tessaline::TControl*>> pairs = {
      {form->Label1, form->fileName}, {form->Label2, form->fileDir},  {form->Label17, form->Edit2},
      {form->Label18, form->Edit3},   {form->Label10, form->ComboBox1}, {form->Label11, form->ComboBox2},
      {form->Label12, form->Edit1}};
  for (const auto& [label, box] : pairs) EXPECT_EQ(label->FocusControl(), box) << label->Name();
  for (tessaline::TLabel* other : {form->Label4, form->Label6, form->Label13, form->Label14})
    EXPECT_EQ(other->FocusControl(), nullptr) << other->Name();
}

// ---- tab order --------------------------------------------------------------

// Presses Tab on the focused widget and names the control that has the focus then.
std::string TabFrom(TForm1& form) {
  tessaline::testing::PressKey(Key::Tab);
  for (const char* name : {"fileName", "btnOK", "fileDir", "mFile", "btnOpen", "btnClose", "Buttonopentxt",
                           "ComboBox1", "Edit1", "bt_add", "ComboBox2", "Edit2", "Edit3", "Button1",
                           "memo_deal"}) {
    if (FindControl(form, name)->Focused()) return name;
  }
  return "(other)";
}

TEST_F(WindowTest, TabWalksTheDesignedOrderSkippingHiddenControls) {
  ShowForm();
  form->fileName->SetFocus();
  tessaline::Application->ProcessAllMessages();
  if (!form->fileName->Focused()) GTEST_SKIP() << "the window did not become active on this platform";
  // The memo keeps Tab for itself (it inserts a tab character), so the walk is
  // checked in two legs: up to the memo, and from the control after it round
  // to the first again. btnOpen and memo_deal are hidden and skipped.
  std::vector<std::string> first;
  for (int i = 0; i < 3; ++i) first.push_back(TabFrom(*form));
  EXPECT_EQ(first, (std::vector<std::string>{"btnOK", "fileDir", "mFile"}));

  form->btnClose->SetFocus();
  std::vector<std::string> second;
  for (int i = 0; i < 10; ++i) second.push_back(TabFrom(*form));
  EXPECT_EQ(second, (std::vector<std::string>{"Buttonopentxt", "ComboBox1", "Edit1", "bt_add", "ComboBox2",
                                              "Edit2", "Edit3", "Button1", "fileName", "btnOK"}));
}

// ---- shutdown -----------------------------------------------------------------

struct CloseWay {
  const char* name;
  std::function<void(TForm1&)> close;
};
void PrintTo(const CloseWay& c, std::ostream* os) { *os << c.name; }

class ShutdownTest : public AppFixture, public ::testing::WithParamInterface<CloseWay> {};

// The close button of the title bar and "退出" run the same shutdown: both
// timers off, a pause of one second, the process ended with exit code 0;
// when that fails, the system's command that ends the process by its id
// ("kill -9 <own pid>" without a shell; on Windows "TaskKill /F /PID <own
// pid>"), and the loop is asked
// to end. A document unchanged since its load (or never touched) asks nothing;
// closing with unsaved work is close_unsaved_test.cpp.
TEST_P(ShutdownTest, PausesThenEndsTheProcessWithoutAsking) {
  ShowForm();
  form->mFile->TypeText("typed, then saved");
  seam->AnswerFileDialog(TempPath("saved.txt"));
  form->btnOK->Click();
  ASSERT_EQ(seam->messageBoxes.size(), 1u);  // "保存成功！"
  seam->log.clear();
  seam->messageBoxes.clear();
  GetParam().close(*form);
  EXPECT_FALSE(form->Timer1->Enabled());
  EXPECT_FALSE(form->Timer2->Enabled());
  EXPECT_EQ(seam->log, (std::vector<std::string>{"Sleep", "TerminateProcess", "StartCommand"}));
  EXPECT_EQ(seam->sleeps, (std::vector<unsigned>{1000}));
  EXPECT_EQ(seam->terminates, (std::vector<int>{0}));
  const std::string pid = tessaline::IntToStr(tessaline::testing::OwnProcessId());
#ifdef _WIN32
  const std::vector<std::string> fallback{"TaskKill", "/F", "/PID", pid};
#else
  const std::vector<std::string> fallback{"kill", "-9", pid};
#endif
  EXPECT_EQ(seam->commands, (std::vector<std::vector<std::string>>{fallback}));
  EXPECT_TRUE(seam->messageBoxes.empty());
  EXPECT_TRUE(tessaline::Application->Terminated());
}

INSTANTIATE_TEST_SUITE_P(Ways, ShutdownTest,
                         ::testing::Values(CloseWay{"ExitButton", [](TForm1& f) { f.btnClose->Click(); }},
                                           CloseWay{"TitleBarClose", [](TForm1& f) { f.Close(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, NoFallbackCommandWhenTheProcessEnds) {
  seam->terminateResult = true;
  form->btnClose->Click();
  EXPECT_EQ(seam->log, (std::vector<std::string>{"Sleep", "TerminateProcess"}));
}

TEST_F(WindowTest, CloseQueryAllowsAnUnchangedDocument) {
  bool canClose = false;
  form->FormCloseQuery(form, canClose);
  EXPECT_TRUE(canClose);
}

// ---- the held document ----------------------------------------------------------

TEST_F(WindowTest, HoldMakesTheMemoReadOnlyUntilTheOutermostHoldEnds) {
  {
    TForm1::DocumentHold outer(*form);
    EXPECT_TRUE(form->DocumentHeld());
    EXPECT_TRUE(form->mFile->ReadOnly());
    {
      TForm1::DocumentHold inner(*form);
      EXPECT_TRUE(form->mFile->ReadOnly());
    }
    EXPECT_TRUE(form->DocumentHeld());
    EXPECT_TRUE(form->mFile->ReadOnly());
  }
  EXPECT_FALSE(form->DocumentHeld());
  EXPECT_FALSE(form->mFile->ReadOnly());
}

// ---- the real program ---------------------------------------------------------

#if defined(TESSALINE_PROGRAM) && !defined(_WIN32)
std::string RunCaptured(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

bool OnPath(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}
#endif

// Starts the program on a virtual X server, finds its window by its title and
// checks the window's size, place (centred on the 1024 x 768 screen), fixed
// size hints and icon; then ends the program.
TEST(RealProgram, ShowsItsWindowOnAnXServer) {
#if defined(_WIN32)
  GTEST_SKIP() << "an X11 program's start; the Windows program's own start is program_win32_tests";
#elif !defined(TESSALINE_PROGRAM)
  GTEST_SKIP() << "the program is not part of this build";
#else
  if (!OnPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is missing";
  if (!OnPath("xwininfo") || !OnPath("xprop")) GTEST_SKIP() << "x11-utils is missing";
  const std::string script =
      "\"$0\" & pid=$!; "
      "for i in $(seq 1 150); do xwininfo -name Tessalinev8.0 >/dev/null 2>&1 && break; sleep 0.1; done; "
      "xwininfo -name Tessalinev8.0; "
      "xprop -name Tessalinev8.0 WM_NORMAL_HINTS; "
      "xprop -name Tessalinev8.0 _MOTIF_WM_HINTS; "
      "xprop -name Tessalinev8.0 _NET_WM_ICON | head -n 2; "
      "kill -9 $pid; wait $pid 2>/dev/null; exit 0";
  const std::string command = "env -u QT_QPA_PLATFORM xvfb-run -a -s '-screen 0 1024x768x24' sh -c '" +
                              std::regex_replace(script, std::regex("'"), "'\\''") + "' " +
                              TESSALINE_PROGRAM + " 2>&1";
  const std::string out = RunCaptured(command);
  SCOPED_TRACE(out);
  EXPECT_NE(out.find("\"Tessalinev8.0\""), std::string::npos);
  EXPECT_TRUE(std::regex_search(out, std::regex("Width: 400\\b")));
  EXPECT_TRUE(std::regex_search(out, std::regex("Height: 450\\b")));
  EXPECT_TRUE(std::regex_search(out, std::regex("Absolute upper-left X: +312\\b")));
  EXPECT_TRUE(std::regex_search(out, std::regex("Absolute upper-left Y: +159\\b")));
  EXPECT_TRUE(std::regex_search(out, std::regex("minimum size: 400 by 450")));
  EXPECT_TRUE(std::regex_search(out, std::regex("maximum size: 400 by 450")));
  EXPECT_NE(out.find("128 x 128"), std::string::npos);
  // The window manager is told: close, but neither minimise nor maximise,
  // as a function or as a button of the title bar.
  std::smatch motif;
  ASSERT_TRUE(std::regex_search(out, motif, std::regex("_MOTIF_WM_HINTS\\(\\w+\\) = (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+)")));
  const unsigned long functions = std::stoul(motif[2].str(), nullptr, 16);
  const unsigned long decorations = std::stoul(motif[3].str(), nullptr, 16);
  constexpr unsigned long kFunctionMinimize = 0x8, kFunctionMaximize = 0x10, kFunctionClose = 0x20;
  constexpr unsigned long kDecorationMinimize = 0x20, kDecorationMaximize = 0x40;
  EXPECT_EQ(functions & (kFunctionMinimize | kFunctionMaximize), 0u);
  EXPECT_NE(functions & kFunctionClose, 0u);
  EXPECT_EQ(decorations & (kDecorationMinimize | kDecorationMaximize), 0u);
#endif
}

}  // namespace
