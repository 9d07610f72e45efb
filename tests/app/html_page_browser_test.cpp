// The bulletin's web page end to end: written by --html as the other outputs are, loaded in
// headless Chromium, whose text and colours for every character must be what a terminal shows
// of STATS.CLR, and passed by tidy. The browser and tidy tests skip when those are not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "support/bbs_tree.h"
#include "support/program_run.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"
#include "support/terminal_replay.h"
#include "support/worked_example.h"
#include "textio/cp437.h"

namespace orbelin::testing {
namespace {

// A BBS name with code page 437 letters and HTML's own characters.
const std::string kBbsName = "Caf\x82 & <Friends> \xAE\xAF";

// The worked example's tree with that name, run with --html=PAGE.HTML (and `more` arguments).
ProgramRun run_with_page(const TempDir& bbs, std::vector<std::string> more = {}) {
  lay_out_bbs(bbs, {.config = BbsConfig{"BBS", "BULLETIN", "STATS", kBbsName, "Jane", "Doe"}.text(),
                    .log_folder = "BBS",
                    .log = worked_example("BBS/CALLERS.LOG"),
                    .bulletin_folder = "BULLETIN"});
  RunOptions options;
  options.arguments = {"--html=web/page.html"};
  options.arguments.insert(options.arguments.end(), more.begin(), more.end());
  bbs.make_directory("web");
  return run_program_in(bbs.path(), options);
}

// The CSS colour a browser computes for each of the CGA's sixteen colours.
constexpr std::array<const char*, 16> kCgaRgb = {
    "rgb(0, 0, 0)",     "rgb(0, 0, 170)",    "rgb(0, 170, 0)",    "rgb(0, 170, 170)",
    "rgb(170, 0, 0)",   "rgb(170, 0, 170)",  "rgb(170, 85, 0)",   "rgb(170, 170, 170)",
    "rgb(85, 85, 85)",  "rgb(85, 85, 255)",  "rgb(85, 255, 85)",  "rgb(85, 255, 255)",
    "rgb(255, 85, 85)", "rgb(255, 85, 255)", "rgb(255, 255, 85)", "rgb(255, 255, 255)"};

// Run in the browser at the end of a copy of the page: one line per character of the bulletin,
// "row column code-point colour background", from the styles the browser computed.
const std::string kCellScript = R"(<script>
const lines = [];
let row = 1, column = 1;
const walker = document.createTreeWalker(document.querySelector('pre'), NodeFilter.SHOW_TEXT);
for (let node = walker.nextNode(); node; node = walker.nextNode()) {
  let element = node.parentElement;
  const color = getComputedStyle(element).color;
  let background = getComputedStyle(element).backgroundColor;
  while (background === 'rgba(0, 0, 0, 0)' && element.parentElement) {
    element = element.parentElement;
    background = getComputedStyle(element).backgroundColor;
  }
  for (const character of node.data) {
    if (character === '\n') { ++row; column = 1; continue; }
    lines.push(row + ' ' + column++ + ' ' + character.codePointAt(0) + ' ' + color + ' ' + background);
  }
}
document.body.innerHTML = '<pre id="cells"></pre>';
document.getElementById('cells').textContent = '\n' + lines.join('\n') + '\n';
</script>
)";

struct BrowserCell {
  int row = 0, column = 0;
  char32_t code_point = 0;
  std::string colour, background;
};

// The cells of the page as headless Chromium computes them.
std::vector<BrowserCell> cells_in_browser(const TempDir& bbs) {
  std::string page = bbs.read("web/page.html");
  const std::size_t body_end = page.find("</body>");
  if (body_end == std::string::npos) return {};
  page.insert(body_end, kCellScript);
  bbs.write("harness/page.html", page);
  std::string command =
      "timeout 60 chromium --headless --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--user-data-dir=" +
      shell_quoted(bbs / "profile") + (::geteuid() == 0 ? " --no-sandbox" : "") + " --dump-dom " +
      shell_quoted("file://" + (bbs / "harness/page.html"));
  const CommandResult dump = run_command(command, ErrorStream::kDropped);
  EXPECT_EQ(dump.status, 0) << dump.output;
  const std::size_t start = dump.output.find("<pre id=\"cells\">");
  const std::size_t end = dump.output.find("</pre>", start);
  if (start == std::string::npos || end == std::string::npos) {
    ADD_FAILURE() << "no cells in the browser's page:\n" << dump.output;
    return {};
  }
  std::vector<BrowserCell> cells;
  std::istringstream lines(dump.output.substr(start, end - start));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    BrowserCell cell;
    std::uint32_t code_point = 0;
    fields >> cell.row >> cell.column >> code_point;
    cell.code_point = code_point;
    std::string rest;
    std::getline(fields, rest);
    const std::size_t split = rest.find(") rgb");
    cell.colour = rest.substr(1, split);
    cell.background = rest.substr(split + 2);
    cells.push_back(cell);
  }
  return cells;
}

