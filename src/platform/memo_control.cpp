// TMemo on QScintilla.
//
// Scintilla holds the text as UTF-8 (the only multi-byte mode it draws
// correctly); the memo contract speaks code-page bytes. Every text crosses
// that edge through the lossless conversions of core/codepage.h, and every
// position through the mapping below:
//
// - While the text is pure ASCII, or the code page is UTF-8 and no escaped
//   byte is held, code-page positions are Scintilla positions.
// - Otherwise a position is found per line: a prefix table holds the
//   code-page start of each Scintilla line. It is built lazily and cut back
//   from the first changed line on every change, so an edit costs nothing
//   here and a query after it walks only the lines it needs. Within a line
//   the code-page length of each code point is added up (ASCII and escaped
//   bytes: 1; other code points: their length in the code page, cached).
//
// Changes are seen through SC_MOD_BEFOREINSERT / SC_MOD_BEFOREDELETE only:
// QScintilla's accessibility support walks the whole text on every
// SC_MOD_INSERTTEXT / SC_MOD_DELETETEXT notification, so those stay masked
// off (and the memo's accessible interface is a plain one, below).
// SC_MOD_INSERTCHECK lets the memo normalise what the user brings in
// (typing, paste, drop) before it lands: breaks become CR LF, and text the
// code page cannot hold becomes what the code page reads back.
//
// Large texts: the document keeps no style bytes, there is no lexer, and
// the bulk reads (Text, Lines, LineWidths, IsBlank) walk Scintilla's buffer
// in place.
//
// One change of the text raises OnChange once: inside the memo's own calls
// the notifications are only noted and OnChange follows at the end of the
// call; for the user's edits it follows the Qt event that made them.
#include "platform/memo_control.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "core/codepage.h"
#include "platform/application.h"
#include "platform/qt_internal.h"

namespace tessaline {

namespace {

using Sci = QsciScintillaBase;

// ---- code-page lengths of UTF-8 text -------------------------------------------

// Byte length of the UTF-8 sequence a lead byte starts (Scintilla holds valid
// UTF-8; a stray continuation byte counts as one).
inline int SequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if (b < 0xC0) return 1;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  return 4;
}

// An escaped byte: U+F780..U+F7FF, in UTF-8 EF 9E xx or EF 9F xx.
inline bool IsEscape(const unsigned char* p, int len) {
  return len == 3 && p[0] == 0xEF && (p[1] == 0x9E || p[1] == 0x9F);
}

inline char32_t DecodeBmp(const unsigned char* p, int len) {
  if (len == 2) return static_cast<char32_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
  return static_cast<char32_t>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
}

// Code-page length of one non-ASCII, non-escape code point in GBK. The
// conversion of core/codepage.h decides (1 for the euro sign and for what GBK
// cannot hold, which becomes '?'); answers for the BMP are cached.
int GbkLength(const unsigned char* p, int len) {
  static std::array<std::uint8_t, 0x10000> cache{};  // 0: not asked yet
  const std::string_view one(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
  if (len <= 3) {
    std::uint8_t& slot = cache[DecodeBmp(p, len)];
    if (slot == 0) slot = static_cast<std::uint8_t>(FromUtf8(one, kCodePageGbk).size());
    return slot;
  }
  return static_cast<int>(FromUtf8(one, kCodePageGbk).size());
}

// Code-page length of the code point p[0..len).
inline int CodePointLength(const unsigned char* p, int len, int codePage) {
  if (len == 1 || IsEscape(p, len)) return 1;
  if (codePage == kCodePageUtf8) return len;
  return GbkLength(p, len);
}

// Code-page length of a whole UTF-8 text.
long CodePageLength(std::string_view utf8, int codePage) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  long n = 0;
  while (p < end) {
    if (*p < 0x80) {
      ++n;
      ++p;
      continue;
    }
    const int len = std::min<int>(SequenceLength(*p), static_cast<int>(end - p));
    n += CodePointLength(p, len, codePage);
    p += len;
  }
  return n;
}

// The byte offset in utf8 of the character that holds code-page offset `offset`
// (CR LF is one character); utf8.size() when offset reaches its end.
std::size_t Utf8OffsetOf(std::string_view utf8, long offset, int codePage) {
  const auto* begin = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* p = begin;
  const auto* end = p + utf8.size();
  long n = 0;
  while (p < end) {
    int len = std::min<int>(SequenceLength(*p), static_cast<int>(end - p));
    int cpLen = CodePointLength(p, len, codePage);
    if (*p == '\r' && end - p >= 2 && p[1] == '\n') {
      len = 2;
      cpLen = 2;
    }
    if (n + cpLen > offset) break;
    n += cpLen;
    p += len;
  }
  return static_cast<std::size_t>(p - begin);
}

// The width of every line of valid UTF-8 text in UTF-16 units, in one pass:
// one unit per byte that is not a continuation byte (10xxxxxx), one more for
// each 4-byte lead (>= 0xF0). Escaped bytes are 3-byte sequences of one unit,
// as they should be. Line breaks are LF, with the CR before it not counted.
std::vector<int> LineWidthsOf(std::string_view text, std::size_t expectedLines) {
  std::vector<int> widths;
  widths.reserve(expectedLines);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  long current = 0;
  const auto endLine = [&](std::size_t lf) {
    const bool cr = lf > 0 && p[lf - 1] == '\r';
    widths.push_back(static_cast<int>(current - (cr ? 1 : 0)));
    current = 0;
  };
  std::size_t i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
  // 16 bytes at a time; a block without LF only adds to `sums`.
  const auto pop16 = [](unsigned x) {
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return static_cast<long>((x + (x >> 8)) & 0x1Fu);
  };
  const __m128i kZero = _mm_setzero_si128();
  const __m128i kOne = _mm_set1_epi8(1);
  const __m128i kBelowC0 = _mm_set1_epi8(static_cast<char>(0xC0));  // signed: 0x80..0xBF < 0xC0
  const __m128i kAboveEF = _mm_set1_epi8(static_cast<char>(0xEF));  // signed: 0xF0..0xFF > 0xEF
  const __m128i kLf = _mm_set1_epi8('\n');
  __m128i sums = kZero;
  const auto takeSums = [&] {
    current += static_cast<long>(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    sums = kZero;
  };
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i continuation = _mm_cmplt_epi8(v, kBelowC0);
    const __m128i four = _mm_and_si128(_mm_cmpgt_epi8(v, kAboveEF), _mm_cmplt_epi8(v, kZero));
    unsigned lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, kLf)));
    if (lf == 0) {
      const __m128i units = _mm_sub_epi8(_mm_add_epi8(kOne, _mm_and_si128(four, kOne)), _mm_and_si128(continuation, kOne));
      sums = _mm_add_epi64(sums, _mm_sad_epu8(units, kZero));
      continue;
    }
    takeSums();
    const unsigned lead = ~static_cast<unsigned>(_mm_movemask_epi8(continuation)) & 0xFFFFu;
    const unsigned fourBits = static_cast<unsigned>(_mm_movemask_epi8(four));
    unsigned from = 0;  // first bit of the current line in this block
    while (lf != 0) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(lf));
      const unsigned range = ((1u << k) - 1u) & ~((1u << from) - 1u);
      current += pop16(lead & range) + pop16(fourBits & range);
      endLine(i + k);
      from = k + 1;
      lf &= lf - 1;
    }
    const unsigned rest = 0xFFFFu & ~((1u << from) - 1u);
    current += pop16(lead & rest) + pop16(fourBits & rest);
  }
  takeSums();
