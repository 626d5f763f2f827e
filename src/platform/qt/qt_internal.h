// The Qt side of the platform layer, shared by its own .cpp files only (never
// included from src/app): the control handle, the text conversion between the
// system code page and QString, fonts, colours and mouse state.
#pragma once

#include <QFont>
#include <QLineEdit>
#include <QMetaObject>
#include <QString>
#include <QWidget>
#include <Qt>

#include <memory>
#include <string>
#include <string_view>

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/native_window.h"
#include "platform/types.h"

namespace tessaline {

// One Qt widget behind a control, a form or a menu: the native window and
// nothing else (what the controls share lives in TControl and TForm).
// `widget` becomes null when Qt deletes the widget first (a menu's form going
// away), so the owner never touches a dead widget; a control's widget lives
// as long as the control (its form deletes it first).
struct ControlHandle {
  explicit ControlHandle(QWidget* w);
  ~ControlHandle();
  ControlHandle(const ControlHandle&) = delete;
  ControlHandle& operator=(const ControlHandle&) = delete;

  QWidget* widget = nullptr;

 private:
  QMetaObject::Connection destroyed_;
};

// A handle for a freshly made widget (for the constructors of TControl's
// subclasses, TMemo included).
ControlHandlePtr MakeControlHandle(QWidget* widget);

// The widget a control of `form` is a child of (the client area); null for no form.
QWidget* ClientWidget(TForm* form);

// Bytes of the system code page (every control's text) <-> QString,
// losslessly (core/codepage.h).
QString ToQString(std::string_view text);
std::string FromQString(const QString& text);
// The same for a text of another code page (a document's).
QString ToQString(std::string_view text, int codePage);
std::string FromQString(const QString& text, int codePage);

// The Qt font of a TFont: the family with CJK fallbacks, pixel height, style.
// A designed face that is not installed is drawn by its stand-ins
// (font_substitutes.h) at the size that gives the designed advances.
QFont ToQFont(const TFont& font);
// ToQFont with the one family that is actually drawn, as a font dialog must be
// given it to show that family.
QFont DrawnFont(const TFont& font);
// Back from Qt; the colour is not part of a QFont and is given.
TFont FromQFont(const QFont& font, TColor color);
QColor ToQColor(TColor color);
// Sets a widget's font and text colour.
void ApplyFont(QWidget* widget, const TFont& font);

// Shift state with the bit values the program's mouse handlers know:
// shift 1, alt 2, ctrl 4, left 8, right 16, middle 32, double click 64.
inline constexpr TShiftState kShiftShift = 1, kShiftAlt = 2, kShiftCtrl = 4, kShiftLeft = 8,
                             kShiftRight = 16, kShiftMiddle = 32, kShiftDouble = 64;
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
TMouseButton MouseButtonOf(Qt::MouseButton button);

// A line edit's MaxLength as the platform speaks of it: 0 for no limit.
int MaxLengthOf(const QLineEdit& edit);
void SetMaxLengthOf(QLineEdit& edit, int length);

// Raises a control's notify event (OnDblClick, OnDropDown, ...) from its
// widget: nothing without an owner or a handler, else the handler runs
// guarded, with the owner as the sender.
template <class Owner>
void RaiseNotify(Owner* owner, TNotifyEvent Owner::*event) {
  if (owner == nullptr || !(owner->*event)) return;
  RunHandler([owner, event] { (owner->*event)(owner); });
}

}  // namespace tessaline
