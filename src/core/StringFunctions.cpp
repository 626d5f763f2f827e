// The one instance of the text command library. Its work lives in files by
// job: text_commands.cpp (clean-ups, conversions, counters, padding),
// id_numbers.cpp (the identity-number check), html_page.cpp (the export).
#include "core/StringFunctions.h"

namespace {

TStringFunction theStringFunction;

}  // namespace

TStringFunction* StringFunction = &theStringFunction;