#endif
  for (; i < n; ++i) {
    const unsigned char b = p[i];
    if (b == '\n') {
      endLine(i);
      continue;
    }
    if ((b & 0xC0) != 0x80) ++current;
    if (b >= 0xF0) ++current;
  }
  if (n > 0 && p[n - 1] != '\n') widths.push_back(static_cast<int>(current));
  return widths;
}

inline bool AllAscii(const char* data, std::size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    if (p[i] >= 0x80) return false;
  }
  return true;
}

// ---- the widget -------------------------------------------------------------------

// What the editor widget reports to its memo.
class EditorSink {
 public:
  virtual void Modified(int position, int type, const char* text, int length) = 0;
  virtual void AfterEvent() = 0;
  // Answers whether Scintilla should see the press too.
  virtual bool MousePress(QMouseEvent* e, bool doubleClick) = 0;
  virtual void DoubleClicked() = 0;
  virtual void LookChanged() = 0;

 protected:
  ~EditorSink() = default;
};

class MemoEditor final : public QsciScintilla {
  Q_OBJECT

 public:
  explicit MemoEditor(QWidget* parent) : QsciScintilla(parent) {}

  EditorSink* sink = nullptr;
  int eventDepth = 0;

 protected:
  bool event(QEvent* e) override {
    ++eventDepth;
    const bool result = QsciScintilla::event(e);
    --eventDepth;
    if (sink != nullptr) sink->AfterEvent();
    return result;
  }

  bool viewportEvent(QEvent* e) override {
    ++eventDepth;
    const bool result = QsciScintilla::viewportEvent(e);
    --eventDepth;
    if (sink != nullptr) sink->AfterEvent();
    return result;
  }

