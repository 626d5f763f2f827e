/*
 * Lets screen readers and other UI Automation clients read, search, select and replace the memo's
 * text. AnswerGetObject makes one MemoAutomation on the first request; that object hands out
 * MemoTextRange objects, which go back through it to the view and its document. Clients count in
 * UTF-16 units and the document in byte positions, so offsets are converted on the way in and out.
 * The objects are reference counted and can outlive the memo window: DisconnectAutomation clears
 * the view pointer, and calls that need the memo then answer kElementNotAvailable.
 */
#include "platform/win32/memo_automation.h"

#include "platform/win32/automation_interfaces.h"

#include <ole2.h>
#include <oleauto.h>
#include <uiautomationcore.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/document_memo.h"
#include "core/memo_utf16_index.h"
#include "core/text_buffer.h"

namespace tessaline {
namespace {

using namespace uia;

// Answered only by this file's ranges: how a range handed back by a client
// is known to be ours.
constexpr GUID kIidMemoTextRange{0x6f1d2a52, 0x37c4, 0x4e0b, {0x9d, 0x51, 0x2e, 0x7a, 0x90, 0x14, 0xc3, 0x6b}};
constexpr GUID kIidRawElementProviderSimple{0xd6dd68d1, 0x86fd, 0x4332, {0x86, 0x66, 0x9a, 0xbe, 0xde, 0xa2, 0xd2, 0x4c}};

// ---- uiautomationcore.dll, loaded when first needed ---------------------------

struct UiaCore {
  // Each pointer is null when the library or the function is missing, so it is tested before use.
  LRESULT(WINAPI* returnRawElementProvider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
  HRESULT(WINAPI* hostProviderFromHwnd)(HWND, IRawElementProviderSimple**) = nullptr;
  HRESULT(WINAPI* raiseAutomationEvent)(IRawElementProviderSimple*, int) = nullptr;
  BOOL(WINAPI* clientsAreListening)() = nullptr;
  HRESULT(WINAPI* disconnectProvider)(IRawElementProviderSimple*) = nullptr;
};

// The static's initialiser loads the library once. A failure is kept as well, so later calls do
// not try again. The library is not freed, since the pointers are used for as long as the program
// runs.
const UiaCore& Core() {
  static const UiaCore core = [] {
    UiaCore c;
    HMODULE dll = LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (dll == nullptr) dll = LoadLibraryW(L"uiautomationcore.dll");
    if (dll == nullptr) return c;
    auto get = [dll](const char* name) { return reinterpret_cast<void*>(GetProcAddress(dll, name)); };
    c.returnRawElementProvider = reinterpret_cast<decltype(c.returnRawElementProvider)>(get("UiaReturnRawElementProvider"));
    c.hostProviderFromHwnd = reinterpret_cast<decltype(c.hostProviderFromHwnd)>(get("UiaHostProviderFromHwnd"));
    c.raiseAutomationEvent = reinterpret_cast<decltype(c.raiseAutomationEvent)>(get("UiaRaiseAutomationEvent"));
    c.clientsAreListening = reinterpret_cast<decltype(c.clientsAreListening)>(get("UiaClientsAreListening"));
    c.disconnectProvider = reinterpret_cast<decltype(c.disconnectProvider)>(get("UiaDisconnectProvider"));
    return c;
  }();
  return core;
}

// The length is passed along, so a null unit inside the text does not end it. Whoever receives the
// string frees it.
BSTR ToBstr(const std::u16string& text) {
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
}

}  // namespace

// ---- the provider ---------------------------------------------------------------

// One object answers the element, its Text and its Value pattern; ranges
// hold a reference to it. Once the view has gone (Disconnect), every call
// answers that the element is no longer there.
class MemoAutomation final : public IRawElementProviderSimple, public ITextProviderV, public IValueProviderV {
 public:
  explicit MemoAutomation(AutomationMemoView* view) : view_(view) {}

  AutomationMemoView* View() const { return view_; }
  // Clears only the link: clients and ranges may still hold references, so the object itself lives
  // on until the last Release.
  void Disconnect() { view_ = nullptr; }

