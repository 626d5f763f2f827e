// The page of the HTML export, line by line, for a writer that makes it from
// a document read in pieces: the lines before the document's, each document
// line as the page shows it, and the lines after. ExportHtml builds its page
// from these; every page line is followed by CR LF, the last one too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// "<html>", a head declaring `charset` when one is given, "<body>".
std::vector<std::string> HtmlPageOpening(const char* charset);
// One document line: "&", "<" and ">" escaped, "<br>" after it.
std::string HtmlPageLine(std::string_view line);
// "</body>", "</html>".
std::vector<std::string> HtmlPageClosing();

}  // namespace tessaline
