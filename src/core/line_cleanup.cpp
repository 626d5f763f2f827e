/*
 * Cleans document lines that equal a selected line once spaces are ignored. MatchedLineCleaner
 * turns the selected lines into a hash table from blank-free key to cleaned form, and a matching
 * document line is replaced by that form, so it takes over the selected line's spacing.
 * CleanMatchedLines does this on a vector of lines, CleanMatchedLinesText on one text; both go
 * through the table in blocks, hashing before they look up. The remaining functions are
 * independent helpers that drop a last character, bracket a selection's ends and join lines with
 * CR LF.
 */
#include "core/line_cleanup.h"

#include "core/StringFunctions.h"
#include "core/codepage.h"
#include "core/text_buffer.h"
#include "core/text_lines.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace tessaline {

namespace {

// `out` becomes the blank-free form of `line` (its buffer is reused).
void AppendBlankFree(std::string& out, std::string_view line) {
  // Clearing keeps the buffer's capacity, so one key string serves many lines without a new
  // allocation each time. Only the space character is dropped; tabs stay part of the key.
  out.clear();
  std::size_t from = 0;
  for (std::size_t blank; (blank = line.find(' ', from)) != std::string_view::npos; from = blank + 1)
    out.append(line.substr(from, blank - from));
  out.append(line.substr(from));
}

}  // namespace

std::string BlankFreeForm(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  AppendBlankFree(out, line);
  return out;
}

std::string CollapseBlankRuns(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  int run = 0;
  for (char c : line) {
    if (c == ' ') {
      // Only the first space of a run is copied, also at the start or end of the line: "a   b"
      // becomes "a b".
      if (++run == 1) out.push_back(' ');
    } else {
      out.push_back(c);
      run = 0;
    }
  }
  return out;
}

std::string CleanedForm(LineCleanupKind kind, const std::string& selectedLine) {
  // Each kind other than TrimLineEnd falls through to collapsing runs of spaces.
  if (kind == LineCleanupKind::TrimLineEnd) {
    TStringFunction library;  // stateless: any instance is the library
    return library.TrimLineEnd(selectedLine);
  }
  return CollapseBlankRuns(selectedLine);
}

MatchedLineCleaner::MatchedLineCleaner(const std::vector<std::string>& selectedLines, LineCleanupKind kind) {
  Reserve(selectedLines.size());
  for (const std::string& selected : selectedLines) Add(selected, kind);
}

MatchedLineCleaner::MatchedLineCleaner(std::string_view selectedText, LineCleanupKind kind) {
  Reserve(CountLines(selectedText));
  LineWalker walker(selectedText);
  TextLine line;
  while (walker.Next(line)) Add(line.text, kind);
}

void MatchedLineCleaner::Reserve(std::size_t selectedLines) {
  // The capacity is a power of two, because Find wraps with a mask, and at least twice the number
  // of lines, so an empty slot always remains to end a probe. Nine lines need 18 slots and get 32.
  std::size_t capacity = 16;
  while (capacity < selectedLines * 2) capacity *= 2;
  slots_.resize(capacity);
}

void MatchedLineCleaner::Add(std::string_view selected, LineCleanupKind kind) {
  // An empty line is skipped, but a line of spaces only is entered under the empty key and matches
  // document lines made of spaces only.
  if (selected.empty()) return;
  BlankFreeKey(selected, key_);
  const std::size_t hash = Hash(key_);
  // A later selected line of the same blank-free form takes the slot over:
  // in the line-by-line walk it is the last to write the matching line.
  Slot& slot = const_cast<Slot&>(Find(key_, hash));
  // A slot taken over by a later duplicate is not counted again; the earlier entry's bytes simply
  // stay in the arena, no longer referred to.
  if (slot.offset == 0) ++used_;
  const std::string form = CleanedForm(kind, std::string(selected));
  const auto formLength = static_cast<std::uint32_t>(form.size());
  slot.tag = static_cast<std::uint32_t>(hash >> 32);
  slot.keyLength = static_cast<std::uint32_t>(key_.size());
  // The offset is stored plus one so that 0 can mark an empty slot. An entry is the form's length
  // in four bytes, then the key, then the form: key "ab" with form "a b" takes 9 bytes, so the
  // first entry has offset 1 and the next one 10.
  slot.offset = arena_.size() + 1;
  arena_.append(reinterpret_cast<const char*>(&formLength), sizeof formLength);
  arena_ += key_;
  arena_ += form;
}

