/*
 * Turns the arguments of the batch program into one Job, or into a help text, a list or an error
 * message to print. One table ties each context menu command to its action, its names and the way
 * it can be streamed; the name lookup, the list and the streaming choice all read it. Parsing
 * takes the command from the first argument, walks the rest once from left to right, and checks
 * how the options fit together only after the last one, stopping at the first error. StreamingOf
 * then reads the filled Job to tell how much of a document its command needs at a time. No
 * document is opened here.
 */
#include "batch/command_line.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <optional>
#include <string_view>

#include "core/column_insert.h"
#include "core/program_text.h"
#include "core/rtl.h"

namespace tessaline::batch {

namespace {

// ---- the menu's commands ---------------------------------------------------------

const std::vector<MenuCommand> kMenuCommands = {
    {Action::kDeleteBlankLines, "去空行(&E)", "blank-lines", "delete blank lines (blanks and control characters only)",
     Streaming::kLines},
    {Action::kDeleteSpaces, "去空格(&F)", "spaces", "delete every blank and ideographic space", Streaming::kPieces},
    {Action::kDeleteDigits, "去数字(&G)", "digits", "delete the ASCII digits", Streaming::kPieces},
    {Action::kDeleteLetters, "去字母(&H)", "letters", "delete the ASCII letters", Streaming::kPieces},
    {Action::kCapitalize, "首字母大写(&B)", "capitalize", "lower case, each word's first letter upper case",
     Streaming::kLines},
    {Action::kTrimLineEnds, "去行尾空格(&W)", "trim-ends",
     "lines matching a selected line (blanks aside) take it without trailing blanks", Streaming::kLines},
    {Action::kCollapseBlanks, "行内空格去多留一(&Y)", "squeeze-blanks",
     "lines matching a selected line (blanks aside) take it with blank runs made one", Streaming::kLines},
    {Action::kDeleteLastCharacter, "去末行最后一个字符(&O)", "drop-last-char",
     "delete the last character of the last line", Streaming::kEnds},
    {Action::kBrackets, "添加内容前后括号(&P)", "brackets", "\"(\" before the first line, \")\" after the last",
     Streaming::kEnds},
    {Action::kCheckIds, "身份证号码效验(&Q)", "check-ids", "the identity check (the same as check-ids)",
     Streaming::kLines},
    {Action::kUpper, "转换大写(&I)", "upper", "ASCII letters to upper case", Streaming::kPieces},
    {Action::kLower, "转换小写(&J)", "lower", "ASCII letters to lower case", Streaming::kPieces},
    {Action::kLineNumbers, "插入行号(&K)", "line-numbers", "number the lines from 0: \"N line\"", Streaming::kLines},
    {Action::kComment, "新增注释(&L)", "comment", "\"//\" before the document (the whole text selected)",
     Streaming::kEnds},
    {Action::kJoin, "合并行(&M)", "join", "join all lines into one", Streaming::kPieces},
};

// The caption without its accelerator: "去空行(&E)" -> "去空行".
std::string_view CaptionName(std::string_view caption) {
  // The search runs from the end, so an earlier parenthesis in a caption would stay part of the
  // name. The result is a view into the caller's text and lives no longer than that text.
  const std::size_t paren = caption.rfind("(&");
  return paren == std::string_view::npos ? caption : caption.substr(0, paren);
}

// One insert mode under its two names. The utf8 spelling is also the one a Job stores, whichever
// of the two was typed.
struct ModeName {
  const char* utf8;
  const char* alias;
};
// The help text, the error message and the parser all read this table. StreamingOf compares with
// the two padding spellings literally, so a change to 前补 or 后补 here must be made there too.
const ModeName kModes[] = {
    {"前面", "front"}, {"后面", "back"}, {"前后", "both"}, {"前补", "padfront"}, {"后补", "padback"},
};

// A name typed in either encoding: the UTF-8 spelling, or the system code
// page's (which is what a terminal in that code page sends).
bool SameName(std::string_view typed, std::string_view utf8) {
  return typed == utf8 || typed == Cp(utf8);
}

// Joins the table into "前面 (front), 后面 (back), ..." in UTF-8. The help takes it as it is; the
// --mode error passes it through Cp first.
std::string ModeList() {
  std::string list;
  // The separator goes in front of every item but the first, so the list has no trailing comma.
  for (const ModeName& mode : kModes) {
    if (!list.empty()) list += ", ";
    list += std::string(mode.utf8) + " (" + mode.alias + ")";
  }
  return list;
}

// ---- help --------------------------------------------------------------------------

const char kCommonOptions[] =
    "Files: each FILE is read as the window opens it (its encoding and line breaks kept, a binary\n"
    "file refused) and saved back as the window saves it (atomically where possible, else in place\n"
    "with a copy; a read-only file refused); a file the command leaves unchanged is not written.\n"
    "With no FILE, or FILE \"-\", standard input is read and the result written to standard output.\n"
    "\n"
    "Options:\n"
    "  -o OUT          write the result to OUT instead (one FILE only)\n"
    "  -j N            files in parallel on N threads (default: every core); the results and the\n"
    "                  order of the messages do not depend on N\n"
    "  --dry-run       print a unified diff of what would change; touch no file\n"
    "  --encoding ENC  the encoding of standard input: gbk or utf-8 (default: as a file's load\n"
    "                  decides it, from the first chunk: a byte-order mark, else UTF-8 or GBK\n"
    "                  text, ASCII alone the system code page, else raw bytes)\n"
    "  -h, --help      this text\n"
    "\n"
    "Exit status: 0 something changed, 1 nothing to change, 2 an error or a refusal (which wins).\n"
    "Messages go to standard error as FILE: message or FILE:LINE: message.\n";

// Answers an explicit request for help, and also follows the error for an empty command line.
const char kProgramHelp[] =
    "Usage: tessaline-batch COMMAND [OPTIONS] [FILE...]\n"
    "\n"
    "The commands of the Tessaline window, over many files or a stream, with the window's results\n"
    "byte for byte.\n"
    "\n"
    "Commands:\n"
    "  insert     insert a content at columns of every line, or before, after, around, or pad\n"
    "             every line to the widest (增加内容)\n"
    "  replace    find and replace throughout (执行替换)\n"
    "  apply      one command of the context menu (去空行, 转换大写, 合并行, ...; apply --list)\n"
    "  check-ids  the identity-number check (身份证号码效验), with a summary\n"
    "  html       the HTML page of 另存为 .htm\n"
    "\n"
    "tessaline-batch COMMAND --help tells more.\n";

// The mode names are spliced in from kModes, so a mode added to the table appears here by itself;
// the sentence about padding below them is fixed text.
std::string InsertHelp() {
  return std::string(
             "Usage: tessaline-batch insert --content TEXT [--columns LIST] [--mode MODE] [OPTIONS] [FILE...]\n"
             "\n"
             "The window's 增加内容: every line is trimmed and TEXT inserted at the columns of LIST\n"
             "(1-based, comma-separated, counted in characters of the trimmed line), then as MODE says.\n"
             "  --content TEXT   the content, blanks included (a content of blanks only is refused)\n"
             "  --columns LIST   e.g. 1,3; a column above the widest line + 1 is refused, per file\n"
             "  --mode MODE      ") +
         ModeList() +
         "\n"
         "                   前补/后补 repeat TEXT in front of/behind each line up to the widest line;\n"
         "                   a line that TEXT would carry past it refuses the file, unchanged\n"
         "The refusals are the window's messages. A padding mode needs the widest line first: a file\n"
         "is read whole anyway; standard input is then read into memory once. A column list streams:\n"
         "the output waits only until a line wide enough for its largest column has been read (the\n"
         "whole stream, refused at its end, when none is).\n"
         "\n" +
         kCommonOptions;
}

std::string ReplaceHelp() {
  return std::string(
             "Usage: tessaline-batch replace --find TEXT --replace TEXT [OPTIONS] [FILE...]\n"
             "\n"
             "The window's 执行替换: every occurrence of the find text, case-sensitive, left to right, at\n"
             "character boundaries; the replacement is not searched again. Neither text is trimmed; an\n"
             "empty one is refused, as is a document without a line. Like the window's boxes, neither\n"
             "text may hold a line break. Streams in constant memory.\n"
             "\n") +
         kCommonOptions;
}

std::string ApplyHelp() {
  return std::string(
             "Usage: tessaline-batch apply NAME [--example LINE]... [--examples-from FILE] [OPTIONS] [FILE...]\n"
             "       tessaline-batch apply --list\n"
             "\n"
             "One command of the window's context menu, by its caption (去空行 or 去空行(&E)) or its\n"
             "English name (blank-lines); apply --list shows them all.\n"
             "\n"
             "去行尾空格 (trim-ends) and 行内空格去多留一 (squeeze-blanks) act on the lines that match a\n"
             "selected line. --example LINE (repeatable) and --examples-from FILE (its lines) give the\n"
             "selected lines; without them the whole document is selected, as after 全选, and is then\n"
             "read into memory once. 新增注释 (comment) has the whole document selected.\n"
             "Standard input streams in constant memory for every other command; upper, lower, digits,\n"
             "letters, spaces and join take even a line longer than memory in pieces.\n"
             "\n") +
         kCommonOptions;
}

std::string CheckIdsHelp() {
  return std::string(
             "Usage: tessaline-batch check-ids [--failing-only] [--today YYYY-MM-DD] [OPTIONS] [FILE...]\n"
             "\n"
             "The window's 身份证号码效验: every non-empty line is checked as a resident identity number\n"
             "(18 characters with the check character, or the old 15 digits); a failing line gets the\n"
             "window's verdict appended and the file is saved. Standard error gets a summary per document:\n"
             "how many lines were checked and failed, and how many failed for each verdict.\n"
             "  --failing-only     print the failing lines (FILE:LINE:line and verdict) on standard output\n"
             "                     instead; no file is changed\n"
             "  --today DATE       check as on that day (birth dates after it fail); default: today\n"
             "Streams in constant memory.\n"
             "Exit status here: 0 every number passed, 1 some failed, 2 an error.\n"
             "\n") +
         kCommonOptions;
}

std::string HtmlHelp() {
  return std::string(
             "Usage: tessaline-batch html [-o OUT] [FILE...]\n"
             "\n"
             "The window's 另存为 .htm: the page with a <br> after every line, in the document's\n"
             "encoding, is written beside each FILE with the extension .htm (FILE itself stays as it is),\n"
             "or to OUT, or from standard input to standard output (streamed). A blank document is\n"
             "refused, as in the window. Exit status: 0 written, 2 an error.\n"
             "\n") +
         kCommonOptions;
}

// ---- parsing ------------------------------------------------------------------------

bool ParseDate(std::string_view text, std::chrono::year_month_day& date) {
  // The fixed shape comes first: ten characters with hyphens at indexes 4 and 7. "2024-1-05" has
  // nine and is refused, and the offsets used below are then known to lie inside the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  // Reads exactly count characters as one decimal number. from_chars stops quietly at the first
  // character that is no digit, so the end is compared as well: a month of "1x" converts to 1 but
  // ends one character early and fails.
  auto number = [&](std::size_t from, std::size_t count, int& value) {
    const char* begin = text.data() + from;
    const auto [end, ec] = std::from_chars(begin, begin + count, value);
    return ec == std::errc() && end == begin + count;
  };
  int year = 0;
  int month = 0;
  int day = 0;
  if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day)) return false;
  // The digits alone would let a month of 13 through; this must come before the casts to unsigned
  // below. date is written only after every check, so a refused text leaves the caller's value as
  // it was.
  if (!IsCalendarDate(year, month, day)) return false;
  date = std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
         std::chrono::day{static_cast<unsigned>(day)};
  return true;
}

