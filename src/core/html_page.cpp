// The HTML export: a text file made into a page with a line break tag at
// each line end, "&", "<" and ">" escaped.
#include "core/StringFunctions.h"

#include <string>
#include <vector>

#include "core/file_encoding.h"
#include "core/html_page.h"
#include "core/rtl.h"
#include "core/textfile.h"

namespace tessaline {

std::vector<std::string> HtmlPageOpening(const char* charset) {
  std::vector<std::string> lines;
  lines.emplace_back("<html>");
  if (charset != nullptr) lines.push_back(std::string("<head><meta charset=\"") + charset + "\"></head>");
  lines.emplace_back("<body>");
  return lines;
}

std::string HtmlPageLine(std::string_view line) {
  // "&", "<" and ">" are below 0x40 and so never a trail byte of GBK nor a
  // byte of a UTF-8 sequence: each of these bytes is a character of its own.
  std::string html;
  html.reserve(line.size() + 4);
  for (const char c : line) {
    switch (c) {
      case '&': html += "&amp;"; break;
      case '<': html += "&lt;"; break;
      case '>': html += "&gt;"; break;
      default: html += c;
    }
  }
  html += "<br>";
  return html;
}

std::vector<std::string> HtmlPageClosing() { return {"</body>", "</html>"}; }

}  // namespace tessaline

namespace {

// The lines of the page made from the text file at sourcePath; a head with
// the charset declaration when `charset` is given.
std::vector<std::string> HtmlPage(const std::string& sourcePath, const char* charset) {
  const std::vector<std::string> source = tessaline::LoadStringList(sourcePath);
  std::vector<std::string> page = tessaline::HtmlPageOpening(charset);
  page.reserve(source.size() + 5);
  for (const std::string& line : source) page.push_back(tessaline::HtmlPageLine(line));
  for (std::string& line : tessaline::HtmlPageClosing()) page.push_back(std::move(line));
  return page;
}

}  // namespace

void TStringFunction::ExportHtml(const std::string& sourcePath, const std::string& targetPath) {
  tessaline::SaveStringList(targetPath, HtmlPage(sourcePath, nullptr));
}

void TStringFunction::ExportHtml(const std::string& sourcePath, const std::string& targetPath,
                                 const tessaline::FileFormat& format) {
  const std::string text = tessaline::JoinStringList(HtmlPage(sourcePath, tessaline::HtmlCharset(format)));
  const tessaline::EncodedFile page = tessaline::EncodeText(text, format);
  if (page.badLine != 0) {
    // The page's line numbers less the two lines before the body: the document's.
    throw tessaline::EConvertError(tessaline::UnholdableLineText(page.badLine - 3, format.encoding));
  }
  tessaline::WriteFileSafely(targetPath, page.bytes);
}

