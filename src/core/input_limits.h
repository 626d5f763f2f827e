// What the window's small input boxes take, and how a message quotes an
// input: a box holds at most kInputBoxMaxLength characters, so a paste of
// megabytes never has a box lay out all of it (the window stays live), and a
// message box shows at most a screenful of any input it names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaline {

// The most a small input box (the find and replace texts, the content to
// insert, the column list) holds, in UTF-16 units as the boxes count
// characters. More than any line of a document needs as content or search.
inline constexpr int kInputBoxMaxLength = 65536;

// The notice that a paste into a small box was cut at its length:
// "粘贴的内容过长，已截断为 65536 个字符。", in the system code page.
std::string PasteCutText();

// How much of an input a message box quotes: at most this many characters
// and this many lines.
inline constexpr std::size_t kQuoteMaxCharacters = 200;
inline constexpr std::size_t kQuoteMaxLines = 10;

// `text` (in the system code page) as a message quotes it: whole when it
// fits kQuoteMaxCharacters characters and kQuoteMaxLines lines; else its
// start, cut at a character boundary, followed by "…". A CR LF, a lone CR
// and a lone LF each end a line.
std::string QuoteForMessage(std::string_view text);

}  // namespace tessaline
