// What a screen reader gets of the Win32 memo: WM_GETTEXT, the UI Automation
// provider its window hands out, and the provider's Text and Value patterns
// over the document (read as a client would, through the COM interfaces).
#include "platform/win32/win32_internal.h"

#include <oleacc.h>

#include <gtest/gtest.h>

#include <string>

#include "core/codepage.h"
#include "platform/memo_control.h"
#include "platform/win32/automation_interfaces.h"
#include "platform/win32/memo_automation.h"

namespace tessaline {
namespace {

using namespace uia;

// Takes over the BSTR: the text is copied out and the BSTR freed, so a caller must not use or free
// it afterwards. The length comes from SysStringLen, not from a terminator, and a null BSTR, which
// is a valid empty string, gives an empty wstring.
std::wstring Bstr(BSTR b) {
  std::wstring s = b != nullptr ? std::wstring(b, SysStringLen(b)) : std::wstring();
  SysFreeString(b);
  return s;
}

// Puts a shown form with a three-line mixed Chinese and Latin memo before each test. The COM
// pointers stay null until a test calls Connect, which fills provider_ and text_; TearDown gives
// back both references.
class MemoAutomationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the texts are set, because the tests count on GBK bytes in the memo: selection
    // lengths are in bytes there, while the provider's ranges count UTF-16 units.
    SetSystemCodePage(kCodePageGbk);
    form_.SetClientSize(400, 450);
    form_.Show();
    memo_ = new TMemo(&form_, "mFile");
    memo_->SetBounds(0, 190, 311, 260);
    memo_->SetAccessibleName(FromUtf8("文档"));
    memo_->SetText(FromUtf8("第一行 abc\r\nsecond line\r\n末行"));
  }
  // Runs before form_ is destroyed. The null checks are for tests that never connect.
  void TearDown() override {
    if (text_ != nullptr) text_->Release();
    if (provider_ != nullptr) provider_->Release();
  }
  HWND Window() const { return memo_->Handle()->hwnd; }
  // The provider and its Text pattern, as a client asks for them.
  void Connect() {
    IUnknown* unknown = AutomationProviderOf(*memo_);
    ASSERT_NE(unknown, nullptr);
    ASSERT_EQ(unknown->QueryInterface(__uuidof(IRawElementProviderSimple), reinterpret_cast<void**>(&provider_)), S_OK);
    // QueryInterface took its own reference for provider_, so the one handed out by
    // AutomationProviderOf is given back here; the pattern below is treated the same way.
    unknown->Release();
    IUnknown* pattern = nullptr;
    ASSERT_EQ(provider_->GetPatternProvider(kTextPatternId, &pattern), S_OK);
    ASSERT_NE(pattern, nullptr);
    ASSERT_EQ(pattern->QueryInterface(kIidTextProvider, reinterpret_cast<void**>(&text_)), S_OK);
    pattern->Release();
  }
  // A max of -1 means no limit; otherwise it caps the result in UTF-16 units. Bstr frees what
  // GetText allocated.
  std::wstring TextOf(ITextRangeProviderV* range, int max = -1) {
    BSTR b = nullptr;
    EXPECT_EQ(range->GetText(max, &b), S_OK);
    return Bstr(b);
  }
  TForm form_;
  TMemo* memo_ = nullptr;
  IRawElementProviderSimple* provider_ = nullptr;
  ITextProviderV* text_ = nullptr;
};

TEST_F(MemoAutomationTest, GetTextGivesTheDocumentInUtf16AsFarAsTheBufferHolds) {
  // 24 UTF-16 units: 7 + 2 for the first line, 11 + 2 for the second, 2 for the last. The same
  // text is 29 bytes in GBK, so a length counted in bytes would fail here.
  const std::wstring whole = L"\u7B2C\u4E00\u884C abc\r\nsecond line\r\n\u672B\u884C";
  EXPECT_EQ(SendMessageW(Window(), WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(whole.size()));
  wchar_t buffer[64] = {};
  EXPECT_EQ(SendMessageW(Window(), WM_GETTEXT, 64, reinterpret_cast<LPARAM>(buffer)), static_cast<LRESULT>(whole.size()));
  EXPECT_EQ(std::wstring(buffer), whole);
  // Room for four units and the terminating zero; the returned count leaves the zero out.
  wchar_t small[5] = {};
  EXPECT_EQ(SendMessageW(Window(), WM_GETTEXT, 5, reinterpret_cast<LPARAM>(small)), 4);
  EXPECT_EQ(std::wstring(small), whole.substr(0, 4));
}

TEST_F(MemoAutomationTest, TheWindowHandsOutAProviderWhereTheSystemHasUiAutomation) {
  if (GetModuleHandleW(L"uiautomationcore.dll") == nullptr && LoadLibraryW(L"uiautomationcore.dll") == nullptr) {
    GTEST_SKIP() << "this system has no uiautomationcore.dll";
  }
  EXPECT_NE(SendMessageW(Window(), WM_GETOBJECT, 0, static_cast<LPARAM>(kRootObjectId)), 0);
  // Other object ids are the system's own (MSAA's client object).
  EXPECT_EQ(SendMessageW(Window(), WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CARET)), 0);
}

