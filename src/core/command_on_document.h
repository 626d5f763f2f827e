// The long commands' results made ready off the window's thread, as one
// PreparedChange (document_memo.h) that the window's memo takes over without
// copying: from a new whole text (PrepareWholeText), or from a command
// written against the memo contract, run on the held document itself
// (RunOnDocument).
//
// Both read the document only, in place: they run on a worker while the
// window holds the document, so that nothing changes it meanwhile, and the
// window's thread only paints from it. No copy of the document is made on
// top of the old text and the new one: a command that hands over a new
// whole text (Memo::AssignText, what every whole-document command does)
// gives that very string to the change; a command of small edits (a line,
// the selection) has its new text made once, as a copy of the document with
// the edit, and that copy is the change's text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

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
// The string becomes the change's buffer as it is (its index made here); an
// equal one is freed here. Either way `text` is left without its bytes.
PreparedChange PrepareWholeText(const TextBuffer& document, std::string&& text, bool undoable);

// Runs `command` on a memo that stands for the document, its selection from
// `anchor` to `caret`, and gives back what it did to it. `text` is the
// document's whole text as one view (the window makes it before the worker
// starts: Memo::ReadText); the memo reads it and the document's line index
// in place, and ReadText hands out that same view.
//
// The change keeps the command's kind: one undoable replacement comes back
// undoable, with the bytes it replaced (Undo afterwards restores and selects
// them, as it would have); an outright change (an assignment, a write
// through the line list, an outright replacement of the selection) comes
// back outright; an emptied undo memory without a changed byte as
// kForgetUndo; nothing, as kNone (with selectionMoved when the command set
// the selection). The selection afterwards is the command's. A command of
// several changes comes back as one, from the start of the text to its end:
// outright if any of them was or if the undo memory was emptied after one,
// else undoable. The memo has no undo memory and no clipboard of its own
// (the window's memo keeps them): CanUndo is false, Undo, copy and paste do
// nothing. A position it is given is clamped to the text; the window's memo
// moves it to a character start when it takes the selection.
//
// Progress: reading the lines (Lines) takes the job to half way, the text
// (Text, SelText) at once; a change takes it to 90 %. A command with a loop
// of its own counts itself (progress.Callback, a JobMeter). The cancel flag
// is checked while the lines are read and before every change: a cancelled
// command throws CommandCancelled.
PreparedChange RunOnDocument(const TextBuffer& document, std::string_view text, std::size_t anchor,
                             std::size_t caret,
                             const std::function<void(Memo& memo, JobProgress& progress)>& command,
                             JobProgress& progress);

}  // namespace tessaline