  // The text's length in UTF-16 units, and the conversions of offsets.
  std::size_t Length() { return view_->Utf16().Length(); }
  // These conversions and Text use view_ without a test; callers make sure first that it is not
  // null.
  std::size_t PositionOf(std::size_t offset) { return view_->Utf16().PositionOf(offset); }
  std::size_t OffsetOf(std::size_t pos) { return view_->Utf16().OffsetOf(pos); }
  std::u16string Text(std::size_t from, std::size_t to) {
    // The end is rounded up to a whole character, so an offset in the middle of a two-unit
    // character takes in all of it. The result can then be longer than to - from, which GetText
    // trims.
    const std::size_t a = PositionOf(from), b = view_->Utf16().PositionAtOrAfter(to);
    if (b <= a) return {};
    return ToUtf16(view_->Document().Buffer().Substr(a, b - a), view_->Document().CodePage());
  }

  // IUnknown (the three interfaces share one count).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // Each base interface has its own address within the object, so the cast must match the
    // interface asked for. IUnknown gets the same pointer every time, because COM compares objects
    // by it.
    if (iid == IID_IUnknown || iid == kIidRawElementProviderSimple) {
      *out = static_cast<IRawElementProviderSimple*>(this);
    } else if (iid == kIidTextProvider) {
      *out = static_cast<ITextProviderV*>(this);
    } else if (iid == kIidValueProvider) {
      *out = static_cast<IValueProviderV*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The result of the decrement is kept rather than reading the counter again: with releases on
    // two threads only one sees 0, and after the delete the member no longer exists.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IRawElementProviderSimple
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(enum ProviderOptions* result) override {
    // ProviderOptions_UseComThreading asks UI Automation to follow COM's threading rules: a
    // provider made on a single-threaded apartment's thread is called there. The methods take no
    // lock when they read the memo, so they depend on this.
    if (result == nullptr) return E_POINTER;
    *result = static_cast<enum ProviderOptions>(ProviderOptions_ServerSideProvider | ProviderOptions_UseComThreading);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (view_ == nullptr) return kElementNotAvailable;
    if (pattern == kTextPatternId) {
      *result = static_cast<ITextProviderV*>(this);
    } else if (pattern == kValuePatternId) {
      *result = static_cast<IValueProviderV*>(this);
    } else {
      // A pattern the memo does not have is no error: S_OK with a null result says so.
      return S_OK;
    }
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* result) override {
    if (result == nullptr) return E_POINTER;
    VariantInit(result);
    if (view_ == nullptr) return kElementNotAvailable;
    switch (property) {
      case kControlTypePropertyId:
        result->vt = VT_I4;
        result->lVal = kDocumentControlTypeId;
        break;
      case kNamePropertyId: {
        const std::string name = view_->Name();
        // Without a name the variant stays VT_EMPTY, as for a property not listed here, rather
        // than holding an empty string.
        if (!name.empty()) {
          result->vt = VT_BSTR;
          result->bstrVal = ToBstr(ToUtf16(name, SystemCodePage()));
        }
        break;
      }
      case kAutomationIdPropertyId:
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(L"mFile");
        break;
      case kHasKeyboardFocusPropertyId:
        result->vt = VT_BOOL;
        result->boolVal = GetFocus() == view_->Window() ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case kIsKeyboardFocusablePropertyId:
      case kIsTextPatternAvailablePropertyId:
      case kIsValuePatternAvailablePropertyId:
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_TRUE;
        break;
      case kIsEnabledPropertyId:
        result->vt = VT_BOOL;
        result->boolVal = IsWindowEnabled(view_->Window()) ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      default: break;  // VT_EMPTY: the host provider's answer stands
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (view_ == nullptr) return kElementNotAvailable;
    if (Core().hostProviderFromHwnd == nullptr) return S_OK;
    return Core().hostProviderFromHwnd(view_->Window(), result);
  }

  // ITextProvider
  HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** result) override;
  HRESULT STDMETHODCALLTYPE GetVisibleRanges(SAFEARRAY** result) override;
  HRESULT STDMETHODCALLTYPE RangeFromChild(IRawElementProviderSimple*, ITextRangeProviderV** result) override {
    if (result != nullptr) *result = nullptr;
    return E_INVALIDARG;  // the memo has no children
  }
  HRESULT STDMETHODCALLTYPE RangeFromPoint(UiaPointValue point, ITextRangeProviderV** result) override;
  HRESULT STDMETHODCALLTYPE get_DocumentRange(ITextRangeProviderV** result) override;
  HRESULT STDMETHODCALLTYPE get_SupportedTextSelection(int* result) override {
    if (result == nullptr) return E_POINTER;
    *result = kSelectionSingle;
    return S_OK;
  }

  // IValueProvider: the whole text; setting it is one undoable user edit.
  HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) override {
    if (view_ == nullptr) return kElementNotAvailable;
    DocumentMemo& doc = view_->Document();
    if (doc.ReadOnly()) return static_cast<HRESULT>(0x80131509L);  // UIA_E_INVALIDOPERATION
    const std::u16string units(reinterpret_cast<const char16_t*>(value != nullptr ? value : L""));
    // The whole text is selected first so that the insert replaces it. A null value was turned
    // into an empty string above.
    doc.SetSelection(0, doc.Buffer().Length());
    doc.UserInsert(FromUtf16(units, doc.CodePage()));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Value(BSTR* result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (view_ == nullptr) return kElementNotAvailable;
    *result = ToBstr(Text(0, Length()));
    // A null BSTR also stands for an empty string, so it means failure only when the memo has
    // text.
    return *result != nullptr || Length() == 0 ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* result) override {
    if (result == nullptr) return E_POINTER;
    if (view_ == nullptr) return kElementNotAvailable;
    *result = view_->Document().ReadOnly() ? TRUE : FALSE;
    return S_OK;
  }

 private:
  ~MemoAutomation() = default;
  AutomationMemoView* view_;
  // The count starts at 1 for whoever called new, so a new object is handed over without another
  // AddRef.
  std::atomic<ULONG> references_{1};
};

namespace {

// A range of the memo's text, [start, end) in UTF-16 units.
class MemoTextRange final : public ITextRangeProviderV {
 public:
  // The range keeps its provider alive, so owner_ stays valid even after the memo window has gone;
  // only the view behind it becomes null, which Alive tests.
  MemoTextRange(MemoAutomation* owner, std::size_t start, std::size_t end) : owner_(owner), start_(start), end_(end) {
    owner_->AddRef();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == kIidTextRangeProvider || iid == kIidMemoTextRange) {
      *out = static_cast<ITextRangeProviderV*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Clone(ITextRangeProviderV** result) override {
    if (result == nullptr) return E_POINTER;
    *result = new MemoTextRange(owner_, start_, end_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Compare(ITextRangeProviderV* range, BOOL* result) override {
    if (result == nullptr) return E_POINTER;
    // The stored offsets are compared as they stand. A null or foreign range counts as different
    // here, while CompareEndpoints refuses it, having no order to report.
    const MemoTextRange* other = Of(range);
    *result = other != nullptr && other->start_ == start_ && other->end_ == end_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CompareEndpoints(int endpoint, ITextRangeProviderV* target, int targetEndpoint,
                                             int* result) override {
    if (result == nullptr) return E_POINTER;
    const MemoTextRange* other = Of(target);
    if (other == nullptr) return E_INVALIDARG;
    const std::size_t a = endpoint == kEndpointStart ? start_ : end_;
    const std::size_t b = targetEndpoint == kEndpointStart ? other->start_ : other->end_;
    *result = a < b ? -1 : (a > b ? 1 : 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(int unit) override {
    if (!Alive()) return kElementNotAvailable;
    Clamp();
    // Page and document both mean the whole text. For the smaller units the end is computed from
    // the new start, so a longer range shrinks to its first unit: in "ab", a line break and "cd",
    // the range [1, 4) by line becomes [0, 3).
    if (unit == kUnitDocument || unit == kUnitPage) {
      start_ = 0;
      end_ = owner_->Length();
      return S_OK;
    }
    start_ = UnitStartAtOrBefore(start_, unit);
    end_ = NextUnitStart(start_, unit);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FindAttribute(int, VARIANT, BOOL, ITextRangeProviderV** result) override {
    if (result != nullptr) *result = nullptr;
    return S_OK;  // the memo's text has one format throughout: no range differs
  }
  HRESULT STDMETHODCALLTYPE FindText(BSTR text, BOOL backward, BOOL ignoreCase, ITextRangeProviderV** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (!Alive()) return kElementNotAvailable;
    Clamp();
    // SysStringLen gives the stored length, so a null unit inside the search text counts as part
    // of it. An empty or null text finds nothing.
    std::u16string needle(reinterpret_cast<const char16_t*>(text != nullptr ? text : L""),
                          text != nullptr ? SysStringLen(text) : 0);
    if (needle.empty()) return S_OK;
    std::u16string hay = owner_->Text(start_, end_);
    // Only A to Z are folded; other letters must match exactly even when case is ignored. One unit
    // stays one unit, so a place found in the folded text is also its place in the original.
    auto fold = [](std::u16string& s) {
      for (char16_t& c : s) {
        if (c < 0x80 && c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c + 32);
      }
    };
    if (ignoreCase) {
      fold(needle);
      fold(hay);
    }
    // The search sees only the range's own text, so the hit is counted from start_: in a range
    // that starts at 10, three units found at 4 give [14, 17).
    const std::size_t at = backward ? hay.rfind(needle) : hay.find(needle);
    if (at == std::u16string::npos) return S_OK;
    *result = new MemoTextRange(owner_, start_ + at, start_ + at + needle.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAttributeValue(int, VARIANT* result) override {
    if (result == nullptr) return E_POINTER;
    VariantInit(result);  // not supported: UI Automation's "not supported" value stands in
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY** result) override;
  HRESULT STDMETHODCALLTYPE GetEnclosingElement(IRawElementProviderSimple** result) override {
    if (result == nullptr) return E_POINTER;
    *result = static_cast<IRawElementProviderSimple*>(owner_);
    owner_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetText(int maxLength, BSTR* result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (!Alive()) return kElementNotAvailable;
    Clamp();
    std::size_t end = end_;
    // A negative maxLength means no limit. The end is cut before the text is fetched, so a request
    // for 10 units does not convert a long memo. The resize below removes what Text adds when the
    // cut falls inside a two-unit character.
    if (maxLength >= 0) end = std::min(end, start_ + static_cast<std::size_t>(maxLength));
    std::u16string text = owner_->Text(start_, end);
    if (maxLength >= 0 && text.size() > static_cast<std::size_t>(maxLength)) text.resize(static_cast<std::size_t>(maxLength));
    *result = ToBstr(text);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Move(int unit, int count, int* result) override {
    if (result == nullptr) return E_POINTER;
    *result = 0;
    if (!Alive()) return kElementNotAvailable;
    Clamp();
    // An empty range serves as an insertion point and stays empty after the move; one with text
    // covers exactly one unit afterwards, whatever its length was.
    const bool degenerate = start_ == end_;
    std::size_t at = UnitStartAtOrBefore(start_, unit);
    int moved = 0;
    for (; count > 0 && moved < count; ++moved) {
      const std::size_t next = NextUnitStart(at, unit);
      // A range with text stops at the last unit, while an empty one may step on to the end of the
      // text, and that step counts. In "ab", a line break and "cd", a move of 3 lines from 0 gives
      // [3, 5) with moved 1, or for an empty range offset 5 with moved 2.
      if (next == at || next >= owner_->Length()) {
        if (next != at && next == owner_->Length() && degenerate) at = next, ++moved;
        break;
      }
      at = next;
    }
    for (; count < 0 && moved > count; --moved) {
      if (at == 0) break;
      // The offset just before a unit's start lies in the unit before it, so its start is the next
      // stop. The count runs downwards: two steps back are reported as -2.
      at = UnitStartAtOrBefore(at - 1, unit);
    }
    start_ = at;
    end_ = degenerate ? at : NextUnitStart(at, unit);
    *result = moved;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(int endpoint, int unit, int count, int* result) override {
    if (result == nullptr) return E_POINTER;
    *result = 0;
    if (!Alive()) return kElementNotAvailable;
    Clamp();
    std::size_t at = endpoint == kEndpointStart ? start_ : end_;
    int moved = 0;
    for (; count > 0 && moved < count; ++moved) {
      const std::size_t next = NextUnitStart(at, unit);
      // Unlike in Move, an endpoint may rest at the end of the text, so the loop stops only when a
      // step no longer advances.
      if (next == at) break;
      at = next;
    }
    for (; count < 0 && moved > count; --moved) {
      if (at == 0) break;
      // From inside a unit the first step back goes to that unit's own start: offset 4 in a line
      // that starts at 3 becomes 3, reported as -1.
      const std::size_t prev = UnitStartAtOrBefore(at - 1, unit);
      at = prev;
    }
    SetEndpoint(endpoint, at);
    *result = moved;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveEndpointByRange(int endpoint, ITextRangeProviderV* target, int targetEndpoint) override {
    const MemoTextRange* other = Of(target);
    if (other == nullptr) return E_INVALIDARG;
    // The offset is copied without clamping, as the methods that go to the text clamp for
    // themselves.
    SetEndpoint(endpoint, targetEndpoint == kEndpointStart ? other->start_ : other->end_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Select() override {
    if (!Alive()) return kElementNotAvailable;
    Clamp();
    owner_->View()->Document().SetSelection(owner_->PositionOf(start_),
                                            owner_->View()->Utf16().PositionAtOrAfter(end_));
    return S_OK;
  }
  // The memo has a single selection, as get_SupportedTextSelection says, so adding to it or taking
  // from it is refused as an invalid operation.
  HRESULT STDMETHODCALLTYPE AddToSelection() override { return static_cast<HRESULT>(0x80131509L); }
  HRESULT STDMETHODCALLTYPE RemoveFromSelection() override { return static_cast<HRESULT>(0x80131509L); }
  HRESULT STDMETHODCALLTYPE ScrollIntoView(BOOL alignToTop) override {
    if (!Alive()) return kElementNotAvailable;
    Clamp();
    owner_->View()->ScrollToPosition(owner_->PositionOf(alignToTop ? start_ : end_));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetChildren(SAFEARRAY** result) override {
    if (result == nullptr) return E_POINTER;
    *result = SafeArrayCreateVector(VT_UNKNOWN, 0, 0);
    return *result != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  std::size_t Start() const { return start_; }
  std::size_t End() const { return end_; }

 private:
  ~MemoTextRange() { owner_->Release(); }
  bool Alive() const { return owner_->View() != nullptr; }
  // Edits may have shortened the text since the range was made.
  void Clamp() {
    // The start is limited first, because std::clamp needs its lower bound to be no greater than
    // the upper. With a text of 5 units, [3, 9) becomes [3, 5) and [7, 9) becomes the empty [5,
    // 5).
    const std::size_t n = owner_->Length();
    start_ = std::min(start_, n);
    end_ = std::clamp(end_, start_, n);
  }
  void SetEndpoint(int endpoint, std::size_t at) {
    // An endpoint that passes the other pushes it along, which keeps start_ <= end_: [2, 5) with
    // its start set to 8 becomes [8, 8).
    if (endpoint == kEndpointStart) {
      start_ = at;
      end_ = std::max(end_, start_);
    } else {
      end_ = at;
      start_ = std::min(start_, end_);
    }
  }
  // A range of ours, or null for anything else (another provider's ranges
  // cannot be compared with ours). The reference taken by the query is given
  // back at once: the caller holds the range for the call.
  static MemoTextRange* Of(ITextRangeProviderV* range) {
    void* self = nullptr;
    if (range == nullptr || FAILED(range->QueryInterface(kIidMemoTextRange, &self)) || self == nullptr) return nullptr;
    // QueryInterface stored an ITextRangeProviderV pointer, so the void pointer must be read as
    // that type before the cast down to the class.
    auto* ours = static_cast<MemoTextRange*>(static_cast<ITextRangeProviderV*>(self));
    ours->Release();
    return ours;
  }

  // The units, found on the byte positions of the model and counted back in
  // UTF-16 offsets. Character: one character (CR LF is one); word: from a
  // word's start to the next's, as the memo's Ctrl+arrows move; line and
  // paragraph: a line with its break; format, page, document: the whole text.
  std::size_t UnitStartAtOrBefore(std::size_t offset, int unit) {
    // The view is used here and in NextUnitStart without a test, so callers check Alive and clamp
    // beforehand.
    DocumentMemo& doc = owner_->View()->Document();
    const TextBuffer& buffer = doc.Buffer();
    const std::size_t pos = owner_->PositionOf(offset);
    switch (unit) {
      case kUnitCharacter: return owner_->OffsetOf(pos);
      case kUnitWord: {
        if (pos >= buffer.Length()) return owner_->OffsetOf(pos);
        // Going one character on before looking back keeps a position that is already at a word's
        // start. In "one two", position 4 steps to 5 and back to 4; looking back from 4 itself
        // would give the word before, at 0.
        const std::size_t start = doc.PrevWordStart(doc.NextCharStart(pos));
        return owner_->OffsetOf(start);
      }
      case kUnitLine:
      case kUnitParagraph: return owner_->OffsetOf(buffer.LineStart(buffer.LineOfPosition(pos)));
      default: return 0;
    }
  }
  std::size_t NextUnitStart(std::size_t offset, int unit) {
    DocumentMemo& doc = owner_->View()->Document();
    const TextBuffer& buffer = doc.Buffer();
    const std::size_t pos = owner_->PositionOf(offset);
    switch (unit) {
      case kUnitCharacter: return owner_->OffsetOf(doc.NextCharStart(pos));
      case kUnitWord: return owner_->OffsetOf(doc.NextWordStart(pos));
      case kUnitLine:
      case kUnitParagraph: {
        const std::size_t line = buffer.LineOfPosition(pos);
        // Lines are numbered from 0 to CountLF, so the last one has no following start and ends
        // with the text.
        return owner_->OffsetOf(line < buffer.CountLF() ? buffer.LineStart(line + 1) : buffer.Length());
      }
      default: return owner_->Length();
    }
  }

  MemoAutomation* owner_;
  std::size_t start_;
  std::size_t end_;
  std::atomic<ULONG> references_{1};
};

// The array holds references of its own, so callers release theirs in any case, also when the
// array could not be made.
SAFEARRAY* RangeArray(const std::vector<ITextRangeProviderV*>& ranges) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(ranges.size()));
  if (array == nullptr) return nullptr;
  for (LONG i = 0; i < static_cast<LONG>(ranges.size()); ++i) {
    SafeArrayPutElement(array, &i, static_cast<IUnknown*>(ranges[static_cast<std::size_t>(i)]));  // AddRefs
  }
  return array;
}

}  // namespace

HRESULT MemoAutomation::GetSelection(SAFEARRAY** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (view_ == nullptr) return kElementNotAvailable;
  DocumentMemo& doc = view_->Document();
  // The anchor lies after the caret when the text was selected backwards, but a range needs its
  // start first. With nothing selected both are equal, and the range is empty at the caret.
  const std::size_t a = OffsetOf(std::min(doc.Anchor(), doc.Caret()));
  const std::size_t b = OffsetOf(std::max(doc.Anchor(), doc.Caret()));
  auto* range = new MemoTextRange(this, a, b);
  *result = RangeArray({range});
  range->Release();
  return *result != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT MemoAutomation::GetVisibleRanges(SAFEARRAY** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (view_ == nullptr) return kElementNotAvailable;
  RECT client{};
  GetClientRect(view_->Window(), &client);
  // The range runs in whole lines, from the one at the top left corner to the one at the bottom
  // right, even where their ends are scrolled out sideways. The last row of pixels inside the
  // client area is bottom - 1; an area of no height uses 0.
  const std::size_t first = view_->PositionAt(POINT{0, 0});
  const std::size_t last = view_->PositionAt(POINT{client.right, client.bottom > 0 ? client.bottom - 1 : 0});
  const TextBuffer& buffer = view_->Document().Buffer();
  const std::size_t lastLine = buffer.LineOfPosition(last);
  const std::size_t end = lastLine < buffer.CountLF() ? buffer.LineStart(lastLine + 1) : buffer.Length();
  auto* range = new MemoTextRange(this, OffsetOf(buffer.LineStart(buffer.LineOfPosition(first))), OffsetOf(end));
  *result = RangeArray({range});
  range->Release();
  return *result != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT MemoAutomation::RangeFromPoint(UiaPointValue point, ITextRangeProviderV** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (view_ == nullptr) return kElementNotAvailable;
  // UI Automation gives the point in screen coordinates as doubles, whose fraction is dropped. The
  // answer is an empty range at the position found there.
  POINT p{static_cast<LONG>(point.x), static_cast<LONG>(point.y)};
  ScreenToClient(view_->Window(), &p);
  const std::size_t at = OffsetOf(view_->PositionAt(p));
  *result = new MemoTextRange(this, at, at);
  return S_OK;
}

HRESULT MemoAutomation::get_DocumentRange(ITextRangeProviderV** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (view_ == nullptr) return kElementNotAvailable;
  *result = new MemoTextRange(this, 0, Length());
  return S_OK;
}

HRESULT MemoTextRange::GetBoundingRectangles(SAFEARRAY** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (!Alive()) return kElementNotAvailable;
  Clamp();
  AutomationMemoView& view = *owner_->View();
  const TextBuffer& buffer = view.Document().Buffer();
  RECT client{};
  GetClientRect(view.Window(), &client);
  // One rectangle per line of the range that is in view, in screen coordinates.
  std::vector<double> rects;
  const std::size_t from = owner_->PositionOf(start_), to = view.Utf16().PositionAtOrAfter(end_);
  const std::size_t firstLine = buffer.LineOfPosition(from), lastLine = buffer.LineOfPosition(to);
  const std::size_t topLine = buffer.LineOfPosition(view.PositionAt(POINT{0, 0}));
  // Lines above the view are left out by starting at topLine, those below it by the break. Every
  // rectangle takes four numbers, so the limit of 800 means 200 rectangles.
  for (std::size_t line = std::max(firstLine, topLine); line <= lastLine && rects.size() < 4 * 200; ++line) {
    const std::size_t lineStart = buffer.LineStart(line);
    // The range is cut to the line: positions 1 to 7 over lines that start at 0, 3 and 6 give the
    // parts 1 to 3, 3 to 6 and 6 to 7.
    const std::size_t a = std::max(from, lineStart);
    const std::size_t lineEnd = line < buffer.CountLF() ? buffer.LineStart(line + 1) : buffer.Length();
    const std::size_t b = std::min(to, lineEnd);
    RECT r1 = view.CharacterRect(a);
    if (r1.top >= client.bottom) break;
    // The right edge comes from the last character before b, since b itself can already be the
    // start of the next line. An empty part gives a rectangle of width 0.
    RECT r2 = b > a ? view.CharacterRect(view.Document().PrevCharStart(b)) : r1;
    POINT tl{r1.left, r1.top}, br{b > a ? r2.right : r1.left, r1.bottom};
    ClientToScreen(view.Window(), &tl);
    ClientToScreen(view.Window(), &br);
    rects.insert(rects.end(), {static_cast<double>(tl.x), static_cast<double>(tl.y),
                               static_cast<double>(std::max<LONG>(0, br.x - tl.x)),
                               static_cast<double>(std::max<LONG>(0, br.y - tl.y))});
  }
  SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(rects.size()));
  if (array == nullptr) return E_OUTOFMEMORY;
  for (LONG i = 0; i < static_cast<LONG>(rects.size()); ++i) SafeArrayPutElement(array, &i, &rects[static_cast<std::size_t>(i)]);
  *result = array;
  return S_OK;
}

// ---- the memo window's side ---------------------------------------------------

LRESULT AnswerGetObject(MemoAutomation*& provider, AutomationMemoView& view, WPARAM wParam, LPARAM lParam) {
  // A request for another object, or one made without the library, is answered with 0 and creates
  // no provider.
  if (static_cast<long>(lParam) != kRootObjectId || Core().returnRawElementProvider == nullptr) return 0;
  if (provider == nullptr) provider = new MemoAutomation(&view);
  return Core().returnRawElementProvider(view.Window(), wParam, lParam,
                                         static_cast<IRawElementProviderSimple*>(provider));
}

namespace {
void Raise(MemoAutomation* provider, int event) {
  // Until a client has asked for the memo there is no provider, and changes are dropped here. If
  // the function that tells of listeners is missing, the event is raised regardless.
  if (provider == nullptr || provider->View() == nullptr || Core().raiseAutomationEvent == nullptr) return;
  if (Core().clientsAreListening != nullptr && !Core().clientsAreListening()) return;
  Core().raiseAutomationEvent(static_cast<IRawElementProviderSimple*>(provider), event);
}
}  // namespace

void NotifyTextChanged(MemoAutomation* provider) { Raise(provider, kTextChangedEventId); }
void NotifySelectionChanged(MemoAutomation* provider) { Raise(provider, kTextSelectionChangedEventId); }

// The view is cleared first, so a call that comes in during the disconnect no longer reaches the
// memo. The memo's own reference goes last, because the provider must still exist for the library
// call. Setting the pointer to null makes a second call do nothing.
void DisconnectAutomation(MemoAutomation*& provider) {
  if (provider == nullptr) return;
  provider->Disconnect();
  if (Core().disconnectProvider != nullptr) {
    Core().disconnectProvider(static_cast<IRawElementProviderSimple*>(provider));
  }
  provider->Release();
  provider = nullptr;
}

IUnknown* AutomationProvider(MemoAutomation*& provider, AutomationMemoView& view) {
  if (provider == nullptr) provider = new MemoAutomation(&view);
  // This reference is the caller's to release; the one from new stays with the provider pointer
  // until DisconnectAutomation.
  provider->AddRef();
  return static_cast<IRawElementProviderSimple*>(provider);
}

}  // namespace tessaline