  void mousePressEvent(QMouseEvent* e) override {
    if (sink != nullptr && !sink->MousePress(e, false)) {
      e->accept();
      return;
    }
    QsciScintilla::mousePressEvent(e);
  }

  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) {
      // A quick second press of another button is a press like the first.
      if (sink != nullptr && !sink->MousePress(e, true)) {
        e->accept();
        return;
      }
      QsciScintilla::mousePressEvent(e);
      return;
    }
    QsciScintilla::mouseDoubleClickEvent(e);
    if (sink != nullptr) sink->DoubleClicked();
    if (sink != nullptr) sink->MousePress(e, true);
  }

  void contextMenuEvent(QContextMenuEvent* e) override { e->accept(); }  // the program opens its own

  // Tab and Shift+Tab walk the form's tab order, as in a memo that does not
  // want tabs; QScintilla would type them.
  bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

  void changeEvent(QEvent* e) override {
    QsciScintilla::changeEvent(e);
    if (sink != nullptr && (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange)) {
      sink->LookChanged();
    }
  }
};

// The memo's accessible interface: a plain editable widget. QScintilla's own
// counts the characters from the text's start on every caret move and every
// repaint after a change (SCI_COUNTCHARACTERS), which cost 0.6 s a keystroke
// at the end of an 85 MB text; Qt makes it as soon as the widget is shown,
// with or without an assistive tool.
QAccessibleInterface* MemoAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String(MemoEditor::staticMetaObject.className())) return nullptr;
  auto* editor = qobject_cast<MemoEditor*>(object);
  return editor == nullptr ? nullptr : new QAccessibleWidget(editor, QAccessible::EditableText);
}

MemoEditor* NewEditor(TForm* parent) {
  static const bool installed = [] {
    QAccessible::installFactory(MemoAccessible);
    return true;
  }();
  (void)installed;
  return new MemoEditor(ClientWidget(parent));
}

}  // namespace

// ---- the memo's state -------------------------------------------------------------------

struct TMemo::State final : EditorSink {
  TMemo* owner = nullptr;
  QPointer<MemoEditor> editor;
  QMetaObject::Connection modifiedConnection;

  int apiDepth = 0;          // inside the memo's own calls
  bool converted = false;    // the text being inserted is already in its final form
  bool changed = false;      // a change not yet reported
  bool flushQueued = false;
  bool readOnly = false;

  // What the text may hold (set by insertions, cleared by an assignment):
  bool nonAscii = false;
  bool escapes = false;

  // starts[k]: code-page position of Scintilla line k; starts[lineCount]: the
  // text's code-page length. The first `valid` entries are up to date.
  std::vector<long> starts{0};
  std::size_t valid = 1;
  int tableCodePage = 0;

  // ---- Scintilla access

