// The memo's UI Automation provider: what a Windows screen reader (Narrator,
// NVDA) reads of the document memo. The memo's window answers WM_GETOBJECT
// with it; it offers the Text pattern (the document, its characters, words
// and lines, the selection, positions on screen) and the Value pattern (the
// whole text, and setting it as a user's edit), with text-changed and
// selection-changed events while a client listens.
//
// Offsets count UTF-16 units of the text, as UI Automation does; the memo
// holds code-page bytes. Every offset crosses through a Utf16Index, so a query
// costs a walk of a few KB, not a conversion of the document; text is
// converted only for the range asked for.
//
// uiautomationcore.dll is loaded when first needed: where it is missing the
// memo simply answers no provider.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstddef>
#include <string>

namespace tessaline {

class DocumentMemo;
class Utf16Index;

// What the provider needs of the memo's window. Positions are byte
// positions; rectangles and points are in the window's client coordinates.
class AutomationMemoView {
 public:
  virtual ~AutomationMemoView() = default;
  virtual DocumentMemo& Document() = 0;
  virtual Utf16Index& Utf16() = 0;
  virtual HWND Window() = 0;
  virtual RECT CharacterRect(std::size_t pos) = 0;
  virtual std::size_t PositionAt(POINT clientPoint) = 0;
  virtual void ScrollToPosition(std::size_t pos) = 0;
  // The accessible name, in the system code page ("" for none).
  virtual std::string Name() = 0;
};

class MemoAutomation;

// The answer to WM_GETOBJECT: the provider for UiaRootObjectId (made on the
// first request and kept in `provider`), else 0 (the system's default).
LRESULT AnswerGetObject(MemoAutomation*& provider, AutomationMemoView& view, WPARAM wParam, LPARAM lParam);
// Events, raised only while a client listens.
void NotifyTextChanged(MemoAutomation* provider);
void NotifySelectionChanged(MemoAutomation* provider);
// The view goes: the provider answers UIA_E_ELEMENTNOTAVAILABLE from now on
// and is released (clients may hold it longer).
void DisconnectAutomation(MemoAutomation*& provider);

// The provider as WM_GETOBJECT hands it to the system (a new reference),
// made if needed: for tests, which ask it as a client would.
IUnknown* AutomationProvider(MemoAutomation*& provider, AutomationMemoView& view);
class TMemo;
IUnknown* AutomationProviderOf(TMemo& memo);

}  // namespace tessaline
