// The combo box on the Win32 COMBOBOX (CBS_DROPDOWN, CBS_DROPDOWNLIST): the
// items are kept here, the window's list shows them; the drop-down event
// runs before the list opens, whether the user or the program opens it.
//
// The box is as high as designed and its list drops below it with room for
// kDropDownCount items of the item height: the window of a drop-down combo
// box is given the height of its field and its list together (its own
// GetWindowRect stays the field's), and the items are drawn here
// (CBS_OWNERDRAWFIXED), which is what makes the system keep their height.
//
// The window's list follows the control's items when it is needed: when the
// list is about to be shown, the box takes the focus (its keys walk the
// items) or an index is asked for, and only when the items differ from what
// the window holds. The status refresh clears the column list and gives it
// the numbers again every second, and an open of a long line gives it tens
// of thousands: neither costs the window anything until the user turns to
// the list.
#include "platform/win32/win32_internal.h"

#include "platform/combo_probe.h"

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
// How many items the dropped list shows before it scrolls.
constexpr int kDropDownCount = 8;
// The field's frame: a field of height h shows text h - kFieldFrame high.
constexpr int kFieldFrame = 6;

struct Items {
  std::vector<std::string> strings;  // after the numbered ones
  int numbered = -1;                 // SetNumberedItems: "" and 1..numbered come first
  friend bool operator==(const Items&, const Items&) = default;
};

struct ComboState {
  Items items;        // the control's
  Items shown;        // what the window's list holds
  bool openingByProgram = false;
  int maxLength = 0;               // CB_LIMITTEXT's limit of the edit part; 0: none
  RECT designed{0, 0, 0, 0};  // left, top, width, height as the program placed the box
  bool placed = false;
  int itemHeight = 0;  // 0: as the window measured
};

// One state per combo box, kept beside its window.
ComboState& StateOf(const ControlHandle* h) {
  return *reinterpret_cast<ComboState*>(GetPropW(h->hwnd, L"TessalineCombo"));
}

int CountOf(const Items& s) { return (s.numbered >= 0 ? s.numbered + 1 : 0) + static_cast<int>(s.strings.size()); }

std::string ItemOf(const Items& s, int index) {
  if (s.numbered >= 0) {
    if (index == 0) return std::string();
    if (index <= s.numbered) return std::to_string(index);
    index -= s.numbered + 1;
  }
  return s.strings.at(static_cast<std::size_t>(index));
}

// The window's list becomes the control's items; the typed text stays.
void Refill(HWND hwnd, ComboState& s) {
  const std::wstring text = WindowText(hwnd);
  SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
  SendMessageW(hwnd, CB_RESETCONTENT, 0, 0);
  const int count = std::min(CountOf(s.items), kShownItems);
  SendMessageW(hwnd, CB_INITSTORAGE, static_cast<WPARAM>(count), static_cast<LPARAM>(count) * 8);
  for (int i = 0; i < count; ++i) {
    SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(ItemOf(s.items, i)).c_str()));
  }
  SetWindowTextW(hwnd, text.c_str());
  SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(hwnd, nullptr, TRUE);
  s.shown = s.items;
}

void SyncNow(HWND hwnd, ComboState& s) {
  if (!(s.shown == s.items)) Refill(hwnd, s);
}


