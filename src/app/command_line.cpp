/*
 * Turns the program's arguments, and the drive list of an environment variable, into settings,
 * with errors returned as text and nothing printed. parse_command_line hands the arguments to a
 * Reader, which walks them once from left to right, finds each option in kOptions and passes it
 * with its value to take, which stores it in the one CommandLine. A false from a helper ends the
 * walk; what was stored before it stays in the result beside the action. Both sources of drives go
 * through drive_mapping, so they accept the same form.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <vector>

#ifndef ORBELIN_VERSION
#error "the build gives ORBELIN_VERSION, the project's version"
#endif

namespace orbelin {

namespace {

enum class OptionKind {
  kHelp,
  kVersion,
  kDirectory,
  kDryRun,
  kJson,
  kThreads,
  kDrive,
  kHtml,
  kHistory,
  kPeriodBulletin,
  kWait
};

struct Option {
  std::string_view long_name;
  char short_name;  // '\0' when there is none
  bool takes_value;
  OptionKind kind;
};

// The order of the rows decides only the order of the candidates in the message for an ambiguous
// name. A new row can make a prefix ambiguous that was unique before: "--he" names help alone,
// while "--h" already begins html, history and help.
constexpr std::array<Option, 11> kOptions = {{
    {"directory", 'C', true, OptionKind::kDirectory},
    {"drive", '\0', true, OptionKind::kDrive},
    {"html", '\0', true, OptionKind::kHtml},
    {"history", '\0', true, OptionKind::kHistory},
    {"period-bulletin", '\0', true, OptionKind::kPeriodBulletin},
    {"dry-run", 'n', false, OptionKind::kDryRun},
    {"json", '\0', false, OptionKind::kJson},
    {"threads", 'T', true, OptionKind::kThreads},
    {"wait", '\0', true, OptionKind::kWait},
    {"help", 'h', false, OptionKind::kHelp},
    {"version", 'V', false, OptionKind::kVersion},
}};

// Frames a message as one line without a line end. Reader::fail expects text already framed here,
// while refuse does the framing itself.
std::string usage_error(std::string_view what) {
  return "orbelin: " + std::string(what) + "; try 'orbelin --help'";
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The option a long name (without "--") names: exactly, or as the one option it begins.
// Sets `error` when it names none or several.
const Option* find_long(std::string_view name, std::string& error) {
  std::vector<const Option*> begun;
  for (const Option& option : kOptions) {
    // An exact name wins at once, so an option whose name also begins a longer one could still be
    // given in full.
    if (option.long_name == name) return &option;
    // The empty name, from an argument such as "--=x", would begin all the options; left out here,
    // it is reported as unknown and not as ambiguous.
    if (!name.empty() && option.long_name.starts_with(name)) begun.push_back(&option);
  }
  if (begun.size() == 1) return begun.front();
  const std::string shown = quoted("--" + std::string(name));
  if (begun.empty()) {
    error = usage_error("unknown option " + shown);
  } else {
    std::string candidates;
    // Each candidate brings its own leading blank: "--dr" ends the message with "possibilities:
    // --drive --dry-run".
    for (const Option* option : begun) candidates += " --" + std::string(option->long_name);
    error = usage_error("option " + shown + " is ambiguous; possibilities:" + candidates);
  }
  return nullptr;
}

const Option* find_short(char name) {
  for (const Option& option : kOptions) {
    // Rows without a short name hold '\0', so without the first test a zero byte in an argument
    // would match one of them.
    if (option.short_name != '\0' && option.short_name == name) return &option;
  }
  return nullptr;
}

// A whole number of decimal digits; one too large for `unsigned` is its largest value, which the
// scan takes as its most threads, as it does every count above that.
std::optional<unsigned> whole_number(std::string_view text) {
  unsigned value = 0;
  // from_chars takes no leading blank or plus sign, nor a minus for an unsigned type, so "+4", "
  // 4" and "-1" stop at the start and are refused below.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // This test comes before the range test because from_chars passes over all the digits even when
  // the number is too large: "99999999999x" is refused for its last character, not taken as a
  // large count.
  if (text.empty() || end != text.data() + text.size()) return {};
  // from_chars leaves `value` at 0 on overflow, and 0 has a meaning of its own for both --threads
  // and --wait, so the largest value is returned explicitly.
  if (error == std::errc::result_out_of_range) return std::numeric_limits<unsigned>::max();
  if (error != std::errc()) return {};
  return value;
}

// Ends the reading of `line` with a usage error that says `problem`; returns false.
bool refuse(CommandLine& line, const std::string& problem) {
  line.action = CommandAction::kUsageError;
  line.usage_error = usage_error(problem);
  return false;
}

// Takes one option with its value into `line`. Returns false when the reading ends here
// (--help, --version, or a bad value).
bool take(const Option& option, std::string_view value, CommandLine& line) {
  // The Reader has already settled whether a value belongs to the option; for one that takes none,
  // `value` is empty and unused.
  switch (option.kind) {
    case OptionKind::kHelp:
      // Only what stands before --help counts: "--help --bogus" shows the help, "--bogus --help"
      // is a usage error.
      line.action = CommandAction::kShowHelp;
      return false;
    case OptionKind::kVersion:
      line.action = CommandAction::kShowVersion;
      return false;
    case OptionKind::kDirectory:
      line.settings.directories.emplace_back(value);
      return true;
    case OptionKind::kDryRun:
      // --json is a dry run too; it keeps its own form whichever comes first.
      if (line.settings.mode == RunMode::kWriteFiles) line.settings.mode = RunMode::kDryRun;
      return true;
    case OptionKind::kJson:
      line.settings.mode = RunMode::kJson;
      return true;
    case OptionKind::kDrive:
      if (std::optional<DriveMapping> mapping = drive_mapping(value)) {
        line.settings.drives.push_back(std::move(*mapping));
        return true;
      }
      return refuse(line, "invalid drive mapping " + quoted(value) +
                              ": give a drive letter and a directory, as C:=DIR");
    case OptionKind::kHtml:
      // An empty html_file means that no page is written, so accepting "--html=" would silently
      // drop the request. The history file and the bulletin's base name follow the same rule.
      if (value.empty()) return refuse(line, "option '--html' needs a file name");
      line.settings.html_file = value;
      return true;
    case OptionKind::kHistory:
      if (value.empty()) return refuse(line, "option '--history' needs a file name");
      line.settings.history_file = value;
      return true;
    case OptionKind::kPeriodBulletin:
      if (value.empty()) return refuse(line, "option '--period-bulletin' needs a base name");
      line.settings.period_bulletin = value;
      return true;
    case OptionKind::kThreads:
      // The condition asks whether a number was read, not whether it is nonzero, so 0 is accepted;
      // the same holds for --wait.
      if (const std::optional<unsigned> threads = whole_number(value)) {
        line.settings.scan_threads = *threads;
        return true;
      }
      return refuse(
          line, "invalid thread count " + quoted(value) + ": give a whole number, 0 for automatic");
    case OptionKind::kWait:
      if (const std::optional<unsigned> seconds = whole_number(value)) {
        line.settings.lock_wait = std::chrono::seconds(*seconds);
        return true;
      }
      return refuse(line, "invalid wait " + quoted(value) +
                              ": give a whole number of seconds, 0 for no wait");
  }
  // Each kind returns from its own case. A new OptionKind needs one too: falling through to here
  // would end the reading with no error set and the later arguments unread.
  return false;
}

// The reading of the arguments, one at a time.
class Reader {
 public:
  // Keeps only a view of the arguments, so they must outlive read(); the settings hold their own
  // strings.
  explicit Reader(std::span<const std::string_view> arguments) : arguments_(arguments) {}

  // Meant for one call on each Reader, since the result is moved out at the end.
  CommandLine read() {
    bool options_ended = false;
    while (next_ < arguments_.size()) {
      // The index moves on before the argument is handled, so an option that needs a value finds
      // it at next_. With "-C", "/srv", "-n", short_options sees next_ at 1, takes "/srv" and
      // leaves 2 for the loop.
      const std::string_view argument = arguments_[next_++];
      bool more = true;
      // The order of the tests matters. After "--" even "--help" is a stray argument, and "--"
      // itself must be caught before the long options, where it would be looked up as an empty
      // name. An empty argument is stray as well.
      if (options_ended || argument == "-" || !argument.starts_with('-')) {
        more = stray(argument);
      } else if (argument == "--") {
        options_ended = true;
      } else if (argument.starts_with("--")) {
        more = long_option(argument.substr(2));
      } else {
        more = short_options(argument.substr(1));
      }
      if (!more) break;
    }
    return std::move(line_);
  }

 private:
  bool fail(std::string message) {
    line_.action = CommandAction::kUsageError;
    line_.usage_error = std::move(message);
    return false;
  }

  bool stray(std::string_view argument) {
    return fail(usage_error("unexpected argument " + quoted(argument) +
                            ": the program takes options only"));
  }

  bool long_option(std::string_view text) {
    // Only the first '=' separates, so "--drive=C:=DIR" gives the name "drive" and the value
    // "C:=DIR". Without one, `equals` is npos and the name is the whole text.
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    std::string error;
    const Option* option = find_long(name, error);
    if (option == nullptr) return fail(error);
    // Messages from here on show the full name, even when the user typed an abbreviation.
    const std::string shown = quoted("--" + std::string(option->long_name));
    if (equals != std::string_view::npos) {
      if (!option->takes_value) return fail(usage_error("option " + shown + " takes no value"));
      return take(*option, text.substr(equals + 1), line_);
    }
    if (!option->takes_value) return take(*option, {}, line_);
    if (next_ == arguments_.size()) return fail(usage_error("option " + shown + " needs a value"));
    // The next argument is the value whatever it looks like: "--html --json" names a page file
    // "--json".
    return take(*option, arguments_[next_++], line_);
  }

  bool short_options(std::string_view group) {
    for (std::size_t at = 0; at < group.size(); ++at) {
      const Option* option = find_short(group[at]);
      const std::string shown = quoted(std::string("-") + group[at]);
      if (option == nullptr) return fail(usage_error("unknown option " + shown));
      if (!option->takes_value) {
        if (!take(*option, {}, line_)) return false;
        continue;
      }
      // The rest of the group is the value, letters of other options and '=' included: "-Cn" means
      // directory "n", and "-T=4" is refused because "=4" is no number.
      if (at + 1 < group.size()) return take(*option, group.substr(at + 1), line_);
      if (next_ == arguments_.size())
        return fail(usage_error("option " + shown + " needs a value"));
      return take(*option, arguments_[next_++], line_);
    }
    return true;
  }

  std::span<const std::string_view> arguments_;
  std::size_t next_ = 0;
  CommandLine line_;
};

}  // namespace

std::optional<DriveMapping> drive_mapping(std::string_view text) {
  // The length test comes first because it guards text[0] and both substr calls; the shortest
  // mapping is four characters, as "C:=D".
  if (text.size() < 4 || text.substr(1, 2) != ":=") return std::nullopt;
  const char letter = text[0];
  if (letter >= 'a' && letter <= 'z')
    return DriveMapping{static_cast<char>(letter - 'a' + 'A'), std::string(text.substr(3))};
  if (letter >= 'A' && letter <= 'Z') return DriveMapping{letter, std::string(text.substr(3))};
  return std::nullopt;
}

// An empty value gives an empty list, which is not an error; one bad entry discards the mappings
// before it too.
std::optional<std::vector<DriveMapping>> drive_mappings_from_environment(std::string_view value,
                                                                         std::string& error) {
  std::vector<DriveMapping> mappings;
  while (!value.empty()) {
    const std::size_t end = std::min(value.find(';'), value.size());
    const std::string_view entry = value.substr(0, end);
    // Drops the entry and its ';'. The last entry may have none, and remove_prefix must not go
    // past the end. "C:=/a;;D:=/b" loses 7 characters, then the lone ';' as an empty entry, then
    // the rest.
    value.remove_prefix(std::min(end + 1, value.size()));
    if (entry.empty()) continue;
    std::optional<DriveMapping> mapping = drive_mapping(entry);
    if (!mapping) {
      error = "orbelin: " + std::string(kDrivesVariable) + ": invalid drive mapping " +
              quoted(entry) + ": give a drive letter and a directory, as C:=DIR";
      return std::nullopt;
    }
    mappings.push_back(std::move(*mapping));
  }
  return mappings;
}

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
  return Reader(arguments).read();
}

// Written by hand, so it must be kept in step with kOptions. The 30 seconds for --wait are typed
// out here too, while RunSettings takes its default from kRunLockPatience.
std::string help_text() {
  return "Usage: orbelin [OPTION]...\n"
         "Count the events of a Spitfire BBS's callers log and write the statistics\n"
         "report ORBELIN.BBS, the numbers file ORBELIN.SOP and the plain and colour\n"
         "bulletins. ORBELIN.CFG in the current directory names the log and the\n"
         "bulletins. Without options, that is the whole run; the configuration and the\n"
         "log are only read.\n"
         "\n"
         "  -C, --directory=DIR  run in DIR, as if started there\n"
         "      --drive=L:=DIR   make DIR the root of DOS drive L:, as a DOS emulator\n"
         "                         mounts it (repeatable; also from ORBELIN_DRIVES,\n"
         "                         entries separated by ';', the option winning)\n"
         "      --html=FILE      also write the colour bulletin as a web page, FILE\n"
         "                         a host path\n"
         "      --history=FILE   keep a history of runs in FILE (a host path; also\n"
         "                         from ORBELIN_HISTORY): append this run's totals,\n"
         "                         and show the calls since the last run, today, this\n"
         "                         week... in the JSON document and on the web page\n"
         "      --period-bulletin=BASE  also write those periods as a bulletin for\n"
         "                         callers, BASE.BBS and BASE.CLR in the bulletin\n"
         "                         folder (needs a history)\n"
         "  -n, --dry-run        rehearse the whole run, with every check of the files,\n"
         "                         and print the report that ORBELIN.BBS would hold;\n"
         "                         write, create, lock or change no file. Exits 0\n"
         "                         exactly when a real run would write all four files\n"
         "                         (bar what only writing shows, such as a full disk)\n"
         "      --json           as --dry-run, but print the statistics, or the error\n"
         "                         that stopped the run, as one JSON document\n"
         "  -T, --threads=N      scan the callers log with N threads: 0 (the default)\n"
         "                         picks a number for this machine, 1 scans in one\n"
         "                         thread\n"
         "      --wait=SECONDS   wait up to SECONDS (default 30) for another run of\n"
         "                         the same directory to end; 0 gives up at once\n"
         "  -h, --help           print this help and exit\n"
         "  -V, --version        print the version and exit\n"
         "\n"
         "Exit status: 0 after a successful run, 2 for a bad command line, otherwise\n"
         "the number of the error that stopped the run. After a stop, the report line\n"
         "is on standard output and a line naming the file concerned on standard error.\n"
         "\n"
         "Try a new configuration safely:  orbelin -C /srv/bbs --dry-run\n"
         "Full documentation:  man orbelin\n";
}

std::string version_text() {
  // ORBELIN_VERSION must be a string literal, since it is joined to its neighbours at compile
  // time.
  return "orbelin (OrbelinTally) " ORBELIN_VERSION
         "\n"
         "Copyright (C) 2026 The OrbelinTally project\n"
         "License MIT: <https://opensource.org/licenses/MIT>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace orbelin