TEST_F(MemoAutomationTest, TheElementIsANamedDocumentWithTextAndValue) {
  Connect();
  VARIANT v;
  ASSERT_EQ(provider_->GetPropertyValue(kControlTypePropertyId, &v), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, kDocumentControlTypeId);
  ASSERT_EQ(provider_->GetPropertyValue(kNamePropertyId, &v), S_OK);
  // An ASSERT, since the next line reads and frees bstrVal, which is meaningful only for VT_BSTR.
  // Bstr frees the string, so the VARIANT needs no clearing.
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(Bstr(v.bstrVal), L"\u6587\u6863");  // 文档

  IUnknown* pattern = nullptr;
  ASSERT_EQ(provider_->GetPatternProvider(kValuePatternId, &pattern), S_OK);
  IValueProviderV* value = nullptr;
  ASSERT_EQ(pattern->QueryInterface(kIidValueProvider, reinterpret_cast<void**>(&value)), S_OK);
  pattern->Release();
  BSTR b = nullptr;
  ASSERT_EQ(value->get_Value(&b), S_OK);
  EXPECT_EQ(Bstr(b), L"\u7B2C\u4E00\u884C abc\r\nsecond line\r\n\u672B\u884C");
  // Setting the value is the user's edit: undoable, refused while read-only.
  EXPECT_EQ(value->SetValue(L"\u65B0 x"), S_OK);
  EXPECT_EQ(memo_->Text(), FromUtf8("新 x"));
  EXPECT_TRUE(memo_->CanUndo());
  memo_->SetReadOnly(true);
  BOOL readOnly = FALSE;
  EXPECT_EQ(value->get_IsReadOnly(&readOnly), S_OK);
  EXPECT_TRUE(readOnly);
  EXPECT_NE(value->SetValue(L"no"), S_OK);
  EXPECT_EQ(memo_->Text(), FromUtf8("新 x"));
  value->Release();
}

TEST_F(MemoAutomationTest, RangesReadCharactersWordsAndLinesInUtf16Offsets) {
  Connect();
  ITextRangeProviderV* range = nullptr;
  ASSERT_EQ(text_->get_DocumentRange(&range), S_OK);
  EXPECT_EQ(TextOf(range), L"\u7B2C\u4E00\u884C abc\r\nsecond line\r\n\u672B\u884C");
  // Three UTF-16 units, which are six bytes in the memo's GBK text.
  EXPECT_EQ(TextOf(range, 3), L"\u7B2C\u4E00\u884C");

  struct Step {
    int unit;
    int count;
    const wchar_t* text;  // the range after Move(unit, count) and an expansion to the unit
  };
  // From the start: one character on, one line on, one word on.
  ASSERT_EQ(range->ExpandToEnclosingUnit(kUnitCharacter), S_OK);
  EXPECT_EQ(TextOf(range), L"\u7B2C");
  // The steps build on one another, using the same range: from the first character to the second,
  // from there to the start of line two, then from "second" to "line". A line includes its line
  // break, while the word stops before it.
  for (const Step& step : {Step{kUnitCharacter, 1, L"\u4E00"}, Step{kUnitLine, 1, L"second line\r\n"},
                           Step{kUnitWord, 1, L"line"}}) {
    int moved = 0;
    ASSERT_EQ(range->Move(step.unit, step.count, &moved), S_OK);
    EXPECT_EQ(moved, step.count);
    ASSERT_EQ(range->ExpandToEnclosingUnit(step.unit), S_OK);
    EXPECT_EQ(TextOf(range), step.text) << step.unit;
  }
  range->Release();
}