// The colour bulletin's bytes as UTF-8, its characters as code page 437 glyphs, control bytes
// (ESC, CR, LF) kept: what a terminal set to UTF-8 is sent.
std::string terminal_bytes(const std::string& colour_bulletin) {
  std::string bytes;
  for (const char byte : colour_bulletin) {
    const auto code = static_cast<std::uint8_t>(byte);
    bytes += code < 0x20 || code == ' ' ? std::string(1, byte) : std::string(cp437_utf8(code));
  }
  return bytes;
}

TEST(HtmlPage, BrowserShowsWhatATerminalShowsOfTheColourBulletin) {
  if (!command_installed("chromium")) GTEST_SKIP() << "chromium is not installed";
  TempDir bbs;
  const ProgramRun run = run_with_page(bbs);
  ASSERT_EQ(run.exit_status, 0) << run.output << run.errors;

  TerminalReplay terminal;
  terminal.feed(terminal_bytes(bbs.read("BULLETIN/STATS.CLR")));
  const std::vector<BrowserCell> cells = cells_in_browser(bbs);
  ASSERT_EQ(cells.size(), 24u * 80u) << "24 rows of 80 cells";
  int differences = 0;
  for (const BrowserCell& cell : cells) {
    const Cell& shown = terminal.cell(cell.row, cell.column);
    const std::string expected_colour = kCgaRgb[shown.attribute & 0x0F];
    const std::string expected_background = kCgaRgb[(shown.attribute >> 4) & 0x07];
    if (cell.code_point == cp437_code_point(shown.character) && cell.colour == expected_colour &&
        cell.background == expected_background) {
      continue;
    }
    if (++differences > 5) continue;
    ADD_FAILURE() << "row " << cell.row << ", column " << cell.column << ": browser U+" << std::hex
                  << static_cast<std::uint32_t>(cell.code_point) << std::dec << " " << cell.colour
                  << " on " << cell.background << ", terminal U+" << std::hex
                  << static_cast<std::uint32_t>(cp437_code_point(shown.character)) << std::dec
                  << " " << expected_colour << " on " << expected_background;
  }
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(terminal.row(), 25) << "the bulletin fills rows 1 to 24";
}

TEST(HtmlPage, TidyFindsNoError) {
  if (!command_installed("tidy")) GTEST_SKIP() << "tidy is not installed";
  TempDir bbs;
  const ProgramRun run = run_with_page(bbs);
  ASSERT_EQ(run.exit_status, 0) << run.output << run.errors;
  const CommandResult tidy = run_command("tidy -errors -q " + shell_quoted(bbs / "web/page.html"));
  EXPECT_EQ(tidy.status, 0) << tidy.output;
  EXPECT_EQ(tidy.output, "");
}

TEST(HtmlPage, WrittenAsTheOtherOutputsAreAndNeverOntoAnInput) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"onto the configuration", {"--html=ORBELIN.CFG"}, 75, "Path/File access error"},
      {"onto the colour bulletin", {"--html", "BULLETIN/STATS.CLR"}, 75, "Path/File access error"},
      {"onto the report, by the name the run gave it",
       {"--html=ORBELIN.BBS"},
       75,
       "Path/File access error"},
      {"into a missing folder", {"--html=nowhere/page.html"}, 76, "Path not found"},
      {"dry run onto the log",
       {"--dry-run", "--html=BBS/CALLERS.LOG"},
       75,
       "Path/File access error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir bbs;
    const ProgramRun run = run_with_page(bbs, c.arguments);
    EXPECT_EQ(run.exit_status, c.status) << run.errors;
    EXPECT_TRUE(is_report_of(run.output, c.message)) << run.output;
    EXPECT_FALSE(bbs.exists("web/page.html"));
    EXPECT_FALSE(bbs.exists("nowhere"));
    EXPECT_FALSE(bbs.exists("BULLETIN/STATS.BBS")) << "the page is checked before the bulletins "
                                                      "are written";
  }
  // A dry run rehearses the page and writes nothing.
  TempDir bbs;
  const ProgramRun run = run_with_page(bbs, {"--dry-run"});
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_FALSE(bbs.exists("web/page.html"));
  EXPECT_FALSE(bbs.exists("BULLETIN/STATS.CLR"));
}

}  // namespace
}  // namespace orbelin::testing
