// The window's controls, with code-page string interfaces. Each control is a
// native window (a Qt widget) behind an opaque handle; positions are pixels in
// the client area of the parent form. Events fire through RunHandler
// (application.h). What every platform shares (font inheritance, auto-size,
// focus while shown, the form's owned controls) lives in these classes
// (control_common.cpp); the handle holds only the native window.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace tessaline {

class TForm;
struct ControlHandle;  // the native window; defined by each platform
// Frees a handle (defined by each platform, where the handle is complete).
struct ControlHandleDelete {
  void operator()(ControlHandle* handle) const;
};
using ControlHandlePtr = std::unique_ptr<ControlHandle, ControlHandleDelete>;

class TControl : public TObject {
 public:
  ~TControl() override;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  const std::string& Name() const { return name_; }
  TForm* Parent() const { return parent_; }

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetBounds(int left, int top, int width, int height);

  bool Visible() const;
  void SetVisible(bool visible);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  void SetFocus();
  bool Focused() const;

  TFont Font() const;
  void SetFont(const TFont& font);
  TCursor Cursor() const;
  void SetCursor(TCursor cursor);
  // The tooltip shown while the pointer rests on the control ("" for none).
  std::string Hint() const;
  void SetHint(const std::string& hint);

  // The control's rectangle in screen coordinates (GetWindowRect).
  TRect ScreenRect() const;

  // What assistive technology (a screen reader) reads as the control's name,
  // in the system code page; "" leaves it to the platform (a label's text,
  // a box named by its label).
  std::string AccessibleName() const { return accessibleName_; }
  void SetAccessibleName(const std::string& name);

  ControlHandle* Handle() const { return handle_.get(); }

 protected:
  enum class TSizing { Fixed, FitContent };
  TControl(TForm* parent, std::string name, ControlHandlePtr handle,
           TSizing sizing = TSizing::Fixed);
  // An auto-sized control takes the size of its content again (after its
  // text or font changed).
  void FitToContent();

 private:
  friend class TForm;
  TForm* parent_;
  std::string name_;
  ControlHandlePtr handle_;
  std::optional<TFont> font_;  // the control's own font; none: the form's
  TCursor cursor_ = TCursor::crDefault;
  std::string hint_;
  std::string accessibleName_;
  bool autoSize_ = false;      // the size follows the content (labels)
  unsigned focusWays_ = 0;     // how it takes the focus while shown (native::FocusWays)
};

class TLabel : public TControl {
 public:
  // Sizes itself to its text (the width given is the designed one).
  TLabel(TForm* parent, std::string name);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // The control the label names (the VCL's FocusControl): assistive
  // technology reports the label as labelling it, and the control takes the
  // caption as its accessible name (without the caption's decoration: a
  // trailing colon and framing arrows), kept in step with SetCaption. Null
  // unsets it; a control that goes away unsets it too.
  TControl* FocusControl() const;
  void SetFocusControl(TControl* control);
  // A caption before a number (the status row): assistive technology reads
  // the number with what it counts, "总行数：1024", the name kept in step
  // with the number's text (the caption is taken as it stands now).
  void NameNumber(TLabel* number);
  // Drawn for the eye only (a rule of dashes): assistive technology skips it.
  bool Decorative() const { return decorative_; }
  void SetDecorative(bool decorative);
  TNotifyEvent OnDblClick;
  TNotifyEvent OnMouseLeave;
  TMouseMoveEvent OnMouseMove;

 private:
  // Gives the focus control the name this label's caption makes (both ports).
  void NameFocusControl();
  // After a caption change: this label's own name, and its focus control's.
  void CaptionChanged();
  TControl* focusControl_ = nullptr;
  std::string namePrefix_;  // "caption：" when a caption names this number
  bool decorative_ = false;
};

// The name a caption gives the control it labels: the caption without what is
// drawn for the eye only (colons, arrows, blanks at either end), so that
// "文件名：" names its box "文件名" and "↓列数设置↓" names "列数设置".
std::string AccessibleNameOfCaption(const std::string& caption);