void MatchedLineCleaner::BlankFreeKey(std::string_view documentLine, std::string& key) {
  AppendBlankFree(key, documentLine);
}

std::size_t MatchedLineCleaner::Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

void MatchedLineCleaner::PrefetchSlot(std::size_t hash) const {
  __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
}

// Reads the slot itself, so it pays to call PrefetchSlot for the whole block first. Only the home
// slot is considered; a key displaced by a collision is still found, just without the head start.
void MatchedLineCleaner::PrefetchEntry(std::size_t hash) const {
  const Slot& slot = slots_[hash & (slots_.size() - 1)];
  if (slot.offset != 0) __builtin_prefetch(arena_.data() + slot.offset - 1);
}

// Linear probing from the slot the low hash bits name. Returns the key's slot, or the empty slot
// where it would go, which lets Add and Lookup share it. Tag and key length are compared first, so
// the arena is read only for a likely match.
const MatchedLineCleaner::Slot& MatchedLineCleaner::Find(std::string_view key, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.offset == 0) return slot;
    if (slot.tag == tag && slot.keyLength == key.size() &&
        std::string_view(arena_).substr(slot.offset - 1 + sizeof(std::uint32_t), slot.keyLength) == key)
      return slot;
  }
}

std::string_view MatchedLineCleaner::FormOf(const Slot& slot) const {
  std::uint32_t formLength;
  // Entries follow each other without padding, so the length may be unaligned and is copied out
  // rather than read through a pointer.
  std::memcpy(&formLength, arena_.data() + slot.offset - 1, sizeof formLength);
  return std::string_view(arena_).substr(slot.offset - 1 + sizeof formLength + slot.keyLength, formLength);
}

bool MatchedLineCleaner::Lookup(std::string_view key, std::size_t hash, std::string_view& form) const {
  const Slot& slot = Find(key, hash);
  if (slot.offset == 0) return false;
  // The form is a view into the arena; adding another line may move the arena and leave the view
  // dangling.
  form = FormOf(slot);
  return true;
}

bool MatchedLineCleaner::Match(std::string_view documentLine, std::string_view& form) {
  if (documentLine.empty() || Empty()) return false;
  // Uses the member key buffer, which is why Match is not const; the block loops bring their own
  // keys and call the const Lookup.
  BlankFreeKey(documentLine, key_);
  return Lookup(key_, Hash(key_), form);
}

LineCleanupResult CleanMatchedLines(std::vector<std::string> documentLines,
                                    const std::vector<std::string>& selectedLines, LineCleanupKind kind,
                                    const std::function<void()>& eachLine) {
  LineCleanupResult result;
  MatchedLineCleaner cleaner(selectedLines, kind);
  // Blocks of lines: first every line's key and hash with its slot fetched,
  // then every slot's arena entry fetched, then the look-ups, which by then
  // find their memory in the cache.
  constexpr std::size_t kBlock = 16;
  std::string keys[kBlock];
  std::size_t hashes[kBlock];
  const std::size_t count = documentLines.size();
  for (std::size_t begin = 0; begin < count; begin += kBlock) {
    const std::size_t end = std::min(count, begin + kBlock);
    if (!cleaner.Empty()) {
      for (std::size_t i = begin; i < end; ++i) {
        if (documentLines[i].empty()) continue;
        MatchedLineCleaner::BlankFreeKey(documentLines[i], keys[i - begin]);
        hashes[i - begin] = MatchedLineCleaner::Hash(keys[i - begin]);
        cleaner.PrefetchSlot(hashes[i - begin]);
      }
      for (std::size_t i = begin; i < end; ++i)
        if (!documentLines[i].empty()) cleaner.PrefetchEntry(hashes[i - begin]);
    }
    for (std::size_t i = begin; i < end; ++i) {
      if (eachLine) eachLine();
      std::string& line = documentLines[i];
      std::string_view form;
      // The empty test must come first: an empty line got no key or hash in this block, so its
      // places still hold an earlier block's values or none.
      if (line.empty() || cleaner.Empty() || !cleaner.Lookup(keys[i - begin], hashes[i - begin], form)) continue;
      // The index counts from 0 and is recorded even when the matching line already has its
      // cleaned form; only a real difference sets changed.
      if (!result.matched) result.firstMatch = static_cast<int>(i);
      result.matched = true;
      if (line != form) {
        line.assign(form);
        result.changed = true;
      }
    }
  }
  result.lines = std::move(documentLines);
  return result;
}

