// The popup menu: plain items in one column, captions with "&" accelerators.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/types.h"

namespace tessaline {

class TForm;

class TMenuItem : public TObject {
 public:
  TMenuItem(std::string name, std::string caption) : name_(std::move(name)), caption_(std::move(caption)) {}
  const std::string& Name() const { return name_; }
  const std::string& Caption() const { return caption_; }
  // Runs OnClick as a choice in the menu does.
  void Click();
  TNotifyEvent OnClick;

 private:
  std::string name_;
  std::string caption_;
};

class TPopupMenu : public TObject {
 public:
  explicit TPopupMenu(TForm* owner);
  ~TPopupMenu() override;
  // Appends an item; the menu owns it.
  TMenuItem* Add(std::string name, std::string caption);
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Item(int index) const { return items_.at(static_cast<std::size_t>(index)).get(); }
  // Opens the menu at a point in screen coordinates; returns at once, the
  // chosen item's OnClick runs from the event loop.
  void Popup(int x, int y);
  bool IsOpen() const;
  TPoint LastPopupPoint() const { return lastPopup_; }
  void CloseMenu();

 private:
  TForm* owner_;
  std::vector<std::unique_ptr<TMenuItem>> items_;
  TPoint lastPopup_;
  ControlHandlePtr handle_;
};

// The mouse pointer's position in screen coordinates.
TPoint MouseCursorPos();

}  // namespace tessaline