// Compares without regard to ASCII case, hyphens and underscores: "UTF-8", "utf_8" and "Utf8" all
// become "utf8". A name that is not known returns false and leaves encoding untouched.
bool ParseEncoding(std::string_view text, Encoding& encoding) {
  std::string name;
  for (const char c : text) {
    if (c == '-' || c == '_') continue;
    name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // gb2312 is taken as GBK, which contains it.
  if (name == "gbk" || name == "cp936" || name == "936" || name == "gb2312") {
    encoding = Encoding::kGbk;
    return true;
  }
  if (name == "utf8" || name == "65001") {
    encoding = Encoding::kUtf8;
    return true;
  }
  return false;
}

}  // namespace

const std::vector<MenuCommand>& MenuCommands() { return kMenuCommands; }

// Accepts three forms of one command: "blank-lines", "去空行(&E)" and "去空行", the captions in UTF-8 or
// in the system code page. Aliases are case-sensitive. The pointer leads into the constant table
// and stays valid while the program runs; nullptr means that no entry matched.
const MenuCommand* FindMenuCommand(std::string_view name) {
  for (const MenuCommand& command : kMenuCommands) {
    if (name == command.alias || SameName(name, command.caption) || SameName(name, CaptionName(command.caption))) {
      return &command;
    }
  }
  return nullptr;
}

