// The combo box on the Win32 COMBOBOX (CBS_DROPDOWN, CBS_DROPDOWNLIST): the
// items are kept here, the window's list shows them; the drop-down event
// runs before the list opens, whether the user or the program opens it.
#include "platform/win32/win32_internal.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tessaline {

namespace {

// The window's list holds at most this many items: a list of numbers up to
// a line's width in columns can run into the millions, which no combo box
// list can carry; the items past it stay in the control (Item, ItemCount)
// and can be typed into a csDropDown box.
constexpr int kShownItems = 65536;

struct ComboState {
  std::vector<std::string> items;  // after the numbered ones
  int numbered = -1;               // SetNumberedItems: "" and 1..numbered come first
  bool openingByProgram = false;
  int maxLength = 0;               // CB_LIMITTEXT's limit of the edit part; 0: none
};

// One state per combo box, kept beside its window.
ComboState& StateOf(const ControlHandle* h) {
  return *reinterpret_cast<ComboState*>(GetPropW(h->hwnd, L"TessalineCombo"));
}

int CountOf(const ComboState& s) { return (s.numbered >= 0 ? s.numbered + 1 : 0) + static_cast<int>(s.items.size()); }

std::string ItemOf(const ComboState& s, int index) {
  if (s.numbered >= 0) {
    if (index == 0) return std::string();
    if (index <= s.numbered) return std::to_string(index);
    index -= s.numbered + 1;
  }
  return s.items.at(static_cast<std::size_t>(index));
}

void Refill(HWND hwnd, const ComboState& s) {
  const std::wstring text = WindowText(hwnd);
  SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
  SendMessageW(hwnd, CB_RESETCONTENT, 0, 0);
  const int count = std::min(CountOf(s), kShownItems);
  SendMessageW(hwnd, CB_INITSTORAGE, static_cast<WPARAM>(count), static_cast<LPARAM>(count) * 8);
  for (int i = 0; i < count; ++i) {
    SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(ItemOf(s, i)).c_str()));
  }
  SetWindowTextW(hwnd, text.c_str());
  SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(hwnd, nullptr, TRUE);
}

DWORD StyleOf(TComboBoxStyle style) {
  return WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_AUTOHSCROLL |
         (style == TComboBoxStyle::csDropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN);
}

}  // namespace

TComboBox::TComboBox(TForm* parent, std::string name, TComboBoxStyle style)
    : TControl(parent, std::move(name), MakeChildWindow(parent, L"COMBOBOX", StyleOf(style))) {
  ControlHandle* h = Handle();
  auto* state = new ComboState;
  SetPropW(h->hwnd, L"TessalineCombo", state);
  h->onCommand = [this, state](UINT code) {
    if (code == CBN_DROPDOWN && !state->openingByProgram) RaiseNotify(this, &TComboBox::OnDropDown);
  };
  h->onMessage = [this, h](UINT message, WPARAM wParam, LPARAM, LRESULT&) {
    if (message == WM_NCDESTROY) delete reinterpret_cast<ComboState*>(RemovePropW(h->hwnd, L"TessalineCombo"));
    // The edit part tells the box of a cut input from inside the paste: the
    // event runs once the paste is done.
    if (message == WM_COMMAND && HIWORD(wParam) == EN_MAXTEXT) PostMessageW(h->hwnd, kMaxTextMessage, 0, 0);
    if (message == kMaxTextMessage) {
      RaiseNotify(this, &TComboBox::OnMaxText);
      return true;
    }
    return false;
  };
  // The edit part holds any length until the program sets a limit, as an edit box does.
  SendMessageW(h->hwnd, CB_LIMITTEXT, 0, 0);
}

TComboBoxStyle TComboBox::Style() const {
  return (GetWindowLongPtrW(Handle()->hwnd, GWL_STYLE) & 3) == CBS_DROPDOWNLIST ? TComboBoxStyle::csDropDownList
                                                                               : TComboBoxStyle::csDropDown;
}

std::string TComboBox::Text() const { return WindowTextBytes(Handle()->hwnd); }

void TComboBox::SetText(const std::string& text) {
  HWND hwnd = Handle()->hwnd;
  if (Style() == TComboBoxStyle::csDropDownList) {
    const ComboState& s = StateOf(Handle());
    int found = -1;
    for (int i = 0, n = std::min(CountOf(s), kShownItems); i < n && found < 0; ++i) {
      if (ItemOf(s, i) == text) found = i;
    }
    SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
  } else {
    SetWindowTextW(hwnd, CutToLimit(Wide(text), StateOf(Handle()).maxLength).c_str());
  }
}

void TComboBox::Clear() {
  ComboState& s = StateOf(Handle());
  s.items.clear();
  s.numbered = -1;
  SendMessageW(Handle()->hwnd, CB_RESETCONTENT, 0, 0);
  SetWindowTextW(Handle()->hwnd, L"");
}

void TComboBox::AddItem(const std::string& item) {
  ComboState& s = StateOf(Handle());
  s.items.push_back(item);
  if (CountOf(s) <= kShownItems) {
    SendMessageW(Handle()->hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
  }
}

void TComboBox::SetItems(const std::vector<std::string>& items) {
  ComboState& s = StateOf(Handle());
  s.items = items;
  s.numbered = -1;
  Refill(Handle()->hwnd, s);
}

void TComboBox::SetNumberedItems(int last) {
  ComboState& s = StateOf(Handle());
  s.items.clear();
  s.numbered = std::max(0, last);
  Refill(Handle()->hwnd, s);
}

int TComboBox::ItemCount() const { return CountOf(StateOf(Handle())); }
std::string TComboBox::Item(int index) const { return ItemOf(StateOf(Handle()), index); }

int TComboBox::ItemIndex() const {
  return static_cast<int>(SendMessageW(Handle()->hwnd, CB_GETCURSEL, 0, 0));  // CB_ERR is -1
}

void TComboBox::SetItemIndex(int index) {
  SendMessageW(Handle()->hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  if (index < 0 && Style() == TComboBoxStyle::csDropDown) SetWindowTextW(Handle()->hwnd, L"");
}

int TComboBox::ItemHeight() const { return static_cast<int>(SendMessageW(Handle()->hwnd, CB_GETITEMHEIGHT, 0, 0)); }

void TComboBox::SetItemHeight(int height) {
  SendMessageW(Handle()->hwnd, CB_SETITEMHEIGHT, 0, height);
}

int TComboBox::MaxLength() const { return StateOf(Handle()).maxLength; }

void TComboBox::SetMaxLength(int length) {
  if (Style() != TComboBoxStyle::csDropDown) return;
  StateOf(Handle()).maxLength = length > 0 ? length : 0;
  SendMessageW(Handle()->hwnd, CB_LIMITTEXT, static_cast<WPARAM>(length > 0 ? length : 0), 0);
}

void TComboBox::PasteFromClipboard() {
  if (Style() == TComboBoxStyle::csDropDown) SendMessageW(Handle()->hwnd, WM_PASTE, 0, 0);
}

void TComboBox::DropDown() {
  RaiseNotify(this, &TComboBox::OnDropDown);
  ComboState& s = StateOf(Handle());
  s.openingByProgram = true;
  SendMessageW(Handle()->hwnd, CB_SHOWDROPDOWN, TRUE, 0);
  s.openingByProgram = false;
}

bool TComboBox::DroppedDown() const { return SendMessageW(Handle()->hwnd, CB_GETDROPPEDSTATE, 0, 0) != 0; }

void TComboBox::CloseUp() { SendMessageW(Handle()->hwnd, CB_SHOWDROPDOWN, FALSE, 0); }

}  // namespace tessaline