// The box at its designed place and height, its window high enough for the
// field and the dropped list, the items at their height: all in the
// device's pixels at the window's DPI.
void Place(HWND hwnd, const ComboState& s) {
  const int dpi = DpiOf(hwnd);
  if (s.itemHeight > 0) SendMessageW(hwnd, CB_SETITEMHEIGHT, 0, std::max(1, ToDevice(s.itemHeight, dpi)));
  if (!s.placed) return;
  const int height = ToDevice(static_cast<int>(s.designed.bottom), dpi);
  SendMessageW(hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), std::max(1, height - kFieldFrame));
  RECT r{};
  GetWindowRect(hwnd, &r);
  if (r.bottom - r.top != height) {
    // A system whose field frame differs: the text height makes up the difference.
    SendMessageW(hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                 std::max(1, height - kFieldFrame + height - static_cast<int>(r.bottom - r.top)));
    GetWindowRect(hwnd, &r);
  }
  const int field = r.bottom - r.top;
  const int item = static_cast<int>(SendMessageW(hwnd, CB_GETITEMHEIGHT, 0, 0));
  const int list = kDropDownCount * std::max(1, item) + 2;  // the list's border above and below
  SetWindowPos(hwnd, nullptr, ToDevice(static_cast<int>(s.designed.left), dpi),
               ToDevice(static_cast<int>(s.designed.top), dpi), ToDevice(static_cast<int>(s.designed.right), dpi),
               field + list, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The field and the list's items: the item's text in the box's font, on the
// highlight when it is the selected one, centred in the item's height.
void DrawItem(const ControlHandle& h, const DRAWITEMSTRUCT& d) {
  const bool selected = (d.itemState & ODS_SELECTED) != 0;
  const bool disabled = (d.itemState & ODS_DISABLED) != 0;
  FillRect(d.hDC, &d.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  if (d.itemID != static_cast<UINT>(-1)) {
    const LRESULT length = SendMessageW(d.hwndItem, CB_GETLBTEXTLEN, d.itemID, 0);
    if (length > 0) {
      std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
      const LRESULT got = SendMessageW(d.hwndItem, CB_GETLBTEXT, d.itemID, reinterpret_cast<LPARAM>(text.data()));
      text.resize(static_cast<std::size_t>(std::max<LRESULT>(0, got)));
      SetBkMode(d.hDC, TRANSPARENT);
      SetTextColor(d.hDC, disabled   ? GetSysColor(COLOR_GRAYTEXT)
                          : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                     : h.textColor);
      RECT r = d.rcItem;
      r.left += 2;
      DrawTextW(d.hDC, text.c_str(), static_cast<int>(text.size()), &r,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
    }
  }
  if (d.itemState & ODS_FOCUS) DrawFocusRect(d.hDC, &d.rcItem);
}

DWORD StyleOf(TComboBoxStyle style) {
  return WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_AUTOHSCROLL | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS |
         (style == TComboBoxStyle::csDropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN);
}

}  // namespace

TComboBox::TComboBox(TForm* parent, std::string name, TComboBoxStyle style)
    : TControl(parent, std::move(name), MakeChildWindow(parent, L"COMBOBOX", StyleOf(style))) {
  ControlHandle* h = Handle();
  auto* state = new ComboState;
  SetPropW(h->hwnd, L"TessalineCombo", state);
  SendMessageW(h->hwnd, CB_SETMINVISIBLE, kDropDownCount, 0);
  h->onCommand = [this, h, state](UINT code) {
    if (code == CBN_DROPDOWN) {
      if (!state->openingByProgram) RaiseNotify(this, &TComboBox::OnDropDown);
      SyncNow(h->hwnd, *state);  // the list about to show holds the items
    } else if (code == CBN_SETFOCUS) {
      SyncNow(h->hwnd, *state);  // the keys walk the items
    }
  };
  h->onDrawItem = [h](const DRAWITEMSTRUCT& d) { DrawItem(*h, d); };
  h->setBounds = [h, state](int left, int top, int width, int height) {
    state->designed = RECT{left, top, width, height};
    state->placed = true;
    Place(h->hwnd, *state);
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

std::string TComboBox::Text() const {
  // A list box's text is its selected item's: the window's list must hold them.
  if (Style() == TComboBoxStyle::csDropDownList) SyncNow(Handle()->hwnd, StateOf(Handle()));
  return WindowTextBytes(Handle()->hwnd);
}

void TComboBox::SetText(const std::string& text) {
  HWND hwnd = Handle()->hwnd;
  if (Style() == TComboBoxStyle::csDropDownList) {
    ComboState& s = StateOf(Handle());
    SyncNow(hwnd, s);
    int found = -1;
    for (int i = 0, n = std::min(CountOf(s.items), kShownItems); i < n && found < 0; ++i) {
      if (ItemOf(s.items, i) == text) found = i;
    }
    SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
  } else {
    SetWindowTextW(hwnd, CutToLimit(Wide(text), StateOf(Handle()).maxLength).c_str());
  }
}

void TComboBox::Clear() {
  ComboState& s = StateOf(Handle());
  s.items = Items{};
  HWND hwnd = Handle()->hwnd;
  if (Style() == TComboBoxStyle::csDropDownList) {
    SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  } else {
    SetWindowTextW(hwnd, L"");
  }
}

void TComboBox::AddItem(const std::string& item) {
  ComboState& s = StateOf(Handle());
  HWND hwnd = Handle()->hwnd;
  const bool inStep = s.shown == s.items;
  s.items.strings.push_back(item);
  if (inStep && CountOf(s.items) <= kShownItems) {
    // One more item at the end: the window takes it as it is.
    SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    s.shown = s.items;
  } else if (inStep) {
    s.shown = s.items;  // past what the window's list holds
  }
}

void TComboBox::SetItems(const std::vector<std::string>& items) {
  ComboState& s = StateOf(Handle());
  s.items = Items{items, -1};
}

void TComboBox::SetNumberedItems(int last) {
  ComboState& s = StateOf(Handle());
  s.items = Items{{}, std::max(0, last)};
}

int TComboBox::ItemCount() const { return CountOf(StateOf(Handle()).items); }
std::string TComboBox::Item(int index) const { return ItemOf(StateOf(Handle()).items, index); }

int TComboBox::ItemIndex() const {
  SyncNow(Handle()->hwnd, StateOf(Handle()));
  return static_cast<int>(SendMessageW(Handle()->hwnd, CB_GETCURSEL, 0, 0));  // CB_ERR is -1
}

void TComboBox::SetItemIndex(int index) {
  SyncNow(Handle()->hwnd, StateOf(Handle()));
  SendMessageW(Handle()->hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  if (index < 0 && Style() == TComboBoxStyle::csDropDown) SetWindowTextW(Handle()->hwnd, L"");
}

int TComboBox::ItemHeight() const {
  const ComboState& s = StateOf(Handle());
  HWND hwnd = Handle()->hwnd;
  const int device = static_cast<int>(SendMessageW(hwnd, CB_GETITEMHEIGHT, 0, 0));
  const int dpi = DpiOf(hwnd);
  if (s.itemHeight > 0 && ToDevice(s.itemHeight, dpi) == device) return s.itemHeight;
  return ToDesigned(device, dpi);
}

void TComboBox::SetItemHeight(int height) {
  ComboState& s = StateOf(Handle());
  s.itemHeight = std::max(1, height);
  Place(Handle()->hwnd, s);  // the list's room follows the items' height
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
  SyncNow(Handle()->hwnd, s);
  s.openingByProgram = true;
  SendMessageW(Handle()->hwnd, CB_SHOWDROPDOWN, TRUE, 0);
  s.openingByProgram = false;
}

bool TComboBox::DroppedDown() const { return SendMessageW(Handle()->hwnd, CB_GETDROPPEDSTATE, 0, 0) != 0; }

void TComboBox::CloseUp() { SendMessageW(Handle()->hwnd, CB_SHOWDROPDOWN, FALSE, 0); }

// ---- the open list on the screen (combo_probe.h) ----

namespace {
HWND OpenList(const TComboBox& box) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (!GetComboBoxInfo(box.Handle()->hwnd, &info) || info.hwndList == nullptr) return nullptr;
  return IsWindowVisible(info.hwndList) ? info.hwndList : nullptr;
}
}  // namespace

TRect DroppedListRect(const TComboBox& box) {
  HWND list = OpenList(box);
  if (list == nullptr) return TRect{};
  RECT r{};
  GetWindowRect(list, &r);
  return TRect{r.left, r.top, r.right, r.bottom};
}

TRect DroppedItemRect(const TComboBox& box, int index) {
  HWND list = OpenList(box);
  if (list == nullptr) return TRect{};
  RECT item{}, client{}, shown{};
  if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) == LB_ERR) {
    return TRect{};
  }
  GetClientRect(list, &client);
  if (!IntersectRect(&shown, &item, &client)) return TRect{};
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&shown), 2);
  return TRect{shown.left, shown.top, shown.right, shown.bottom};
}

}  // namespace tessaline
