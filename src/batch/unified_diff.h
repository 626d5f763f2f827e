// A unified diff of two texts, line by line (lines end at LF), as `diff -u`
// prints it and `patch` applies it: "--- OLD", "+++ NEW", hunks with three
// lines of context, and "\ No newline at end of file" after a last line
// without its break. The bytes of the lines are printed as they are.
//
// The alignment is found in one pass over both texts, with a look-ahead of a
// few dozen lines for a run of lines that one side inserted or deleted: it is
// always a correct diff (applied to the old text it gives the new one), and
// the shortest one for the changes the commands make (lines rewritten in
// place, lines deleted, lines added), in time linear in the texts.
#pragma once

#include <string>
#include <string_view>

namespace tessaline::batch {

// "" when the texts are equal.
std::string UnifiedDiff(std::string_view oldName, std::string_view newName, std::string_view oldText,
                        std::string_view newText);

}  // namespace tessaline::batch
