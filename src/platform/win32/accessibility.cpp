// What assistive technology reads of the standard controls: names and
// decorations given through MSAA's dynamic annotation (IAccPropServices),
// which UI Automation's proxies for the standard controls read too.
#include <initguid.h>

#include "platform/win32/win32_internal.h"

#include <oleacc.h>

#include "platform/native_window.h"

namespace tessaline {
namespace {

// The annotation service of this thread (the window's), or null where the
// system has none.
IAccPropServices* Annotations() {
  static IAccPropServices* const services = [] {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)com;  // S_FALSE or a different model: COM is usable either way
    IAccPropServices* p = nullptr;
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                reinterpret_cast<void**>(&p)))) {
      return static_cast<IAccPropServices*>(nullptr);
    }
    return p;
  }();
  return services;
}

void Clear(HWND hwnd, const MSAAPROPID& property) {
  if (IAccPropServices* services = Annotations()) {
    services->ClearHwndProps(hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &property, 1);
  }
}

}  // namespace

namespace native {

void SetAccessibleName(ControlHandle& control, const std::string& name) {
  IAccPropServices* services = Annotations();
  if (services == nullptr || control.hwnd == nullptr) return;
  if (name.empty()) {
    Clear(control.hwnd, PROPID_ACC_NAME);
    return;
  }
  services->SetHwndPropStr(control.hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                           Wide(name).c_str());
}

// A decoration is an invisible separator without a name: screen readers skip it.
void SetAccessibilityHidden(ControlHandle& control, bool hidden) {
  IAccPropServices* services = Annotations();
  if (services == nullptr || control.hwnd == nullptr) return;
  if (!hidden) {
    const MSAAPROPID properties[] = {PROPID_ACC_NAME, PROPID_ACC_ROLE, PROPID_ACC_STATE};
    services->ClearHwndProps(control.hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, properties, 3);
    return;
  }
  VARIANT role;
  VariantInit(&role);
  role.vt = VT_I4;
  role.lVal = ROLE_SYSTEM_SEPARATOR;
  services->SetHwndProp(control.hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_ROLE, role);
  VARIANT state;
  VariantInit(&state);
  state.vt = VT_I4;
  state.lVal = STATE_SYSTEM_INVISIBLE;
  services->SetHwndProp(control.hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_STATE, state);
  services->SetHwndPropStr(control.hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME, L"");
}

}  // namespace native
}  // namespace tessaline
