// The seam and its desktop implementation on the Win32 API: MessageBoxW, the
// common dialogs (GetOpenFileNameW, GetSaveFileNameW, ChooseFontW),
// ShellExecuteW, Sleep, TerminateProcess, CreateProcessW.
#include "platform/win32/win32_internal.h"

#include <algorithm>
#include <cstdio>

#include "platform/system_seam.h"

namespace tessaline {

namespace {

constexpr wchar_t kProgramTitle[] = L"Tessaline";

// "描述|*.txt;*.sql|..." -> the dialog's "描述\0*.txt;*.sql\0...\0\0".
std::wstring FilterOf(const std::string& filter) {
  std::wstring wide = Wide(filter);
  if (wide.empty()) return std::wstring(2, L'\0');
  std::replace(wide.begin(), wide.end(), L'|', L'\0');
  wide.push_back(L'\0');
  wide.push_back(L'\0');
  return wide;
}

// One argument of a command line, quoted as CommandLineToArgvW reads it.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

class DesktopSeam : public SystemSeam {
 public:
  int MessageBox(const MessageBoxRequest& request) override {
    // Without an owner the box is a window of its own (the owner stays usable).
    // The answer is the button pressed (IDOK, IDYES, IDNO, IDCANCEL).
    return MessageBoxW(WindowOf(request.owner), Wide(request.text).c_str(), Wide(request.caption).c_str(),
                       request.flags | (request.owner != nullptr ? 0u : static_cast<unsigned>(MB_SETFOREGROUND)));
  }

  void ShowMessage(const std::string& text) override {
    MessageBoxW(GetActiveWindow(), Wide(text).c_str(), kProgramTitle, MB_OK);
  }

  void ShowErrorReport(const std::string& text) override {
    MessageBoxW(GetActiveWindow(), Wide(text).c_str(), kProgramTitle, MB_OK | MB_ICONERROR);
  }

  bool FileDialog(FileDialogRequest& request, std::string& chosen) override {
    const std::wstring filter = FilterOf(request.filter);
    const std::wstring defaultExt = Wide(request.defaultExt);
    std::wstring name = Wide(request.fileName);
    name.resize(std::max<std::size_t>(name.size() + 1, 32768), L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = WindowOf(request.owner);
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(std::max(1, request.filterIndex));
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
    // The document's folder when the program names one; else Windows' own choice.
    const std::wstring initialDir = Wide(request.initialDir);
    ofn.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
    // The name need not exist (a missing file fails in the load, with its
    // report). No OFN_OVERWRITEPROMPT: the name the dialog returns is not yet
    // the name written (the program's extension rule may change it), so the
    // program asks about an existing file itself, once it knows the final name.
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    const BOOL ok = request.kind == FileDialogRequest::Kind::Open ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
    if (!ok) return false;
    chosen = Narrow(name.c_str());
    request.filterIndex = static_cast<int>(ofn.nFilterIndex);
    return true;
  }

  bool FontDialog(TFont& font) override {
    // The dialog opens on the font as it is drawn: the family the screen
    // shows for its name, its height at the screen's DPI (the dialog shows
    // it in points), style and colour.
    HWND owner = GetActiveWindow();
    const int dpi = DpiOf(owner);
    LOGFONTW lf = DrawnLogFont(font, dpi);
    CHOOSEFONTW cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner;
    cf.lpLogFont = &lf;
    cf.rgbColors = font.Color;
    cf.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
    if (!ChooseFontW(&cf)) return false;
    font = FontOf(lf, cf.rgbColors, dpi);
    return true;
  }

  bool ShellOpen(const std::string& address) override {
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", Wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
  }

  void Sleep(unsigned milliseconds) override { ::Sleep(milliseconds); }

  bool TerminateProcess(int exitCode) override {
    std::fflush(nullptr);
    return ::TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode)) != FALSE;
  }

  void StartCommand(const std::vector<std::string>& argv) override {
    if (argv.empty()) return;
    std::wstring line;
    for (const std::string& arg : argv) {
      if (!line.empty()) line.push_back(L' ');
      line += Quoted(Wide(arg));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                       &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
};

}  // namespace

std::unique_ptr<SystemSeam> MakeDesktopSeam() { return std::make_unique<DesktopSeam>(); }

// Only when the process cannot end itself, the system's command ends it.
void TerminateOwnProcess(int exitCode) {
  if (Seam().TerminateProcess(exitCode)) return;
  Seam().StartCommand({"TaskKill", "/F", "/PID", std::to_string(GetCurrentProcessId())});
}

}  // namespace tessaline
