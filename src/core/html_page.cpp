// The HTML export: a document made into a page with a line break tag at each
// line end, "&", "<" and ">" escaped. The page is made from the document's
// text in one pass, at its exact size; a page in another encoding than the
// system code page's is converted a megabyte of page at a time, so that the
// page is never held in both encodings.
#include "core/StringFunctions.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/codepage.h"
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

namespace {

constexpr std::string_view kLineBreak = "\r\n";

// The lines of a text as a string list reads a text file: up to the first
// byte 0; a line ends at CR LF, at a lone CR and at a lone LF; a break at the
// very end adds no line.
class StringListWalker {
 public:
  explicit StringListWalker(std::string_view text) {
    const void* nul = std::memchr(text.data(), 0, text.size());
    text_ = nul == nullptr ? text : text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
  }
  std::string_view Read() const { return text_; }

  bool Next(std::string_view& line) {
    const std::size_t end = text_.size();
    if (pos_ >= end) return false;
    const char* base = text_.data();
    const void* lf = std::memchr(base + pos_, '\n', end - pos_);
    std::size_t lineEnd = lf == nullptr ? end : static_cast<std::size_t>(static_cast<const char*>(lf) - base);
    if (const void* cr = std::memchr(base + pos_, '\r', lineEnd - pos_)) {
      lineEnd = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
    }
    line = text_.substr(pos_, lineEnd - pos_);
    pos_ = lineEnd;
    if (pos_ < end && base[pos_] == '\r') ++pos_;  // CR, or the CR of CR LF
    if (pos_ < end && base[pos_] == '\n') ++pos_;  // LF, or the LF of CR LF
    return true;
  }
  std::size_t Position() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::string PageHead(const char* charset) {
  std::string head = "<html>\r\n";
  if (charset != nullptr) head += std::string("<head><meta charset=\"") + charset + "\"></head>\r\n";
  return head + "<body>\r\n";
}

constexpr std::string_view kPageTail = "</body>\r\n</html>\r\n";

// The bytes one line of the document adds to the page.
std::size_t PageLineSize(std::string_view line) {
  std::size_t size = line.size() + 4 + kLineBreak.size();  // "<br>" and CR LF
  for (const char c : line) size += c == '&' ? 4 : (c == '<' || c == '>') ? 3 : 0;
  return size;
}

// "&", "<" and ">" are below 0x40 and so never a trail byte of GBK nor a
// byte of a UTF-8 sequence: each of these bytes is a character of its own.
void AppendPageLine(std::string& out, std::string_view line) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c != '&' && c != '<' && c != '>') continue;
    out.append(line.substr(run, i - run));
    out.append(c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;");
    run = i + 1;
  }
  out.append(line.substr(run)).append("<br>").append(kLineBreak);
}

// The page in the system code page, made at its size, after `prefix` (a mark).
std::string PageText(std::string_view text, const char* charset, const CommandProgress& progress,
                     std::string_view prefix = std::string_view()) {
  StringListWalker measuring(text);
  const std::string head = PageHead(charset);
  std::size_t size = prefix.size() + head.size() + kPageTail.size();
  ProgressMeter counting(progress, 2 * text.size());
  std::string_view line;
  while (measuring.Next(line)) {
    counting.At(measuring.Position());
    size += PageLineSize(line);
  }
  std::string page;
  page.reserve(size);
  page.append(prefix).append(head);
  ProgressMeter writing(progress, 2 * text.size(), text.size());
  StringListWalker walker(text);
  while (walker.Next(line)) {
    writing.At(walker.Position());
    AppendPageLine(page, line);
  }
  page.append(kPageTail);
  writing.Finish();
  return page;
}

}  // namespace

EncodedFile HtmlPageBytes(std::string_view text, const FileFormat& format, const CommandProgress& progress) {
  const char* charset = HtmlCharset(format);
  // The memo's text is in the working code page: a page in that encoding
  // takes its bytes as they are.
  const int working = WorkingCodePage();
  const bool held = (format.encoding == Encoding::kGbk && working == kCodePageGbk) ||
                    (format.encoding == Encoding::kUtf8 && working == kCodePageUtf8);
  if (format.asIs || held) {
    // No conversion: the mark, then the page itself.
    EncodedFile file = EncodeText(std::string_view(), format);
    file.bytes = PageText(text, charset, progress, file.bytes);
    return file;
  }
  // Converted a piece of whole page lines at a time (a piece ends at a line
  // end, so at a character boundary); the page's line numbers less the lines
  // before the body are the document's.
  FileFormat pieces = format;
  pieces.bom = false;
  EncodedFile file = EncodeText(std::string_view(), format);  // the mark alone
  file.bytes.reserve(file.bytes.size() + text.size() + text.size() / 2 + 1024);
  const std::string head = PageHead(charset);
  std::string piece = head;
  int pageLinesBefore = 0;  // page lines in the pieces converted before this one
  int pieceLines = charset != nullptr ? 3 : 2;  // <html>, <head>, <body>
  const auto convert = [&]() {
    const EncodedFile part = EncodeText(piece, pieces);
    if (part.badLine != 0) {
      file.badLine = pageLinesBefore + part.badLine - 3;
      file.bytes.clear();
      return false;
    }
    file.bytes.append(part.bytes);
    pageLinesBefore += pieceLines;
    pieceLines = 0;
    piece.clear();
    return true;
  };
  ProgressMeter meter(progress, text.size());
  StringListWalker walker(text);
  std::string_view line;
  while (walker.Next(line)) {
    meter.At(walker.Position());
    AppendPageLine(piece, line);
    ++pieceLines;
    if (piece.size() >= kProgressStep && !convert()) return file;
  }
  piece.append(kPageTail);
  pieceLines += 2;
  if (!convert()) return file;
  meter.Finish();
  return file;
}

}  // namespace tessaline

void TStringFunction::ExportHtml(const std::string& sourcePath, const std::string& targetPath) {
  const std::string text = tessaline::JoinStringList(tessaline::LoadStringList(sourcePath));
  tessaline::WriteFileSafely(targetPath, tessaline::PageText(text, nullptr, {}));
}

void TStringFunction::ExportHtml(const std::string& sourcePath, const std::string& targetPath,
                                 const tessaline::FileFormat& format) {
  ExportHtmlText(tessaline::JoinStringList(tessaline::LoadStringList(sourcePath)), targetPath, format);
}

void TStringFunction::ExportHtmlText(std::string_view text, const std::string& targetPath,
                                     const tessaline::FileFormat& format) {
  const tessaline::EncodedFile page = tessaline::HtmlPageBytes(text, format);
  if (page.badLine != 0) throw tessaline::EConvertError(tessaline::UnholdableLineText(page.badLine, format.encoding));
  tessaline::WriteFileSafely(targetPath, page.bytes);
}
