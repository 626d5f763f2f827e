// tessaline.exe started as a user starts it: its window is titled
// "Tessalinev8.0" with a client area of 400 x 450, and closing it ends the
// process with exit code 0; the manifest it carries gives it the common
// controls of version 6.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cwctype>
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

// The path of the comctl32.dll that the process has loaded, in lower case;
// "" when it has none.
std::wstring LoadedCommonControls(DWORD processId) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
  if (snapshot == INVALID_HANDLE_VALUE) return L"";
  std::wstring path;
  MODULEENTRY32W module{};
  module.dwSize = sizeof module;
  for (BOOL more = Module32FirstW(snapshot, &module); more; more = Module32NextW(snapshot, &module)) {
    std::wstring name = module.szModule;
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    if (name != L"comctl32.dll") continue;
    path = module.szExePath;
    for (wchar_t& c : path) c = static_cast<wchar_t>(std::towlower(c));
  }
  CloseHandle(snapshot);
  return path;
}

// Windows reads the manifest (resource 1 of type RT_MANIFEST) when it starts
// the program: the common controls are then those of version 6, the
// side-by-side assembly Microsoft.Windows.Common-Controls 6.0 (Wine's copy
// of it names itself 5.81, so its folder tells). What shows only on a real
// Windows (long paths, the DPI awareness, the Windows 10 and 11 behaviour,
// no elevation) is read from the manifest itself, namespaces included:
// Windows ignores a setting in another.
TEST(ProgramTest, ItsManifestGivesItTheCommonControlsOfVersion6) {
  HMODULE file =
      LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(file, nullptr) << GetLastError();
  HRSRC found = FindResourceW(file, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no manifest in the program";
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(file, found))),
                             SizeofResource(file, found));
  FreeLibrary(file);
  const char* const wanted[] = {
      R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
      R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>)",
      R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>)",
      R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>)",
      R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",
      R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
  };
  for (const char* setting : wanted) EXPECT_NE(manifest.find(setting), std::string::npos) << setting;

  std::wstring command = L"\"" + ProgramPath() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process))
      << GetLastError();
  CloseHandle(process.hThread);
  HWND window = WaitForWindow(process.dwProcessId, 20000);
  EXPECT_NE(window, nullptr) << "no window titled Tessalinev8.0";
  const std::wstring controls = LoadedCommonControls(process.dwProcessId);
  EXPECT_NE(controls.find(L"\\winsxs\\"), std::wstring::npos) << testing::PrintToString(controls);
  EXPECT_NE(controls.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6."), std::wstring::npos)
      << testing::PrintToString(controls);
  if (window != nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(process.hProcess);
}

}  // namespace
