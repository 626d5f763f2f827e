// The whole-text commands on an in-memory memo: afterwards the text and the
// line list agree, and the selection lies within the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/StringFunctions.h"
#include "core/buffer_memo.h"
#include "core/codepage.h"

namespace {

// Rebuilds the text from the memo's lines. The last line gets its break only when the text ends
// with one, because "a" and "a\r\n" both have one line.
void CheckMemo(const tessaline::Memo& memo) {
  const std::string text = memo.Text();
  std::string joined;
  for (int i = 0; i < memo.LineCount(); ++i) {
    joined += memo.Line(i);
    if (i + 1 < memo.LineCount() || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0))
      joined += "\r\n";
  }
  if (joined != text) std::abort();
  const int start = memo.SelStart(), length = memo.SelLength();
  // The signs are tested first, so the casts never wrap a negative, and the sum is made in size_t,
  // not int.
  if (start < 0 || length < 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(length) > text.size())
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  tessaline::SetSystemCodePage((data[0] & 1) ? tessaline::kCodePageUtf8 : tessaline::kCodePageGbk);
  const int command = data[1] % 14;
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  tessaline::BufferMemo memo(text);
  memo.SetSelStart(static_cast<int>(data[2]) * static_cast<int>(text.size()) / 256);
  // The length may run past the end: for 100 bytes and data[2] = 252 the start is 98 and the
  // length 100, so the memo has to cut the selection.
  memo.SetSelLength(static_cast<int>(text.size()) / (1 + data[2] % 7));
  TStringFunction& f = *StringFunction;
  switch (command) {
    case 0: f.DeleteBlankLines(memo); break;
    case 1: f.DeleteSpaces(memo); break;
    case 2: f.DeleteDigits(memo); break;
    case 3: f.DeleteLetters(memo); break;
    case 4: f.ConvertToUpper(memo); break;
    case 5: f.ConvertToLower(memo); break;
    case 6: f.CapitalizeLines(memo); break;
    case 7: f.InsertLineNumbers(memo); break;
    case 8: f.CommentSelection(memo); break;
    case 9: f.JoinLines(memo); break;
    case 10: f.SelectCaretLine(memo); break;
    // Half the text may end inside a character or between CR and LF.
    case 11: f.ReplaceSelection(memo, text.substr(0, text.size() / 2)); break;
    // This case and the next work on the string alone, so the memo stays as it was made.
    case 12: (void)f.CountWideChars(text); (void)f.CountHighBytes(text); (void)f.CountVisibleAscii(text); break;
    case 13: (void)f.CapitalizeWords(text); (void)f.TrimLineEnd(text); break;
  }
  CheckMemo(memo);
  // Checks the state after every undo step; the loop ends only if the undo steps run out.
  while (memo.CanUndo()) {
    memo.Undo();
    CheckMemo(memo);
  }
  return 0;
}
