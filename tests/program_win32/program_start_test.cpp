// tessaline.exe started as a user starts it: its window is titled
// "Tessalinev8.0" with a client area of 400 x 450, and closing it ends the
// process with exit code 0.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring ProgramPath() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  path.erase(path.find_last_of(L"\\/") + 1);
  const std::string relative = TESSALINE_PROGRAM_RELATIVE;
  return path + std::wstring(relative.begin(), relative.end());
}

// The program's main window, once it is shown.
HWND WaitForWindow(DWORD processId, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 50) {
    HWND window = FindWindowW(L"TessalineForm", L"Tessalinev8.0");
    if (window != nullptr && IsWindowVisible(window)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(window, &owner);
      if (owner == processId) return window;
    }
    Sleep(50);
  }
  return nullptr;
}

// A folder of the program's own for %LOCALAPPDATA%: it neither finds nor
// leaves recovery copies of unsaved edits in the user's.
std::wstring FreshLocalAppData() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"tsl-program-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

TEST(ProgramTest, TheWindowIsTessalinev80With400By450AndClosingEndsTheProcess) {
  SetEnvironmentVariableW(L"LOCALAPPDATA", FreshLocalAppData().c_str());
  std::wstring command = L"\"" + ProgramPath() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process))
      << GetLastError();
  CloseHandle(process.hThread);
  HWND window = WaitForWindow(process.dwProcessId, 20000);
  ASSERT_NE(window, nullptr) << "no window titled Tessalinev8.0";
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right - client.left, 400);
  EXPECT_EQ(client.bottom - client.top, 450);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);

  PostMessageW(window, WM_CLOSE, 0, 0);  // the close button
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  EXPECT_EQ(exitCode, 0u);
  CloseHandle(process.hProcess);
}

}  // namespace