TEST_F(MemoAutomationTest, TheSelectionReadsAndSetsThroughRanges) {
  Connect();
  memo_->SetSelStart(0);
  memo_->SetSelLength(6);  // 第一行: 3 characters, 6 bytes of GBK
  SAFEARRAY* array = nullptr;
  ASSERT_EQ(text_->GetSelection(&array), S_OK);
  LONG index = 0;
  IUnknown* element = nullptr;
  // Reading an interface out of a SAFEARRAY adds a reference, so element is released on its own
  // and the selection stays valid after the array is destroyed.
  ASSERT_EQ(SafeArrayGetElement(array, &index, &element), S_OK);
  ITextRangeProviderV* selection = nullptr;
  ASSERT_EQ(element->QueryInterface(kIidTextRangeProvider, reinterpret_cast<void**>(&selection)), S_OK);
  element->Release();
  SafeArrayDestroy(array);
  EXPECT_EQ(TextOf(selection), L"\u7B2C\u4E00\u884C");

  // A range of the second line, selected through the pattern.
  int moved = 0;
  // Moves from the selection in the first line to the second; the expansion then takes in the
  // whole line with its break, which is why SelText ends in CR LF.
  ASSERT_EQ(selection->Move(kUnitLine, 1, &moved), S_OK);
  ASSERT_EQ(selection->ExpandToEnclosingUnit(kUnitLine), S_OK);
  ASSERT_EQ(selection->Select(), S_OK);
  EXPECT_EQ(memo_->SelText(), "second line\r\n");
  selection->Release();
}

// A client may hold its COM references longer than the memo lives. The range and provider objects
// must survive the deletion and answer with an error instead of reaching into the memo.
TEST_F(MemoAutomationTest, AGoneMemoAnswersThatTheElementIsNotThere) {
  Connect();
  ITextRangeProviderV* range = nullptr;
  ASSERT_EQ(text_->get_DocumentRange(&range), S_OK);
  delete memo_;
  // TearDown still releases text_ and provider_ after this, so their Release must work without the
  // memo too.
  memo_ = nullptr;
  BSTR b = nullptr;
  EXPECT_EQ(range->GetText(-1, &b), kElementNotAvailable);
  VARIANT v;
  EXPECT_EQ(provider_->GetPropertyValue(kNamePropertyId, &v), kElementNotAvailable);
  range->Release();
}

// The standard controls are named by annotation, whatever their window order.
TEST(ControlNamesTest, AnEditIsNamedByItsCaptionAndARuleIsHidden) {
  SetSystemCodePage(kCodePageGbk);
  TForm form;
  form.SetClientSize(400, 450);
  form.Show();
  TLabel label(&form, "Label1");
  label.SetCaption(FromUtf8("文件名："));
  TEdit edit(&form, "fileName");
  label.SetFocusControl(&edit);
  EXPECT_EQ(edit.AccessibleName(), FromUtf8("文件名"));
  TLabel rule(&form, "Label3");
  rule.SetCaption(std::string(190, '-'));
  rule.SetDecorative(true);

  // Where the system's annotation service takes no names (Wine's is a stub),
  // MSAA falls back on its own guess from the text before the edit.
  IAccPropServices* services = nullptr;
  HRESULT annotated = CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                       reinterpret_cast<void**>(&services));
  if (SUCCEEDED(annotated)) {
    // Doubles as a probe: a failure to create the service or to set the property ends up in
    // annotated and leads to the skip below.
    annotated = services->SetHwndPropStr(rule.Handle()->hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                         PROPID_ACC_NAME, L"");
    services->Release();
  }
  if (FAILED(annotated)) GTEST_SKIP() << "this system's MSAA takes no annotations (hr " << std::hex << annotated << ")";

  IAccessible* acc = nullptr;
  if (FAILED(AccessibleObjectFromWindow(edit.Handle()->hwnd, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                        reinterpret_cast<void**>(&acc)))) {
    GTEST_SKIP() << "no MSAA object for the edit on this system";
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  // CHILDID_SELF asks for the edit's own name, not that of a child element.
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  const HRESULT got = acc->get_accName(self, &name);
  acc->Release();
  const std::wstring read = name != nullptr ? std::wstring(name, SysStringLen(name)) : std::wstring();
  SysFreeString(name);
  // Only a missing name skips; a wrong one, such as the caption with its colon, still fails below.
  if (read.empty()) GTEST_SKIP() << "this system's MSAA does not read annotated names (hr " << std::hex << got << ")";
  EXPECT_EQ(read, L"\u6587\u4EF6\u540D");  // 文件名
}

}  // namespace
}  // namespace tessaline
