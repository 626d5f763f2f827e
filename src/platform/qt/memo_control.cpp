// TMemo: the core's DocumentMemo with the system clipboard, shown by a
// MemoView. The view hears every change and selection move through the
// memo's notifications and repaints what they touched.
#include "platform/memo_control.h"

#include <QClipboard>
#include <QGuiApplication>

#include "core/codepage.h"
#include "platform/dialogs.h"
#include "platform/qt/memo_view.h"
#include "platform/qt/qt_internal.h"

namespace tessaline {

TMemo::TMemo(TForm* parent, std::string name)
    : TControl(parent, std::move(name), MakeControlHandle(new MemoView(ClientWidget(parent)))) {
  MemoView* view = View();
  if (view == nullptr) return;
  view->Attach(this);
  OnTextChanging = [this](std::size_t start, std::size_t removed) {
    if (MemoView* v = View()) v->TextChanging(start, removed);
  };
  OnTextChanged = [this](const TextChange& change) {
    if (MemoView* v = View()) v->TextChanged(change);
  };
  OnSelectionChanged = [this] {
    if (MemoView* v = View()) v->SelectionChanged();
  };
}

TMemo::~TMemo() {
  OnTextChanging = nullptr;
  OnTextChanged = nullptr;
  OnSelectionChanged = nullptr;
  if (MemoView* v = View()) v->Attach(nullptr);
}

MemoView* TMemo::View() const {
  return Handle() == nullptr ? nullptr : static_cast<MemoView*>(Handle()->widget);
}

void TMemo::SetReadOnly(bool readOnly) {
  DocumentMemo::SetReadOnly(readOnly);
  if (MemoView* v = View()) v->ReadOnlyChanged();
}

void TMemo::PressKey(MemoKey key, MemoModifiers modifiers) {
  if (MemoView* v = View()) v->PressKey(key, modifiers);
}

TPoint TMemo::ContextMenuPoint() const {
  MemoView* v = View();
  if (v == nullptr) return TPoint{};
  const QPoint p = v->ContextMenuPoint();
  return TPoint{p.x(), p.y()};
}

void TMemo::SetClipboardText(const std::string& text) { ClipboardSetText(text, CodePage()); }

// What the memo's code page cannot hold arrives as '?', one per character.
std::string TMemo::ClipboardText() { return tessaline::ClipboardText(CodePage()); }

}  // namespace tessaline