// Decides from the options first and from the menu table last, because the same action can need
// the whole document or only a line at a time depending on what was asked.
Streaming StreamingOf(const Job& job) {
  // This goes before the switch, so a dry run takes the whole document even for a command that
  // could otherwise stream.
  if (job.dryRun) return Streaming::kWhole;
  switch (job.action) {
    case Action::kInsert: {
      // The parser stores the spelling from kModes, so "padfront", or 前补 typed in the system code
      // page, has already become the UTF-8 text compared here.
      const bool padding = job.modeUtf8 == "前补" || job.modeUtf8 == "后补";
      // Padding goes up to the widest line, which is not known before the last line has been read.
      if (padding) return Streaming::kWhole;
      // A column list streams once its every item reads as a number; one
      // that does not is the window's conversion error, after the document.
      return Trim(job.columns).empty() || LargestListedColumn(job) ? Streaming::kLines : Streaming::kWhole;
    }
    case Action::kReplace:
    case Action::kCheckIds:
    case Action::kHtml: return Streaming::kLines;
    case Action::kTrimLineEnds:
    case Action::kCollapseBlanks:
      // This overrides the kLines of the table. Without examples the whole document is the
      // selection, so any later line may be the one an earlier line has to match; with examples
      // the selected lines are known beforehand.
      return job.examples.empty() && job.examplesFile.empty() ? Streaming::kWhole : Streaming::kLines;
    default: break;
  }
  // Reached by the actions that have no case above; their table entry is the answer.
  for (const MenuCommand& command : kMenuCommands) {
    if (command.action == job.action) return command.streaming;
  }
  // For an action without a table entry, reading everything is the fallback.
  return Streaming::kWhole;
}