TextCleanupResult CleanMatchedLinesText(std::string_view text, const MatchedLineCleaner& cleaner,
                                        const CommandProgress& progress) {
  TextCleanupResult result;
  if (cleaner.Empty()) return result;
  ProgressMeter meter(progress, text.size());
  // Blocks of lines, as CleanMatchedLines takes them: every line's key and
  // hash with its slot fetched, then the arena entries, then the look-ups.
  constexpr std::size_t kBlock = 16;
  TextLine lines[kBlock];
  std::string keys[kBlock];
  std::size_t hashes[kBlock];
  std::size_t copied = 0;  // text[0, copied) is in result.text
  LineWalker walker(text);
  for (;;) {
    std::size_t count = 0;
    while (count < kBlock && walker.Next(lines[count])) ++count;
    if (count == 0) break;
    meter.At(lines[0].start);
    for (std::size_t i = 0; i < count; ++i) {
      if (lines[i].text.empty()) continue;
      MatchedLineCleaner::BlankFreeKey(lines[i].text, keys[i]);
      hashes[i] = MatchedLineCleaner::Hash(keys[i]);
      cleaner.PrefetchSlot(hashes[i]);
    }
    for (std::size_t i = 0; i < count; ++i)
      if (!lines[i].text.empty()) cleaner.PrefetchEntry(hashes[i]);
    for (std::size_t i = 0; i < count; ++i) {
      const TextLine& line = lines[i];
      std::string_view form;
      if (line.text.empty() || !cleaner.Lookup(keys[i], hashes[i], form)) continue;
      result.matched = true;
      if (line.text == form) continue;
      // The result text is made at the first line that differs, so it stays unset when matches
      // need no edit. The reserved size is an estimate, not a bound: a document line "ab" can
      // become the longer "a b".
      if (!result.text) {
        result.text.emplace();
        result.text->reserve(text.size() + TextBuffer::SpareGap(text.size()));
      }
      // Copies the untouched stretch since the last edit, then the form. The position then moves
      // to the end of the old line's text, so whatever follows it, line break included, is carried
      // over by the next copy or the final one.
      result.text->append(text.substr(copied, line.start - copied)).append(form);
      copied = line.start + line.text.size();
    }
  }
  if (result.text) result.text->append(text.substr(copied));
  meter.Finish();
  return result;
}

std::string WithoutLastCharacter(std::string_view line) {
  // Read from the start: a trail byte may have the value of a lead byte or of
  // an ASCII character, so only a forward walk finds where the last one starts.
  std::size_t last = 0;
  // Ends with the start of the last character, so a line of one character, like an empty one,
  // gives an empty result.
  for (std::size_t pos = 0; pos < line.size(); pos += CharLength(line, pos)) last = pos;
  return std::string(line.substr(0, last));
}

// An end is edited only if it is not empty and has no such bracket anywhere in it, not just at its
// edge.
BracketEdit BracketEnds(std::string_view first, std::string_view last, bool sameLine) {
  BracketEdit edit;
  if (!first.empty() && first.find('(') == std::string_view::npos) {
    edit.writeFirst = true;
    edit.first.reserve(first.size() + 1);
    edit.first += '(';
    edit.first += first;
  }
  if (!last.empty() && last.find(')') == std::string_view::npos) {
    edit.writeLast = true;
    // When both ends are one line, the closing bracket goes onto the text that already has the
    // opening one: "x+y" gives first "(x+y" and last "(x+y)". Of the two, last must then be the
    // one that remains.
    edit.last = (sameLine && edit.writeFirst ? edit.first : std::string(last)) + ")";
  }
  return edit;
}

std::string JoinWithBreaks(const std::vector<std::string>& lines, bool finalBreak) {
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  // An empty list gives an empty text even when a final break is asked for.
  if (finalBreak && !lines.empty()) text += "\r\n";
  return text;
}

}  // namespace tessaline