  long Send(unsigned int msg, unsigned long w = 0, long l = 0) const {
    return editor ? editor->SendScintilla(msg, w, l) : 0;
  }
  long SendText(unsigned int msg, std::size_t length, const char* text) const {
    return editor ? editor->SendScintilla(msg, static_cast<uintptr_t>(length), text) : 0;
  }
  long Length() const { return Send(Sci::SCI_GETLENGTH); }
  long SciLines() const { return std::max(1L, Send(Sci::SCI_GETLINECOUNT)); }
  long LineStart(long line) const { return Send(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)); }
  long LineEnd(long line) const { return Send(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line)); }
  long LineOf(long pos) const { return Send(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos)); }
  long SelStartSci() const { return Send(Sci::SCI_GETSELECTIONSTART); }
  long SelEndSci() const { return Send(Sci::SCI_GETSELECTIONEND); }

  // The bytes [from, to) (no copy; valid until the next change).
  std::string_view Range(long from, long to) const {
    if (!editor || to <= from) return {};
    const long p = Send(Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), to - from);
    if (p == 0) return {};
    return std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(to - from));
  }
  std::string_view All() const {
    if (!editor) return {};
    const long length = Length();
    if (length == 0) return {};
    const char* p = static_cast<const char*>(editor->SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER));
    return p == nullptr ? std::string_view() : std::string_view(p, static_cast<std::size_t>(length));
  }

  // ---- conversions at the edge

  static int CodePage() { return SystemCodePage(); }

  bool Identity(int codePage) const { return !nonAscii || (codePage == kCodePageUtf8 && !escapes); }

  // Code-page text -> what Scintilla holds for it.
  static std::string ToSci(std::string_view text, int codePage) {
    if (HasOnlyCrLfBreaks(text)) return ToUtf8(text, codePage);
    return ToUtf8(NormalizeLineBreaks(text), codePage);
  }
  std::string FromSci(std::string_view utf8, int codePage) const {
    if (Identity(codePage)) return std::string(utf8);
    return FromUtf8(utf8, codePage);
  }

  // ---- the line table

  void Invalidate(long line) {
    const std::size_t keep = static_cast<std::size_t>(std::max(0L, line)) + 1;
    if (valid > keep) valid = keep;
  }

  // Brings the table up to line `targetLine`, or until a line start beyond
  // code-page position `targetCp` is known, whichever comes first.
  void Extend(long targetLine, long targetCp, int codePage) {
    if (tableCodePage != codePage) {
      tableCodePage = codePage;
      valid = 1;
    }
    const long lines = SciLines();
    targetLine = std::min(targetLine, lines);
    starts.resize(static_cast<std::size_t>(lines) + 1);
    long j = static_cast<long>(valid) - 1;
    if (j >= targetLine || starts[static_cast<std::size_t>(j)] > targetCp) return;
    const long from = LineStart(j);
    const std::string_view text = Range(from, Length());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    long cp = starts[static_cast<std::size_t>(j)];
    while (p < end) {
      const unsigned char b = *p;
      if (b < 0x80) {
        ++cp;
        ++p;
        if (b == '\n' || (b == '\r' && (p == end || *p != '\n'))) {
          ++j;
          starts[static_cast<std::size_t>(j)] = cp;
          if (j >= targetLine || cp > targetCp) break;
        }
        continue;
      }
      const int len = std::min<int>(SequenceLength(b), static_cast<int>(end - p));
      cp += CodePointLength(p, len, codePage);
      p += len;
    }
    if (p >= end && j == lines - 1) {
      starts[static_cast<std::size_t>(lines)] = cp;
      j = lines;
    }
    valid = static_cast<std::size_t>(j) + 1;
  }

  long CpLineStart(long line, int codePage) {
    Extend(line, LONG_MAX, codePage);
    return starts[static_cast<std::size_t>(line)];
  }

  // The Scintilla line that holds code-page position cp (clamped).
  long LineOfCp(long cp, int codePage) {
    const long lines = SciLines();
    if (cp <= 0) return 0;
    Extend(lines, cp, codePage);
    if (valid == static_cast<std::size_t>(lines) + 1 && cp >= starts[static_cast<std::size_t>(lines)]) {
      return lines - 1;
    }
    const auto first = starts.begin();
    const auto last = starts.begin() + static_cast<std::ptrdiff_t>(valid);
    const long line = static_cast<long>(std::upper_bound(first, last, cp) - first) - 1;
    return std::clamp(line, 0L, lines - 1);
  }

  long CpTextLength(int codePage) {
    if (Identity(codePage)) return Length();
    const long lines = SciLines();
    return CpLineStart(lines, codePage);
  }

  // ---- positions

  long CpFromSci(long pos) {
    const int codePage = CodePage();
    if (Identity(codePage)) return pos;
    const long line = LineOf(pos);
    const long start = LineStart(line);
    return CpLineStart(line, codePage) + CodePageLength(Range(start, pos), codePage);
  }

  // The Scintilla position of code-page position cp: clamped, and moved back
  // to the start of the character it falls in (CR LF is one character).
  long SciFromCp(long cp) {
    const int codePage = CodePage();
    const long length = Length();
    if (Identity(codePage)) {
      long pos = std::clamp(cp, 0L, length);
      if (pos > 0 && pos < length) {
        const std::string_view around = Range(std::max(0L, pos - 3), pos + 1);
        std::size_t i = around.size() - 1;
        while (i > 0 && (static_cast<unsigned char>(around[i]) & 0xC0) == 0x80) {
          --i;
          --pos;
        }
        if (i > 0 && around[i] == '\n' && around[i - 1] == '\r') --pos;
      }
      return pos;
    }
    if (cp <= 0) return 0;
    const long line = LineOfCp(cp, codePage);
    const long lines = SciLines();
    if (valid == static_cast<std::size_t>(lines) + 1 && cp >= starts[static_cast<std::size_t>(lines)]) {
      return length;
    }
    const long start = LineStart(line);
    const long next = line + 1 < lines ? LineStart(line + 1) : length;
    const long offset = cp - starts[static_cast<std::size_t>(line)];
    return start + static_cast<long>(Utf8OffsetOf(Range(start, next), offset, codePage));
  }

  // ---- change tracking

  void ScanInserted(const char* text, int length) {
    if (text == nullptr) {
      nonAscii = true;
      escapes = true;
      return;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    if (!nonAscii) {
      while (p < end && *p < 0x80) ++p;
      if (p == end) return;
      nonAscii = true;
    }
    if (escapes) return;
    while (p < end) {
      const void* hit = std::memchr(p, 0xEF, static_cast<std::size_t>(end - p));
      if (hit == nullptr) return;
      p = static_cast<const unsigned char*>(hit);
      if (end - p >= 2 && (p[1] == 0x9E || p[1] == 0x9F)) {
        escapes = true;
        return;
      }
      ++p;
    }
  }

  // What the user brings in is made what the memo would hold for it: breaks
  // CR LF, and code points the code page cannot hold as it reads them back.
  void NormaliseInsertion(const char* text, int length) {
    if (text == nullptr || length <= 0) return;
    const std::string_view in(text, static_cast<std::size_t>(length));
    const bool ascii = AllAscii(text, in.size());
    if (ascii && HasOnlyCrLfBreaks(in)) return;
    const int codePage = CodePage();
    std::string back = ascii ? NormalizeLineBreaks(in) : ToSci(FromUtf8(in, codePage), codePage);
    if (back == in) return;
    SendText(Sci::SCI_CHANGEINSERTION, back.size(), back.data());
  }

  void Modified(int position, int type, const char* text, int length) override {
    if ((type & Sci::SC_MOD_INSERTCHECK) != 0) {
      if (!converted) NormaliseInsertion(text, length);
      return;
    }
    if ((type & (Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE)) == 0) return;
    Invalidate(LineOf(position));
    if ((type & Sci::SC_MOD_BEFOREINSERT) != 0) ScanInserted(text, length);
    changed = true;
    if (apiDepth == 0 && editor && editor->eventDepth == 0) QueueFlush();
  }

  void QueueFlush() {
    if (flushQueued || !editor) return;
    flushQueued = true;
    QPointer<MemoEditor> target = editor;
    QTimer::singleShot(0, editor, [target] {
      if (target && target->sink != nullptr) static_cast<State*>(target->sink)->FlushQueued();
    });
  }

  void FlushQueued() {
    flushQueued = false;
    AfterEvent();
  }

  // After a Qt event of the widget: the user's edit it made is one change.
  void AfterEvent() override {
    if (!changed || apiDepth != 0) return;
    changed = false;
    const std::function<void()> handler = owner->OnChange;
    if (handler) RunHandler(handler);
  }

  // Runs one of the memo's own calls; OnChange follows once if it changed the
  // text. `liftReadOnly`: the program's calls change a read-only memo too.
  template <class F>
  void Call(bool alreadyConverted, bool liftReadOnly, F&& f) {
    struct Scope {
      State& s;
      bool savedConverted;
      bool lifted;
      Scope(State& state, bool conv, bool lift)
          : s(state), savedConverted(state.converted), lifted(lift && state.readOnly) {
        ++s.apiDepth;
        s.converted = conv;
        if (lifted) s.Send(Sci::SCI_SETREADONLY, 0);
      }
      ~Scope() {
        if (lifted) s.Send(Sci::SCI_SETREADONLY, 1);
        s.converted = savedConverted;
        --s.apiDepth;
      }
    };
    {
      Scope scope(*this, alreadyConverted, liftReadOnly);
      f();
    }
    if (apiDepth == 0 && changed) {
      changed = false;
      if (owner->OnChange) owner->OnChange();
    }
  }

  // An outright change: recorded nowhere, and the undo memory is emptied.
  template <class F>
  void Outright(F&& f) {
    Send(Sci::SCI_SETUNDOCOLLECTION, 0);
    f();
    Send(Sci::SCI_EMPTYUNDOBUFFER);
    Send(Sci::SCI_SETUNDOCOLLECTION, 1);
  }

  // Replaces [from, to) with utf8 (already in its final form), outright or as
  // one undo step; the caret goes after the new text. Nothing when equal.
  void Replace(long from, long to, const std::string& utf8, bool undoable, bool scroll) {
    if (Range(from, to) == utf8) {
      Send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(to));
      return;
    }
    Call(true, true, [&] {
      auto replace = [&] {
        Send(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(from), to);
        SendText(Sci::SCI_REPLACETARGET, utf8.size(), utf8.data());
      };
      if (undoable) {
        Send(Sci::SCI_BEGINUNDOACTION);
        replace();
        Send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(from) + utf8.size());
        Send(Sci::SCI_ENDUNDOACTION);
      } else {
        Outright(replace);
        Send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(from) + utf8.size());
      }
      if (scroll) Send(Sci::SCI_SCROLLCARET);
    });
  }

  // ---- mouse and looks

  bool MousePress(QMouseEvent* e, bool doubleClick) override {
    const TMouseButton button = MouseButtonOf(e->button());
    TShiftState shift = ShiftStateOf(e->modifiers(), e->buttons() | e->button());
    if (doubleClick) shift |= kShiftDouble;
    const QPoint at = e->position().toPoint();
    const TMouseEvent handler = owner->OnMouseDown;
    if (e->button() == Qt::RightButton && editor) editor->setFocus(Qt::MouseFocusReason);
    if (handler) {
      TMemo* memo = owner;
      RunHandler([&] { handler(memo, button, shift, at.x(), at.y()); });
    }
    // The right button belongs to the program's menu; Scintilla leaves the
    // caret and the selection alone.
    return e->button() != Qt::RightButton;
  }

  void DoubleClicked() override {
    const TNotifyEvent handler = owner->OnDblClick;
    if (handler) {
      TMemo* memo = owner;
      RunHandler([&] { handler(memo); });
    }
  }

  // The widget's font and text colour become Scintilla's default style, and
  // every style follows it (there is no lexer).
  void LookChanged() override {
    if (!editor) return;
    const QFont font = editor->font();
    QStringList families = font.families();
    if (families.isEmpty()) families << font.family();
    QString family = families.front();
    for (const QString& f : families) {
      if (QFontDatabase::hasFamily(f)) {
        family = f;
        break;
      }
    }
    const QByteArray name = family.toUtf8();
    double points = font.pointSizeF();
    if (font.pixelSize() > 0) {
      const int dpi = editor->logicalDpiY() > 0 ? editor->logicalDpiY() : 96;
      points = font.pixelSize() * 72.0 / dpi;
    }
    if (points <= 0) points = 10;
    const QColor fore = editor->palette().color(QPalette::Text);
    const QColor back = editor->palette().color(QPalette::Base);
    const auto bgr = [](const QColor& c) {
      return static_cast<long>(c.red() | (c.green() << 8) | (c.blue() << 16));
    };
    const unsigned long style = Sci::STYLE_DEFAULT;
    editor->SendScintilla(Sci::SCI_STYLESETFONT, style, name.constData());
    Send(Sci::SCI_STYLESETSIZEFRACTIONAL, style, static_cast<long>(points * static_cast<double>(Sci::SC_FONT_SIZE_MULTIPLIER) + 0.5));
    Send(Sci::SCI_STYLESETBOLD, style, font.bold() ? 1 : 0);
    Send(Sci::SCI_STYLESETITALIC, style, font.italic() ? 1 : 0);
    Send(Sci::SCI_STYLESETUNDERLINE, style, font.underline() ? 1 : 0);
    Send(Sci::SCI_STYLESETFORE, style, bgr(fore));
    Send(Sci::SCI_STYLESETBACK, style, bgr(back));
    Send(Sci::SCI_STYLECLEARALL);
    Send(Sci::SCI_SETCARETFORE, bgr(fore));
  }
};

