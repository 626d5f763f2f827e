// The long commands' results made ready off the window's thread, as one
// PreparedChange (document_memo.h) that the window's memo takes over without
// copying: from a new whole text (PrepareWholeText), or from a command
// written against the memo contract, run on a copy of the document
// (RunOnCopy).
//
// Both read the document only. They run on a worker while the window holds
// the document, so that nothing changes it meanwhile; the window's thread
// only paints from it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/background_command.h"
#include "core/document_memo.h"
#include "core/memo.h"
#include "core/text_buffer.h"

namespace tessaline {

// The document's whole text replaced by `text` (its lone LF made CR
// LF, as text entering a memo is), undoable (the caret after the new text,
// as a replacement of the whole selected text leaves it) or outright (the
// caret at the start, as an assignment leaves it). A text equal to the
// document's gives kNone: the memo and its undo memory stay as they are.
PreparedChange PrepareWholeText(const TextBuffer& document, std::string text, bool undoable);

// Runs `command` on a memo holding a copy of the document, its selection
// from `anchor` to `caret`, and gives back what it did to it. The change
// keeps the command's kind: one undoable replacement comes back undoable,
// with the bytes it replaced (Undo afterwards restores and selects them, as
// it would have); an outright change (an assignment, a write through the line
// list, an outright replacement of the selection) comes back outright; an
// emptied undo memory without a changed byte as kForgetUndo; nothing, as
// kNone. The selection afterwards is the copy's. A command of several
// changes comes back as one, from the start of the text to its end: outright
// if any of them was or if the undo memory was emptied after one, else
// undoable.
//
// Progress: reading the copy's lines (Lines) takes the job to half way, its
// text (Text, SelText) at once; a change takes it to 90 %. A command with a
// loop of its own may count from 50 % to 90 % itself (ProgressMeter over
// `progress`). The cancel flag is checked while the lines are read and before
// every change: a cancelled command throws CommandCancelled.
PreparedChange RunOnCopy(const TextBuffer& document, std::size_t anchor, std::size_t caret,
                         const std::function<void(Memo& copy, CommandProgress& progress)>& command,
                         CommandProgress& progress);

}  // namespace tessaline
