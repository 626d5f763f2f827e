// What each platform provides of the native window behind a control or a
// form. The shared logic of TControl and TForm (control_common.cpp: font
// inheritance, auto-size, focus while shown, Tab order, the form's owned
// controls, the close request) reaches the window only through these, so a
// platform implements them and the controls' own native parts, and nothing
// above. No platform type appears here.
//
// A control's native window lives as long as the control: the form deletes
// the controls it still owns before its own window goes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/types.h"

namespace tessaline {

struct ControlHandle;  // one per platform

namespace native {

// The ways a control takes the focus while it is shown; a hidden control
// takes none. Strong focus is Tab and click.
enum FocusWays : unsigned { kNoFocus = 0, kTabFocus = 1, kClickFocus = 2, kWheelFocus = 4 };

// ---- a control's window -------------------------------------------------------
// Makes the window a child of the form's client area and shows it with the
// form (no form: the window stays as it was made).
void AttachToForm(ControlHandle& control, TForm* form);
// Destroys the window; the handle goes with it.
void DestroyControlWindow(ControlHandlePtr& control);

// Position and size in the parent's client area.
TRect Bounds(const ControlHandle& control);
void SetBounds(ControlHandle& control, int left, int top, int width, int height);
void Move(ControlHandle& control, int left, int top);
// The size the window's content asks for (a label's text).
void FitToContent(ControlHandle& control);
TRect ScreenRect(const ControlHandle& control);

// Shown as far as the control is concerned (its form may still be hidden).
bool Shown(const ControlHandle& control);
// Hiding also gives the focus up.
void SetShown(ControlHandle& control, bool shown);
bool Enabled(const ControlHandle& control);
void SetEnabled(ControlHandle& control, bool enabled);

unsigned FocusWaysOf(const ControlHandle& control);
void SetFocusWays(ControlHandle& control, unsigned ways);
// Takes the focus if shown and enabled.
void TakeFocus(ControlHandle& control);
bool HasFocus(const ControlHandle& control);
// Tab walks the windows in this order.
void ChainTabOrder(const std::vector<ControlHandle*>& controls);

// The font and its colour; a form hands it on to the children without their own.
void SetFont(ControlHandle& window, const TFont& font);
void SetCursorShape(ControlHandle& control, TCursor cursor);
// The tooltip while the pointer rests on the window; "" for none. In the system code page.
void SetHint(ControlHandle& control, const std::string& hint);
// The name assistive technology reads for the window ("": the platform's own).
void SetAccessibleName(ControlHandle& control, const std::string& name);
// Hides the window from assistive technology (a decoration), or shows it again.
void SetAccessibilityHidden(ControlHandle& control, bool hidden);

// ---- a form's window ----------------------------------------------------------
// A top-level window for `form`, not yet shown.
ControlHandlePtr NewFormWindow(TForm& form);
// The form goes: its window stops calling it, then is destroyed.
void DestroyFormWindow(ControlHandlePtr& window);

}  // namespace native

// The form's window was asked to close (by the user or TForm::Close): runs
// OnCloseQuery, then OnClose, and answers whether the window closes. Closing
// the main form ends the message loop.
bool AnswerCloseRequest(TForm& form);

// ---- from the application object (application.cpp) ---------------------------
// A form going away stops being the application's main window.
void ForgetMainForm(TForm* form);
// RunHandler that also answers whether the handler finished without an error.
bool RunGuarded(const std::function<void()>& handler);

}  // namespace tessaline