// ---- TMemo ------------------------------------------------------------------------------

TMemo::TMemo(TForm* parent, std::string name)
    : TControl(parent, std::move(name), MakeControlHandle(NewEditor(parent))),
      state_(std::make_unique<State>()) {
  State& s = *state_;
  s.owner = this;
  s.editor = static_cast<MemoEditor*>(Handle()->widget);
  MemoEditor* e = s.editor;
  if (e == nullptr) return;

  // A document without style bytes (there is no syntax colouring): Scintilla
  // would otherwise keep one byte of style beside every byte of text. The
  // editor takes its own reference; the creation's is given back.
  if (const long doc = s.Send(Sci::SCI_CREATEDOCUMENT, 0, Sci::SC_DOCUMENTOPTION_STYLES_NONE); doc != 0) {
    s.Send(Sci::SCI_SETDOCPOINTER, 0, doc);
    s.Send(Sci::SCI_RELEASEDOCUMENT, 0, doc);
  }
  e->setUtf8(true);
  s.Send(Sci::SCI_SETCODEPAGE, Sci::SC_CP_UTF8);
  s.Send(Sci::SCI_SETEOLMODE, Sci::SC_EOL_CRLF);
  s.Send(Sci::SCI_SETPASTECONVERTENDINGS, 1);
  s.Send(Sci::SCI_SETMODEVENTMASK,
         Sci::SC_MOD_INSERTCHECK | Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE);
  // No syntax colouring: the null lexer keeps every style byte 0 and styling
  // a range only marks its end (QsciScintilla's default would leave the
  // styling to a container that does not exist).
  s.Send(Sci::SCI_SETLEXER, Sci::SCLEX_NULL);
  s.Send(Sci::SCI_SETWRAPMODE, Sci::SC_WRAP_NONE);
  s.Send(Sci::SCI_SETHSCROLLBAR, 1);
  s.Send(Sci::SCI_SETVSCROLLBAR, 1);
  s.Send(Sci::SCI_SETSCROLLWIDTH, 1);
  s.Send(Sci::SCI_SETSCROLLWIDTHTRACKING, 1);
  // Keep the layouts of every line on screen: with the caret's line alone
  // cached, a very long line on screen was laid out anew at every paint
  // (QScintilla measures about a microsecond per character).
  s.Send(Sci::SCI_SETLAYOUTCACHE, Sci::SC_CACHE_PAGE);
  s.Send(Sci::SCI_USEPOPUP, Sci::SC_POPUP_NEVER);
  const long margins = s.Send(Sci::SCI_GETMARGINS);
  for (long m = 0; m < std::max(margins, 5L); ++m) s.Send(Sci::SCI_SETMARGINWIDTHN, static_cast<unsigned long>(m), 0);
  s.Send(Sci::SCI_SETMULTIPLESELECTION, 0);
  // A plain edit has no line commands: Ctrl+L cuts and Ctrl+Shift+T copies
  // a line with nothing selected, Ctrl+Shift+L deletes it, Ctrl+T swaps it,
  // Ctrl+D doubles it, Ctrl+U and Ctrl+Shift+U change case in Scintilla.
  for (const int key : {'L', 'T', 'D', 'U'}) {
    for (const int modifiers : {int{Sci::SCMOD_CTRL}, Sci::SCMOD_CTRL | Sci::SCMOD_SHIFT}) {
      s.Send(Sci::SCI_CLEARCMDKEY, static_cast<unsigned long>(key + (modifiers << 16)));
    }
  }
  e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  e->setContextMenuPolicy(Qt::PreventContextMenu);
  e->viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
  s.Send(Sci::SCI_EMPTYUNDOBUFFER);
  // QsciScintilla gives itself the application's font; the memo inherits the
  // form's (or takes its own through SetFont).
  static_cast<QWidget*>(e)->setFont(QFont());
  e->setAttribute(Qt::WA_SetFont, false);

  s.modifiedConnection =
      QObject::connect(e, &QsciScintillaBase::SCN_MODIFIED,
                       [state = state_.get()](int position, int type, const char* text, int length, int, int,
                                              int, int, int, int) {
                         state->Modified(position, type, text, length);
                       });
  e->sink = state_.get();
  s.LookChanged();
}

