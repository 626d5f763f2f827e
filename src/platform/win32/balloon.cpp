// The balloon tip as what it stands for: a tooltip window of the common
// controls ("tooltips_class32") with TTS_BALLOON, tracking one tool at a
// point on the screen. Shown by TTM_TRACKACTIVATE and painted at once.
#include "platform/balloon.h"

#include "platform/win32/win32_internal.h"

#include <algorithm>
#include <vector>

#include "platform/win32/balloon_internal.h"

namespace tessaline {

HINSTANCE HInstance() { return GetModuleHandleW(nullptr); }

namespace {
bool g_createFails = false;
std::vector<TBalloonTip*>& Live() {
  static std::vector<TBalloonTip*> live;
  return live;
}
// Counts the window's paints (balloon_probe.h), then lets the tooltip paint.
LRESULT CALLBACK CountPaints(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR paints) {
  if (message == WM_PAINT) ++*reinterpret_cast<int*>(paints);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

struct TBalloonTip::Impl {
  HWND hwnd = nullptr;
  std::vector<TToolInfo> tools;
  std::wstring text;  // the shown tool's text, alive while the window may read it
  std::int32_t icon = TTI_NONE;
  std::string title;
  std::string shownText;
  TPoint track;
  bool showing = false;
  int paints = 0;  // WM_PAINT handled by the window

  // The system's record of a tool: the owner window and the id identify it.
  TOOLINFOW Native(const TToolInfo& tool) {
    TOOLINFOW ti{};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.uFlags = tool.uFlags;
    ti.hwnd = tool.hwnd != nullptr ? tool.hwnd->Handle()->hwnd : nullptr;
    ti.uId = tool.uId;
    ti.hinst = reinterpret_cast<::HINSTANCE>(const_cast<void*>(tool.hinst));
    text = Wide(tool.lpszText);
    ti.lpszText = text.data();
    return ti;
  }
  const TToolInfo* Find(const TToolInfo& tool) const {
    for (const TToolInfo& t : tools) {
      if (t.hwnd == tool.hwnd && t.uId == tool.uId) return &t;
    }
    return nullptr;
  }
};

TBalloonTip::TBalloonTip() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<TBalloonTip> TBalloonTip::Create() {
  if (g_createFails) return nullptr;
  HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_NOPREFIX | TTS_BALLOON | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) return nullptr;
  std::unique_ptr<TBalloonTip> tip(new TBalloonTip);
  tip->impl_->hwnd = hwnd;
  SetWindowSubclass(hwnd, &CountPaints, 1, reinterpret_cast<DWORD_PTR>(&tip->impl_->paints));
  // A long text wraps at 300 pixels, as on every platform.
  SendMessageW(hwnd, TTM_SETMAXTIPWIDTH, 0, 300);
  Live().push_back(tip.get());
  return tip;
}

void TBalloonTip::SetCreateFailsForTesting(bool fail) { g_createFails = fail; }

TBalloonTip::~TBalloonTip() {
  auto& live = Live();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if (impl_->hwnd != nullptr) {
    RemoveWindowSubclass(impl_->hwnd, &CountPaints, 1);
    DestroyWindow(impl_->hwnd);
  }
}

void TBalloonTip::MakeTopmost() {
  SetWindowPos(impl_->hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool TBalloonTip::AddTool(const TToolInfo& tool) {
  if (tool.cbSize != kToolInfoSize) return false;
  TOOLINFOW ti = impl_->Native(tool);
  if (!SendMessageW(impl_->hwnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti))) return false;
  impl_->tools.push_back(tool);
  return true;
}

void TBalloonTip::SetTitle(std::int32_t icon, const std::string& title) {
  impl_->icon = icon >= TTI_NONE && icon <= TTI_ERROR ? icon : TTI_NONE;
  impl_->title = title;
  SendMessageW(impl_->hwnd, TTM_SETTITLEW, static_cast<WPARAM>(impl_->icon),
               reinterpret_cast<LPARAM>(Wide(title).c_str()));
}

void TBalloonTip::TrackPosition(std::uint32_t packedPoint) {
  impl_->track = TPoint{static_cast<std::int16_t>(packedPoint & 0xFFFF), static_cast<std::int16_t>(packedPoint >> 16)};
  SendMessageW(impl_->hwnd, TTM_TRACKPOSITION, 0, static_cast<LPARAM>(packedPoint));
}

void TBalloonTip::TrackActivate(bool show, const TToolInfo& tool) {
  const TToolInfo* known = impl_->Find(tool);
  if (known == nullptr) return;
  TOOLINFOW ti = impl_->Native(*known);
  // The tool's text is given again before it shows, so that the window
  // measures and draws the text it is to show (never an empty body).
  if (show) SendMessageW(impl_->hwnd, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  SendMessageW(impl_->hwnd, TTM_TRACKACTIVATE, show ? TRUE : FALSE, reinterpret_cast<LPARAM>(&ti));
  impl_->showing = show;
  impl_->shownText = show ? known->lpszText : std::string();
  // On screen before the call returns, even if the window thread blocks next.
  if (show) {
    RedrawWindow(impl_->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    PresentPaintedWindows();
  }
}

bool TBalloonTip::Showing() const { return impl_->showing && IsWindowVisible(impl_->hwnd); }
bool TBalloonTip::Topmost() const { return (GetWindowLongPtrW(impl_->hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
bool TBalloonTip::Active() const { return GetActiveWindow() == impl_->hwnd; }
std::int32_t TBalloonTip::Icon() const { return impl_->icon; }
std::string TBalloonTip::Title() const { return impl_->title; }
std::string TBalloonTip::Text() const { return impl_->shownText; }
TPoint TBalloonTip::TrackPoint() const { return impl_->track; }

TRect TBalloonTip::ScreenRect() const {
  RECT r{};
  GetWindowRect(impl_->hwnd, &r);
  return TRect{r.left, r.top, r.right, r.bottom};
}

HWND BalloonWindowView::Window(const TBalloonTip& tip) { return tip.impl_->hwnd; }
int BalloonWindowView::PaintCount(const TBalloonTip& tip) { return tip.impl_->paints; }

TBalloonTip* TBalloonTip::Current() { return Live().empty() ? nullptr : Live().back(); }
int TBalloonTip::LiveCount() { return static_cast<int>(Live().size()); }

}  // namespace tessaline
