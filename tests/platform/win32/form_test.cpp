// The form's window: fixed client size, only the close button, caption in
// the code page, the close request, dropped files with Chinese names.
#include "platform/win32/win32_internal.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/session_end.h"

namespace tessaline {
namespace {

HWND Window(const TForm& form) { return form.Handle()->hwnd; }

TEST(FormTest, FixedClientAreaWithOnlyTheCloseButton) {
  TForm form;
  form.SetClientSize(400, 450);
  form.Show();
  EXPECT_EQ(form.ClientWidth(), 400);
  EXPECT_EQ(form.ClientHeight(), 450);
  RECT client{};
  GetClientRect(Window(form), &client);
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 450);
  const LONG_PTR style = GetWindowLongPtrW(Window(form), GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_FALSE(style & WS_THICKFRAME) << "resizable";
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(form.Showing());
}

TEST(FormTest, TheCaptionIsConvertedAtTheEdge) {
  TForm form;
  const std::string caption = "Tessalinev8.0 \xD6\xD0\xCE\xC4";  // 中文
  form.SetCaption(caption);
  wchar_t title[64] = {};
  GetWindowTextW(Window(form), title, 64);
  EXPECT_STREQ(title, L"Tessalinev8.0 \u4E2D\u6587");
  EXPECT_EQ(form.Caption(), caption);
  EXPECT_EQ(FindWindowW(L"TessalineForm", L"Tessalinev8.0 \u4E2D\u6587"), Window(form));
}

// The session's end (logout, shutdown) runs the end-request handler, asks
// nothing and lets the session go on; a cancelled end does not run it again.
TEST(FormTest, TheSessionsEndRunsTheEndRequestHandlerAndAllowsTheEnd) {
  TForm form;
  form.Show();
  std::vector<EndRequest> requests;
  bool closeAsked = false;
  form.OnCloseQuery = [&](TObject*, bool& canClose) {
    closeAsked = true;
    canClose = false;
  };
  SetEndRequestHandler([&](EndRequest request) { requests.push_back(request); });
  EXPECT_EQ(SendMessageW(Window(form), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  EXPECT_EQ(requests, std::vector<EndRequest>{EndRequest::kSessionEnd});
  SendMessageW(Window(form), WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);  // another program refused: no end
  EXPECT_EQ(requests.size(), 1u);
  SendMessageW(Window(form), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_EQ(requests.size(), 2u);
  SetEndRequestHandler(nullptr);
  EXPECT_FALSE(closeAsked);
  EXPECT_TRUE(form.Showing());
}

TEST(FormTest, CloseRunsTheCloseQueryAndTheCloseEvent) {
  TForm form;
  form.Show();
  std::vector<std::string> calls;
  bool allow = false;
  form.OnCloseQuery = [&](TObject*, bool& canClose) {
    calls.push_back("query");
    canClose = allow;
  };
  form.OnClose = [&](TObject*, TCloseAction&) { calls.push_back("close"); };
  form.Close();
  EXPECT_TRUE(form.Showing());
  allow = true;
  SendMessageW(Window(form), WM_CLOSE, 0, 0);  // the close button
  EXPECT_FALSE(form.Showing());
  EXPECT_EQ(calls, (std::vector<std::string>{"query", "query", "close"}));
}

// A form that records its drops.
class DropForm : public TForm {
 public:
  std::vector<std::string> names;
  void WMDropFiles(TDropFiles& drop) override {
    for (int i = 0; i < drop.Count(); ++i) names.push_back(drop.Name(i));
    drop.Finish();
  }
};

TEST(FormTest, DroppedFilesArriveWholeInTheCodePage) {
  DropForm form;
  form.DragAcceptFiles(true);
  EXPECT_TRUE(form.AcceptsDroppedFiles());
  // A drop as the shell makes it: DROPFILES, then the wide names, each ended by 0, then one more 0.
  const std::wstring names[] = {L"C:\\\u6570\u636E\\upd.sql", L"D:\\a b\\c.txt"};
  std::size_t chars = 1;
  for (const auto& n : names) chars += n.size() + 1;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  auto* p = reinterpret_cast<wchar_t*>(drop + 1);
  for (const auto& n : names) {
    std::memcpy(p, n.c_str(), (n.size() + 1) * sizeof(wchar_t));
    p += n.size() + 1;
  }
  GlobalUnlock(memory);
  SendMessageW(Window(form), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  EXPECT_EQ(form.names, (std::vector<std::string>{"C:\\\xCA\xFD\xBE\xDD\\upd.sql", "D:\\a b\\c.txt"}));
  form.DragAcceptFiles(false);
  EXPECT_FALSE(form.AcceptsDroppedFiles());
}

}  // namespace
}  // namespace tessaline