TMemo::~TMemo() {
  QObject::disconnect(state_->modifiedConnection);
  if (state_->editor) state_->editor->sink = nullptr;
}

std::string TMemo::Text() const {
  State& s = *state_;
  return s.FromSci(s.All(), State::CodePage());
}

void TMemo::SetText(const std::string& text) {
  State& s = *state_;
  if (!s.editor) return;
  const int codePage = State::CodePage();
  // ASCII text with CR LF breaks is held by Scintilla as it is: no copy.
  std::string converted;
  std::string_view utf8 = text;
  if (!(AllAscii(text.data(), text.size()) && HasOnlyCrLfBreaks(text))) {
    converted = State::ToSci(text, codePage);
    utf8 = converted;
  }
  if (static_cast<long>(utf8.size()) == s.Length() && s.All() == utf8) return;  // an equal text: nothing
  s.Call(true, true, [&] {
    s.Outright([&] {
      s.Send(Sci::SCI_CLEARALL);
      s.nonAscii = false;
      s.escapes = false;
      s.valid = 1;
      if (!utf8.empty()) {
        // Room for the first edits: without it the first keystroke copies the whole buffer.
        s.Send(Sci::SCI_ALLOCATE, utf8.size() + utf8.size() / 32 + 4096);
        s.SendText(Sci::SCI_APPENDTEXT, utf8.size(), utf8.data());
      }
    });
    s.Send(Sci::SCI_SETEMPTYSELECTION, 0);
    s.Send(Sci::SCI_SETFIRSTVISIBLELINE, 0);
    s.Send(Sci::SCI_SETXOFFSET, 0);
  });
}

