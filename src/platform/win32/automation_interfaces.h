// The parts of UI Automation's provider interfaces that the MinGW-w64
// headers here lack (the Text and Value patterns), declared as UI Automation
// defines them (UIAutomationCore.idl): the same method order, calling
// convention and identifiers. Internal to the Win32 port and its tests.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <uiautomationcore.h>

namespace tessaline::uia {

// The methods below take these as plain int, so an implementation receives a bare number that the
// compiler has not checked against the enum. The values run from the smallest unit to the largest.
enum UiaTextUnit { kUnitCharacter = 0, kUnitFormat = 1, kUnitWord = 2, kUnitLine = 3, kUnitParagraph = 4,
                   kUnitPage = 5, kUnitDocument = 6 };
// Names which end of a range a call means. MoveEndpointByRange(0, target, 1) puts this range's
// start at the target's end.
enum UiaEndpoint { kEndpointStart = 0, kEndpointEnd = 1 };
enum UiaSupportedSelection { kSelectionNone = 0, kSelectionSingle = 1, kSelectionMultiple = 2 };
// RangeFromPoint takes this by value, so its two doubles and their order are part of the binary
// call; another field or a float would break it.
struct UiaPointValue {
  double x;
  double y;
};

// These numbers travel between UI Automation and the provider, so they are fixed by the system and
// cannot be renumbered.
inline constexpr int kTextPatternId = 10014;
inline constexpr int kValuePatternId = 10002;
inline constexpr int kControlTypePropertyId = 30003;
inline constexpr int kNamePropertyId = 30005;
inline constexpr int kHasKeyboardFocusPropertyId = 30008;
inline constexpr int kIsKeyboardFocusablePropertyId = 30009;
inline constexpr int kIsEnabledPropertyId = 30010;
inline constexpr int kAutomationIdPropertyId = 30011;
inline constexpr int kIsValuePatternAvailablePropertyId = 30043;
inline constexpr int kIsTextPatternAvailablePropertyId = 30040;
inline constexpr int kDocumentControlTypeId = 50030;
inline constexpr int kTextSelectionChangedEventId = 20014;
inline constexpr int kTextChangedEventId = 20015;
// Arrives as the lParam of WM_GETOBJECT. Being negative, it needs a signed comparison at the width
// of long.
inline constexpr long kRootObjectId = -25;
// The literal is too large for a 32-bit signed long and is therefore unsigned; the cast makes it
// the negative HRESULT -2147220991, which FAILED() recognises.
inline constexpr HRESULT kElementNotAvailable = static_cast<HRESULT>(0x80040201L);

// Callers reach these methods by their position in the vtable. The three IUnknown methods take
// slots 0 to 2, Clone is slot 3 and GetChildren slot 20. A method added, removed or moved, or a
// virtual destructor, would shift the later slots and send calls to the wrong function.
struct ITextRangeProviderV : public IUnknown {
  // By COM's rules the returned range carries a reference that the caller must release.
  virtual HRESULT STDMETHODCALLTYPE Clone(ITextRangeProviderV** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE Compare(ITextRangeProviderV* range, BOOL* result) = 0;
  // The result is a sign, not a distance: negative when this endpoint comes before the target's,
  // zero when they coincide, positive when it comes after.
  virtual HRESULT STDMETHODCALLTYPE CompareEndpoints(int endpoint, ITextRangeProviderV* target, int targetEndpoint,
                                                     int* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(int unit) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAttribute(int attribute, VARIANT value, BOOL backward,
                                                  ITextRangeProviderV** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindText(BSTR text, BOOL backward, BOOL ignoreCase,
                                             ITextRangeProviderV** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAttributeValue(int attribute, VARIANT* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetEnclosingElement(IRawElementProviderSimple** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetText(int maxLength, BSTR* result) = 0;
  // A negative count moves backward. The result is the number of units really moved, which is
  // smaller near the ends of the text.
  virtual HRESULT STDMETHODCALLTYPE Move(int unit, int count, int* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(int endpoint, int unit, int count, int* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveEndpointByRange(int endpoint, ITextRangeProviderV* target,
                                                        int targetEndpoint) = 0;
  virtual HRESULT STDMETHODCALLTYPE Select() = 0;
  virtual HRESULT STDMETHODCALLTYPE AddToSelection() = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFromSelection() = 0;
  virtual HRESULT STDMETHODCALLTYPE ScrollIntoView(BOOL alignToTop) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetChildren(SAFEARRAY** result) = 0;
};

struct ITextProviderV : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVisibleRanges(SAFEARRAY** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE RangeFromChild(IRawElementProviderSimple* child, ITextRangeProviderV** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE RangeFromPoint(UiaPointValue point, ITextRangeProviderV** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentRange(ITextRangeProviderV** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SupportedTextSelection(int* result) = 0;
};

struct IValueProviderV : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* result) = 0;
};

// The structs carry no uuid of their own, so QueryInterface has to compare against these
// constants. Each must stay paired with the vtable layout declared for it above.
inline constexpr GUID kIidTextRangeProvider{0x5347ad7b, 0xc355, 0x46f8, {0xaf, 0xf5, 0x90, 0x90, 0x33, 0x58, 0x2f, 0x63}};
inline constexpr GUID kIidTextProvider{0x3589c92c, 0x63f3, 0x4367, {0x99, 0xbb, 0xad, 0xa6, 0x53, 0xb7, 0x7c, 0xf2}};
inline constexpr GUID kIidValueProvider{0xc7935180, 0x6fb3, 0x4201, {0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a}};
}  // namespace tessaline::uia