class TEdit : public TControl {
 public:
  TEdit(TForm* parent, std::string name);
  std::string Text() const;
  void SetText(const std::string& text);
  void Clear() { SetText(""); }
  bool ReadOnly() const;
  void SetReadOnly(bool readOnly);
  // The most the box holds, in UTF-16 units (0: no limit, the start-up
  // state): the user's typing and pastes, and a text the program sets, are
  // cut at it.
  int MaxLength() const;
  void SetMaxLength(int length);
  // Pastes the clipboard's text over the selection, as Ctrl+V does.
  void PasteFromClipboard();
  TNotifyEvent OnDblClick;
  // Raised once the user's typing or paste was cut at MaxLength, after the
  // box holds what was taken (never from inside the native edit).
  TNotifyEvent OnMaxText;
};

class TButton : public TControl {
 public:
  TButton(TForm* parent, std::string name);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // A click as the user makes it: nothing when disabled or hidden.
  void Click();
  TNotifyEvent OnClick;
};

enum class TComboBoxStyle { csDropDown, csDropDownList };

class TComboBox : public TControl {
 public:
  TComboBox(TForm* parent, std::string name, TComboBoxStyle style);
  TComboBoxStyle Style() const;
  std::string Text() const;
  void SetText(const std::string& text);  // csDropDownList: selects the item of that text, or none
  // Clears the list and the text.
  void Clear();
  void AddItem(const std::string& item);
  // Replaces the whole list at once (one repaint, for long lists); keeps the text.
  void SetItems(const std::vector<std::string>& items);
  // Replaces the list with an empty item followed by the decimal numbers 1 to
  // `last`. The items are made when they are shown, so a list of millions of
  // numbers costs no memory and no time; AddItem afterwards appends as usual.
  void SetNumberedItems(int last);
  int ItemCount() const;
  std::string Item(int index) const;
  int ItemIndex() const;  // -1 for none
  void SetItemIndex(int index);
  int ItemHeight() const;
  void SetItemHeight(int height);
  // Opens the list as the user does: OnDropDown runs first, then the list shows.
  void DropDown();
  bool DroppedDown() const;
  void CloseUp();
  // The most the edit part of a csDropDown box holds, in UTF-16 units (0: no
  // limit, the start-up state), as TEdit::MaxLength.
  int MaxLength() const;
  void SetMaxLength(int length);
  // Pastes the clipboard's text into the edit part, as Ctrl+V does.
  void PasteFromClipboard();
  TNotifyEvent OnDropDown;
  // As TEdit::OnMaxText, for the edit part.
  TNotifyEvent OnMaxText;
};

class TImage : public TControl {
 public:
  TImage(TForm* parent, std::string name);
  // Loads a picture from PNG bytes; stretched to fill the control.
  void SetPicturePng(const std::string& pngBytes);
  bool Stretch() const;
  void SetStretch(bool stretch);
};

// The files of one drop: all names, each whole, in the system code page.
class TDropFiles {
 public:
  explicit TDropFiles(std::vector<std::string> names) : names_(std::move(names)) {}
  int Count() const { return static_cast<int>(names_.size()); }
  std::string Name(int index) const { return names_.at(static_cast<std::size_t>(index)); }
  void Finish() { finished_ = true; }
  bool Finished() const { return finished_; }

 private:
  std::vector<std::string> names_;
  bool finished_ = false;
};

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// A top-level window with a fixed client area: single border, only the
// close button, not resizable.
class TForm : public TObject {
 public:
  TForm();
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  void SetClientSize(int width, int height);
  int ClientWidth() const;
  int ClientHeight() const;
  void SetColor(TColor color);
  void SetFont(const TFont& font);  // inherited by controls that set none
  TFont Font() const;
  // Centres the window on the screen.
  void CenterOnScreen();
  TPoint Position() const;  // the window's top-left on screen
  // The order in which Tab walks the controls; hidden ones take no focus.
  void SetTabOrder(const std::vector<TControl*>& controls);
  void DragAcceptFiles(bool accept);
  bool AcceptsDroppedFiles() const;
  void SetIcon(const std::string& pngBytes);

  void Show();
  bool Showing() const;
  // Asks to close: OnCloseQuery, then OnClose.
  void Close();

  TNotifyEvent OnCreate;
  std::function<void(TObject* sender, bool& canClose)> OnCloseQuery;
  std::function<void(TObject* sender, TCloseAction& action)> OnClose;

  // Files dropped onto the window arrive here.
  virtual void WMDropFiles(TDropFiles& drop);

  ControlHandle* Handle() const { return handle_.get(); }

 private:
  friend class TControl;
  ControlHandlePtr handle_;
  TFont font_;
  std::vector<TControl*> controls_;  // the controls it still owns, in the order made
};

}  // namespace tessaline