int TMemo::LineCount() const {
  State& s = *state_;
  const long lines = s.SciLines();
  const long lastStart = s.LineStart(lines - 1);
  return static_cast<int>(lastStart == s.Length() ? lines - 1 : lines);
}

std::string TMemo::Line(int index) const {
  if (index < 0 || index >= LineCount()) return std::string();
  State& s = *state_;
  return s.FromSci(s.Range(s.LineStart(index), s.LineEnd(index)), State::CodePage());
}

void TMemo::SetLine(int index, const std::string& line) {
  if (index < 0 || index >= LineCount()) return;
  State& s = *state_;
  const std::string utf8 = State::ToSci(line, State::CodePage());
  s.Replace(s.LineStart(index), s.LineEnd(index), utf8, false, false);
}

int TMemo::SelStart() const { return static_cast<int>(state_->CpFromSci(state_->SelStartSci())); }

void TMemo::SetSelStart(int position) {
  State& s = *state_;
  s.Send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(s.SciFromCp(position)));
}

int TMemo::SelLength() const {
  State& s = *state_;
  const long start = s.SelStartSci();
  const long end = s.SelEndSci();
  if (end <= start) return 0;
  return static_cast<int>(s.CpFromSci(end) - s.CpFromSci(start));
}

void TMemo::SetSelLength(int length) {
  State& s = *state_;
  const long start = s.SelStartSci();
  long end = start;
  if (length > 0) end = s.SciFromCp(s.CpFromSci(start) + length);
  s.Send(Sci::SCI_SETSELECTION, static_cast<unsigned long>(end), start);
}

std::string TMemo::SelText() const {
  State& s = *state_;
  return s.FromSci(s.Range(s.SelStartSci(), s.SelEndSci()), State::CodePage());
}

void TMemo::SetSelText(const std::string& text) { ReplaceSel(text, false); }

void TMemo::SelectAll() {
  State& s = *state_;
  s.Send(Sci::SCI_SETSELECTION, static_cast<unsigned long>(s.Length()), 0);
}

void TMemo::ReplaceSel(const std::string& text, bool undoable) {
  State& s = *state_;
  const std::string utf8 = State::ToSci(text, State::CodePage());
  s.Replace(s.SelStartSci(), s.SelEndSci(), utf8, undoable, true);
}