// Gives 3 for "1,3". Both a blank list and one that cannot be read give nullopt, so a caller that
// must tell them apart has to test for blankness itself, as StreamingOf does.
std::optional<std::int64_t> LargestListedColumn(const Job& job) {
  const std::string list = Trim(job.columns);
  if (list.empty()) return std::nullopt;
  try {
    // No document's width is known yet, so the largest 64-bit value is passed as the limit.
    const ColumnListCheck check = CheckColumnList(list, std::numeric_limits<std::int64_t>::max());
    // Dereferencing the result needs at least one value, which is why a blank list has returned
    // before this.
    return *std::max_element(check.values.begin(), check.values.end());
  } catch (const Exception&) {
    return std::nullopt;
  }
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  Job& job = parsed.job;
  // The default is set before any option is read, so that --today can replace it.
  job.today = Today();
  // Returns a copy of parsed, so each error below can be a single return statement; the Job inside
  // it is only as complete as the parse had come by then.
  auto fail = [&](const std::string& message) {
    parsed.what = ParsedCommandLine::What::kError;
    parsed.text = message;
    return parsed;
  };
  auto help = [&](std::string text) {
    parsed.what = ParsedCommandLine::What::kHelp;
    parsed.text = std::move(text);
    return parsed;
  };
  // A missing command is an error that carries the help along, unlike the request for help below.
  if (args.empty()) return fail(std::string("no command given\n\n") + kProgramHelp);
  const std::string& command = args[0];
  if (command == "-h" || command == "--help" || command == "help") return help(kProgramHelp);

  // Each known command sets this and an unknown one returns, so it is never null once the options
  // are read. Keeping the function and not its text means that the help is built only when it is
  // asked for.
  std::string (*commandHelp)() = nullptr;
  if (command == "insert") {
    job.action = Action::kInsert;
    commandHelp = InsertHelp;
  } else if (command == "replace") {
    job.action = Action::kReplace;
    commandHelp = ReplaceHelp;
  } else if (command == "apply") {
    // The action stays open here: it comes from the NAME argument, found later in the loop.
    commandHelp = ApplyHelp;
  } else if (command == "check-ids") {
    job.action = Action::kCheckIds;
    commandHelp = CheckIdsHelp;
  } else if (command == "html") {
    job.action = Action::kHtml;
    commandHelp = HtmlHelp;
  } else {
    return fail("unknown command '" + command + "' (insert, replace, apply, check-ids, html; --help)");
  }
  // Begins the messages of the checks after the loop; for apply it is replaced by a fuller one
  // such as "apply blank-lines".
  job.title = command;

  // Already true for the other commands, so their first plain argument is a file at once.
  bool haveApplyName = command != "apply";
  // These record that an option was given, not that its text is non-empty: --content= counts as
  // given.
  bool haveContent = false, haveFind = false, haveReplacement = false;
  bool optionsEnd = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is a file argument, and an empty argument counts as plain too, which also keeps
    // arg[0] from being read on an empty string. After "--" everything is plain, even a name such
    // as "-x.txt".
    if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
      // In "apply upper a.txt" the first plain argument, "upper", names the command and "a.txt" is
      // a file. Options may stand before the name.
      if (!haveApplyName) {
        const MenuCommand* entry = FindMenuCommand(arg);
        if (entry == nullptr) return fail("apply: no menu command is named '" + arg + "' (apply --list)");
        job.action = entry->action;
        job.title = std::string("apply ") + entry->alias;
        haveApplyName = true;
        continue;
      }
      job.files.push_back(arg);
      continue;
    }
    // Only the first "--" gets here; a second one is taken above as a file argument.
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    // The option's name and its value: "--name value", "--name=value", "-o OUT", "-oOUT".
    std::string name = arg;
    std::string value;
    // Kept apart from value, because "--content=" gives an empty value on purpose while a bare
    // "--content" still has to take the next argument.
    bool inlineValue = false;
    if (arg.rfind("--", 0) == 0) {
      // Only the first equals sign splits: "--content=a=b" gives the value "a=b".
      const std::size_t equals = arg.find('=');
      if (equals != std::string::npos) {
        name = arg.substr(0, equals);
        value = arg.substr(equals + 1);
        inlineValue = true;
      }
    } else if (arg.size() > 2) {
      // "-j4" becomes "-j" and "4". An equals sign is not dropped in this short form: "-o=x" gives
      // the value "=x".
      name = arg.substr(0, 2);
      value = arg.substr(2);
      inlineValue = true;
    }
    // Uses the attached value, or else consumes the next argument whatever it looks like, so a
    // content may begin with a hyphen. Advancing i here keeps the loop from reading that argument
    // again as an option or a file. False means that the command line ended first.
    auto takeValue = [&]() -> bool {
      if (inlineValue) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    // A switch stands alone: with a value attached, as in "--dry-run=1", this returns false and
    // leaves target unchanged.
    auto flag = [&](bool& target) {
      if (inlineValue) return false;
      target = true;
      return true;
    };
    // The command is tested as well as the action, since under apply the action has not been set
    // here until the name is read.
    const bool isInsert = job.action == Action::kInsert && command == "insert";
    // Answered as soon as it is reached: an error in an earlier argument wins, and later arguments
    // are not looked at.
    if (name == "-h" || name == "--help") return help(commandHelp());
    // Returns before the check for a missing name after the loop, so "apply --list" needs none.
    if (name == "--list" && command == "apply") {
      std::string list = "The context menu's commands that change the document (caption, name, what it does):\n";
      for (const MenuCommand& entry : kMenuCommands) {
        list += "  " + std::string(CaptionName(entry.caption)) + "  " + entry.alias + "  " + entry.summary;
        if (entry.streaming == Streaming::kPieces) list += " [lines of any length in pieces]";
        list += "\n";
      }
      list +=
          "The other items (剪贴, 复制, 粘贴, 全选, 删除, 撤消, 字体, 统计, 清空) do not change a file; 另存为\n"
          "is -o (text) and html (the page).\n";
      parsed.what = ParsedCommandLine::What::kList;
      parsed.text = list;
      return parsed;
    }
    // Each branch below puts the outcome of takeValue or flag here, and one test after the chain
    // reports a failure.
    bool ok = true;
    if (name == "-o" || name == "--output") {
      ok = takeValue();
      job.output = value;
    } else if (name == "-j" || name == "--jobs") {
      ok = takeValue();
      unsigned jobs = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), jobs);
      // Reading into an unsigned refuses a minus sign and a number too large for it, and the end
      // test refuses "4x". A missing value leaves the text empty and is reported here too, not by
      // the common message below.
      if (!ok || ec != std::errc() || end != value.data() + value.size() || jobs == 0) {
        return fail("-j: a number of threads of 1 or more, not '" + value + "'");
      }
      job.jobs = jobs;
    } else if (name == "--dry-run") {
      ok = flag(job.dryRun);
    } else if (name == "--encoding") {
      ok = takeValue();
      Encoding encoding{};
      if (ok && !ParseEncoding(value, encoding)) return fail("--encoding: gbk or utf-8, not '" + value + "'");
      job.encoding = encoding;
    } else if (isInsert && name == "--content") {
      ok = takeValue();
      job.content = value;
      haveContent = true;
    } else if (isInsert && name == "--columns") {
      ok = takeValue();
      job.columns = value;
    } else if (isInsert && name == "--mode") {
      ok = takeValue();
      const std::string trimmed = Trim(value);
      // Cleared first, so the last --mode given decides. A blank value counts as known and leaves
      // no mode set.
      job.modeUtf8.clear();
      bool known = trimmed.empty();
      for (const ModeName& mode : kModes) {
        if (trimmed == mode.alias || SameName(trimmed, mode.utf8)) {
          // Stores the table's spelling and not the typed one, so later comparisons need only one
          // form.
          job.modeUtf8 = mode.utf8;
          known = true;
        }
      }
      // The table is in UTF-8 while the typed value is in the system code page; converting the
      // list keeps the message in one encoding.
      if (ok && !known) return fail("--mode: one of " + Cp(ModeList()) + ", not '" + value + "'");
    } else if (command == "replace" && name == "--find") {
      ok = takeValue();
      job.find = value;
      haveFind = true;
    } else if (command == "replace" && (name == "--replace" || name == "--replacement")) {
      ok = takeValue();
      job.replacement = value;
      haveReplacement = true;
    } else if (command == "apply" && name == "--example") {
      ok = takeValue();
      // Repeats add up here, while a repeated --examples-from keeps only the last file name.
      job.examples.push_back(value);
    } else if (command == "apply" && name == "--examples-from") {
      ok = takeValue();
      job.examplesFile = value;
    } else if (job.action == Action::kCheckIds && name == "--failing-only") {
      // Chosen by action and not by command, so "apply check-ids --failing-only" works as well,
      // provided that the name comes before the option.
      ok = flag(job.failingOnly);
    } else if (job.action == Action::kCheckIds && name == "--today") {
      ok = takeValue();
      // On a refused date the error returns at once.
      if (ok && !ParseDate(value, job.today)) return fail("--today: a date as YYYY-MM-DD, not '" + value + "'");
    } else {
      // Shows the argument as it was typed, with any attached value.
      return fail(command + ": unknown option '" + arg + "' (" + command + " --help)");
    }
    if (!ok) return fail(command + ": " + name + " needs a value");
  }

  // Can be judged only after the loop, since the name may follow any number of options.
  if (!haveApplyName) return fail("apply: which command? (apply --list)");
  if (job.action == Action::kInsert && !haveContent) return fail("insert: --content is missing");
  if (job.action == Action::kReplace && (!haveFind || !haveReplacement)) {
    return fail("replace: both --find and --replace are needed");
  }
  const bool selectionCommand = job.action == Action::kTrimLineEnds || job.action == Action::kCollapseBlanks;
  // Under apply these two options are accepted before the name is known, so whether they suit the
  // command is settled here.
  if (!selectionCommand && (!job.examples.empty() || !job.examplesFile.empty())) {
    return fail(job.title + ": --example and --examples-from belong to trim-ends and squeeze-blanks");
  }
  // The window's boxes hold one line: a break in them cannot be typed.
  for (const std::string* text : {&job.content, &job.find, &job.replacement}) {
    // Looks for either character, so a lone carriage return is refused like a full line break. The
    // --example lines are not among the texts checked.
    if (text->find_first_of("\r\n") != std::string::npos) {
      return fail(job.title + ": a text option cannot hold a line break (the window's boxes hold one line)");
    }
  }
  // Several results would have to share one output. No FILE at all passes, as standard input is
  // then the single source.
  if (!job.output.empty() && job.files.size() > 1) return fail(job.title + ": -o takes one FILE only");
  if (job.dryRun && job.action == Action::kHtml) return fail("html: --dry-run has no page to compare");
  if (job.dryRun && job.failingOnly) return fail("check-ids: --failing-only changes nothing already");
  return parsed;
}

}  // namespace tessaline::batch