int TMemo::LineFromChar(int position) const {
  State& s = *state_;
  const int codePage = State::CodePage();
  if (s.Identity(codePage)) return static_cast<int>(s.LineOf(std::clamp(static_cast<long>(position), 0L, s.Length())));
  return static_cast<int>(s.LineOfCp(position, codePage));
}

int TMemo::LineIndex(int line) const {
  State& s = *state_;
  if (line < 0 || line >= s.SciLines()) return -1;
  const int codePage = State::CodePage();
  if (s.Identity(codePage)) return static_cast<int>(s.LineStart(line));
  return static_cast<int>(s.CpLineStart(line, codePage));
}

int TMemo::CaretLine() const { return static_cast<int>(state_->LineOf(state_->SelEndSci())); }

int TMemo::CaretColumn() const {
  State& s = *state_;
  const long caret = s.SelEndSci();
  const long start = s.LineStart(s.LineOf(caret));
  const int codePage = State::CodePage();
  if (s.Identity(codePage)) return static_cast<int>(caret - start);
  return static_cast<int>(CodePageLength(s.Range(start, caret), codePage));
}

void TMemo::Undo() {
  State& s = *state_;
  s.Call(false, true, [&] { s.Send(Sci::SCI_UNDO); });
}

bool TMemo::CanUndo() const {
  State& s = *state_;
  // Scintilla answers no while read-only; the undo memory is what is asked.
  if (s.readOnly) s.Send(Sci::SCI_SETREADONLY, 0);
  const bool can = s.Send(Sci::SCI_CANUNDO) != 0;
  if (s.readOnly) s.Send(Sci::SCI_SETREADONLY, 1);
  return can;
}

void TMemo::ClearUndo() { state_->Send(Sci::SCI_EMPTYUNDOBUFFER); }

void TMemo::CutToClipboard() {
  State& s = *state_;
  if (s.SelStartSci() == s.SelEndSci()) return;
  s.Call(false, true, [&] { s.Send(Sci::SCI_CUT); });
}

void TMemo::CopyToClipboard() {
  State& s = *state_;
  if (s.SelStartSci() == s.SelEndSci()) return;  // the clipboard stays as it was
  s.Send(Sci::SCI_COPY);
}

void TMemo::PasteFromClipboard() {
  State& s = *state_;
  s.Call(false, true, [&] { s.Send(Sci::SCI_PASTE); });
}

void TMemo::ClearSelection() {
  State& s = *state_;
  if (s.SelStartSci() == s.SelEndSci()) return;  // SCI_CLEAR would delete the next character
  s.Call(false, true, [&] { s.Send(Sci::SCI_CLEAR); });
}

bool TMemo::IsBlank() const {
  const std::string_view text = state_->All();
  // Bytes of code 0..32 are the same in the code page and in UTF-8, and every
  // other character has a byte above 32 in both.
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 32) return false;
  }
  return true;
}

std::vector<std::string> TMemo::Lines() const {
  State& s = *state_;
  const int codePage = State::CodePage();
  const bool identity = s.Identity(codePage);
  const std::string_view text = s.All();
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(LineCount()));
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    if (end > start && text[end - 1] == '\r') --end;
    const std::string_view line = text.substr(start, end - start);
    lines.push_back(identity ? std::string(line) : FromUtf8(line, codePage));
    start = next;
  }
  return lines;
}

std::vector<int> TMemo::LineWidths() const {
  return LineWidthsOf(state_->All(), static_cast<std::size_t>(LineCount()));
}

bool TMemo::ReadOnly() const { return state_->readOnly; }

void TMemo::SetReadOnly(bool readOnly) {
  state_->readOnly = readOnly;
  state_->Send(Sci::SCI_SETREADONLY, readOnly ? 1 : 0);
}

void TMemo::TypeText(const std::string& text) {
  State& s = *state_;
  const int codePage = State::CodePage();
  std::size_t i = 0;
  while (i < text.size()) {
    if (s.readOnly || !s.editor) return;  // a read-only memo takes no typing
    if (text[i] == '\r' || text[i] == '\n') {
      // Enter: Scintilla's own new line, CR LF.
      i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      s.Call(false, false, [&] {
        s.Send(Sci::SCI_NEWLINE);
      });
      continue;
    }
    const std::size_t n = CharLength(text, i, codePage);
    const std::string utf8 = ToUtf8(std::string_view(text).substr(i, n), codePage);
    i += n;
    s.Call(true, false, [&] {
      const long from = s.SelStartSci();
      const long to = s.SelEndSci();
      s.Send(Sci::SCI_BEGINUNDOACTION);
      s.Send(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(from), to);
      s.SendText(Sci::SCI_REPLACETARGET, utf8.size(), utf8.data());
      s.Send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(from) + utf8.size());
      s.Send(Sci::SCI_ENDUNDOACTION);
      s.Send(Sci::SCI_SCROLLCARET);
    });
  }
}

}  // namespace tessaline

#include "memo_control.moc"
