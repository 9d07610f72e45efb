// The bulletin's web page end to end: written by --html as the other outputs are, loaded in
// headless Chromium, whose text and colours for every character must be what a terminal shows
// of STATS.CLR, whose picture must hold ink on the rows where ansilove's picture of STATS.CLR
// does, and passed by tidy. The tests skip when the browser, ansilove or tidy is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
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
document.body.innerHTML = '<pre id="result"></pre>';
document.getElementById('result').textContent = '\n' + lines.join('\n') + '\n';
</script>
)";

struct BrowserCell {
  int row = 0, column = 0;
  char32_t code_point = 0;
  std::string colour, background;
};

// Headless Chromium, with a profile of its own in `scratch`, on the local file `page`: `flags`
// say what it does with it (dump its document, take a picture).
CommandResult run_chromium(const TempDir& scratch, const std::string& flags,
                           const std::string& page) {
  const std::string command =
      "timeout 60 chromium --headless --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--user-data-dir=" +
      shell_quoted(scratch / "profile") + (::geteuid() == 0 ? " --no-sandbox" : "") + " " + flags +
      " " + shell_quoted("file://" + page);
  return run_command(command, ErrorStream::kDropped);
}

// What `script`, run at the end of `page` in the browser, leaves as the text of the one element
// it keeps, <pre id="result">; empty, with a failure, when there is none.
std::string browser_result(const TempDir& scratch, std::string page, const std::string& script) {
  const std::size_t body_end = page.find("</body>");
  if (body_end == std::string::npos) {
    ADD_FAILURE() << "no </body> in the page";
    return {};
  }
  page.insert(body_end, script);
  scratch.write("harness/result.html", page);
  const CommandResult dump = run_chromium(scratch, "--dump-dom", scratch / "harness/result.html");
  EXPECT_EQ(dump.status, 0) << dump.output;
  const std::string open = "<pre id=\"result\">";
  const std::size_t start = dump.output.find(open);
  const std::size_t end = dump.output.find("</pre>", start);
  if (start == std::string::npos || end == std::string::npos) {
    ADD_FAILURE() << "no result in the browser's page:\n" << dump.output;
    return {};
  }
  return dump.output.substr(start + open.size(), end - start - open.size());
}

// The cells of the page as headless Chromium computes them.
std::vector<BrowserCell> cells_in_browser(const TempDir& bbs) {
  const std::string result = browser_result(bbs, bbs.read("web/page.html"), kCellScript);
  std::vector<BrowserCell> cells;
  std::istringstream lines(result);
  std::string line;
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

// The example BBS as the repository holds it (its configuration and callers log, and an empty
// bulletin folder), with `bbs_name` on the configuration's fourth line when one is given.
void lay_out_example(const TempDir& bbs, const std::string& bbs_name) {
  const std::string example = std::string(ORBELIN_TEST_DATA) + "/../../examples/bbs/";
  std::string config = read_file(example + "ORBELIN.CFG");
  if (!bbs_name.empty()) {
    std::size_t start = 0;
    for (int line = 1; line < 4; ++line) start = config.find("\r\n", start) + 2;
    config.replace(start, config.find("\r\n", start) - start, bbs_name);
  }
  bbs.write("ORBELIN.CFG", config);
  bbs.write("SPITFIRE/CALLERS.LOG", read_file(example + "SPITFIRE/CALLERS.LOG"));
  bbs.make_directory("BULLETIN");
  bbs.make_directory("web");
}

// The bytes in base64, for a data: address.
std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = group << 8 | (i + k < bytes.size() ? static_cast<std::uint8_t>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      text += k <= bytes.size() - i ? kDigits[group >> (18 - 6 * k) & 0x3F] : '=';
    }
  }
  return text;
}

// Where the bulletin's rows stand on the page, in CSS pixels, as the browser lays it out.
struct PageRows {
  double top = 0, height = 0;
  int count = 0;
  int window_width = 0, window_height = 0;  // a window that shows the whole bulletin
  double pitch() const { return height / count; }
};

const std::string kRowsScript = R"(<script>
const pre = document.querySelector('pre.bulletin');
const box = pre.getBoundingClientRect();
const result = [box.top, box.height, pre.textContent.split('\n').length,
                Math.ceil(2 * box.left + box.width), Math.ceil(2 * box.top + box.height)];
document.body.innerHTML = '<pre id="result"></pre>';
document.getElementById('result').textContent = result.join(' ');
</script>
)";

PageRows rows_of(const TempDir& bbs, const std::string& page) {
  std::istringstream result(browser_result(bbs, page, kRowsScript));
  PageRows rows;
  result >> rows.top >> rows.height >> rows.count >> rows.window_width >> rows.window_height;
  return rows;
}

// Decodes PNG pictures given as <img> elements and writes, for each, "id width height" and a
// mark for each of its pixel rows: "#" where some pixel of the row holds ink (a channel above
// 96, over the black of the screen), "." where none does; then "cut", with the pixels of "keep"
// that are not at least as bright as the same pixels of "clear" where those are ink (and the
// first of them): "clear" is the page's text in white with no backgrounds, "keep" the same text
// on the page's backgrounds, so such a pixel is a glyph covered by a background painted later.
const std::string kPictureScript = R"(<script>
window.addEventListener('load', () => {
  const pixels = {};
  const lines = [];
  for (const image of document.images) {
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
    pixels[image.id] = data;
    let marks = '';
    for (let y = 0; y < canvas.height; ++y) {
      let ink = false;
      for (let x = 0; x < canvas.width && !ink; ++x) {
        const at = 4 * (y * canvas.width + x);
        ink = Math.max(data[at], data[at + 1], data[at + 2]) > 96;
      }
      marks += ink ? '#' : '.';
    }
    lines.push(image.id + ' ' + canvas.width + ' ' + canvas.height + ' ' + marks);
  }
  const keep = pixels.keep, clear = pixels.clear;
  const width = document.getElementById('clear').naturalWidth;
  let cut = 0, first = '';
  for (let at = 0; at < clear.length; at += 4) {
    const glyph = Math.min(clear[at], clear[at + 1], clear[at + 2]);
    const shown = Math.min(keep[at], keep[at + 1], keep[at + 2]);
    if (glyph >= 60 && shown < glyph - 10 && cut++ === 0) {
      first = ' ' + (at / 4) % width + ' ' + Math.floor(at / 4 / width);
    }
  }
  lines.push('cut ' + cut + first);
  document.body.innerHTML = '<pre id="result"></pre>';
  document.getElementById('result').textContent = lines.join('\n');
});
</script>
)";

// The page's style sheet followed by `rules`.
std::string restyled(std::string page, const std::string& rules) {
  page.insert(page.find("</style>"), rules);
  return page;
}

// The marks of a picture's rows of `pitch` pixels from `top` on, `count` of them: "#" for a row
// that holds ink. A pixel row belongs to the row its middle is in.
std::string ink_rows(const std::string& pixel_marks, double top, double pitch, int count) {
  std::string rows(static_cast<std::size_t>(count), '.');
  for (std::size_t y = 0; y < pixel_marks.size(); ++y) {
    const double row = std::floor((static_cast<double>(y) + 0.5 - top) / pitch);
    if (pixel_marks[y] == '#' && row >= 0 && row < count) rows[static_cast<std::size_t>(row)] = '#';
  }
  return rows;
}

// The pictures of one run's bulletin, read by the browser: the ink marks of each pixel row of
// "dos" (ansilove's of STATS.CLR) and "page" (the browser's of the page), and the glyph pixels
// of the page covered by another row's background (kPictureScript).
struct Pictures {
  std::map<std::string, std::string> marks;
  std::map<std::string, int> widths;
  int covered = -1, first_x = 0, first_y = 0;
};

// Draws the run's STATS.CLR with ansilove and its page, as it is and restyled for the covered
// glyphs' count, with the browser in a window that shows all its `rows`; then reads them.
Pictures pictures_of_run(const TempDir& bbs, const PageRows& rows) {
  const CommandResult ansilove = run_command("ansilove -q -o " + shell_quoted(bbs / "dos.png") +
                                             " " + shell_quoted(bbs / "BULLETIN/STATS.CLR"));
  EXPECT_EQ(ansilove.status, 0) << ansilove.output;
  const std::string page = bbs.read("web/page.html");
  const std::string white = "pre.bulletin span { color: #ffffff !important; }\n";
  bbs.write("harness/page.html", page);
  bbs.write("harness/keep.html", restyled(page, white));
  bbs.write("harness/clear.html",
            restyled(page, white + "pre.bulletin span { background: none !important; }\n"));
  const std::string window = "--hide-scrollbars --force-device-scale-factor=1 --window-size=" +
                             std::to_string(rows.window_width) + "," +
                             std::to_string(rows.window_height) + " --screenshot=";
  std::string images;
  for (const std::string picture : {"page", "keep", "clear"}) {
    const CommandResult shot = run_chromium(bbs, window + shell_quoted(bbs / picture + ".png"),
                                            bbs / "harness/" + picture + ".html");
    EXPECT_EQ(shot.status, 0) << shot.output;
  }
  for (const std::string picture : {"dos", "page", "keep", "clear"}) {
    images += "<img id=\"" + picture + "\" alt=\"\" src=\"data:image/png;base64," +
              base64(bbs.read(picture + ".png")) + "\">\n";
  }
  std::istringstream result(browser_result(
      bbs, "<!DOCTYPE html>\n<html><body>\n" + images + "</body></html>\n", kPictureScript));
  Pictures pictures;
  for (int i = 0; i < 4; ++i) {
    std::string id, marks;
    int width = 0, height = 0;
    result >> id >> width >> height >> marks;
    pictures.widths[id] = width;
    pictures.marks[id] = marks;
  }
  std::string word;
  result >> word >> pictures.covered >> pictures.first_x >> pictures.first_y;
  return pictures;
}

// A DOS screen (drawn by ansilove from STATS.CLR in its 8x16 VGA font, cells of 8 by 16 pixels)
// and the browser show ink on the same rows of the bulletin: a line of exactly 80 columns moves
// the cursor on at once, so its CR LF leaves an empty row, as the 50-character heading does. And
// no glyph of the page is covered by the background of another row.
TEST(HtmlPage, RowsHoldInkWhereTheDosScreenHasIt) {
  if (!command_installed("chromium")) GTEST_SKIP() << "chromium is not installed";
  if (!command_installed("ansilove")) GTEST_SKIP() << "ansilove is not installed";
  struct Case {
    const char* what;
    std::string bbs_name;      // empty for the example's own
    const char* heading_rows;  // the first five rows, as DOS shows them
  };
  const std::vector<Case> cases = {
      {"the example", "", ".##.#"},
      {"a heading of 80 columns", "Gryphon Typography, Graphics & Jazz Party Line BBS", ".#.#."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir bbs;
    lay_out_example(bbs, c.bbs_name);
    RunOptions options;
    options.arguments = {"--html=web/page.html"};
    const ProgramRun run = run_program_in(bbs.path(), options);
    ASSERT_EQ(run.exit_status, 0) << run.output << run.errors;
    const PageRows rows = rows_of(bbs, bbs.read("web/page.html"));
    ASSERT_GT(rows.count, 0);
    Pictures pictures = pictures_of_run(bbs, rows);

    ASSERT_EQ(pictures.widths["dos"], 80 * 8) << "ansilove draws 80 columns of 8 pixels";
    const std::string& dos = pictures.marks["dos"];
    ASSERT_EQ(dos.size() % 16, 0u) << "ansilove draws rows of 16 pixels";
    const std::string dos_rows = ink_rows(dos, 0, 16, static_cast<int>(dos.size() / 16));
    EXPECT_EQ(dos_rows.substr(0, 5), c.heading_rows);
    EXPECT_EQ(ink_rows(pictures.marks["page"], rows.top, rows.pitch(), rows.count), dos_rows)
        << "rows with ink, browser against DOS";
    EXPECT_EQ(pictures.covered, 0)
        << "glyph pixels covered by another row's background, the first at x " << pictures.first_x
        << ", y " << pictures.first_y;
  }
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

namespace orbelin::testing {
namespace {

// A record of the worked example's log at `time` with `calls` calls and no other count.
std::string example_record(const std::string& time, int calls) {
  std::string record = time + ",\" 14:05:33 \",\" 03-21-93\"," + std::to_string(calls);
  for (int i = 1; i < 20; ++i) record += ",0";
  return record + "\r\n";
}

// Run in the browser at the end of the page: each bar of the chart, "day height" as drawn.
const std::string kBarScript = R"(<script>
const bars = [...document.querySelectorAll('svg.calls-a-day rect.day')].map(
    bar => bar.querySelector('title').textContent.slice(0, 10) + ' ' +
           Math.round(bar.getBoundingClientRect().height));
document.body.innerHTML = '<pre id="bars"></pre>';
document.getElementById('bars').textContent = '\n' + bars.join('\n') + '\n';
</script>
)";

TEST(HtmlPage, TheChartHasABarForEachDayWithARunAsHighAsItsCalls) {
  if (!command_installed("chromium")) GTEST_SKIP() << "chromium is not installed";
  if (const std::string why = why_faketime_cannot_reach_program(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const TempDir bbs;
  lay_out_bbs(bbs, {.log_folder = "BBS", .log = worked_example("BBS/CALLERS.LOG")});
  std::string history =
      "run_time,start_time,start_date,callers,ansi_selections,new_users,"
      "password_failures,door_runs,private_messages,public_messages,"
      "deleted_messages,downloads,uploads,bbs_list_additions,sysop_comments,"
      "chat_requests,calls_300,calls_1200,calls_2400,calls_9600,speed_lines,"
      "unknown_speed_calls,dos_drops\r\n";
  // The example's 42 calls: none on the 10th (the first record), 3 on the 11th, 1 on the 20th,
  // 2 on the 30th and none today, the 31st; the other days had no run.
  history += example_record("2027-01-10T23:00:00+00:00", 36) +
             example_record("2027-01-11T23:00:00+00:00", 39) +
             example_record("2027-01-20T23:00:00+00:00", 40) +
             example_record("2027-01-30T23:00:00+00:00", 42);
  bbs.write("runs.csv", history);
  bbs.make_directory("web");
  RunOptions options;
  options.program = "/usr/bin/faketime";
  options.environment = {"TZ=UTC0", "ASAN_OPTIONS=detect_leaks=0"};
  options.arguments = {"-f", "@2027-01-31 12:00:00", program_words().front(), "--history=runs.csv",
                       "--html=web/page.html"};
  ASSERT_EQ(run_program_in(bbs.path(), options).exit_status, 0);

  std::string page = bbs.read("web/page.html");
  EXPECT_EQ(page.find("<script"), std::string::npos);
  page.insert(page.find("</body>"), kBarScript);
  bbs.write("harness/page.html", page);
  const CommandResult dump = run_command(
      "timeout 60 chromium --headless --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--user-data-dir=" +
          shell_quoted(bbs / "profile") + (::geteuid() == 0 ? " --no-sandbox" : "") +
          " --dump-dom " + shell_quoted("file://" + (bbs / "harness/page.html")),
      ErrorStream::kDropped);
  ASSERT_EQ(dump.status, 0) << dump.output;
  const std::size_t start = dump.output.find("<pre id=\"bars\">");
  ASSERT_NE(start, std::string::npos) << dump.output;
  const std::string bars = dump.output.substr(start, dump.output.find("</pre>", start) - start);
  EXPECT_EQ(bars,
            "<pre id=\"bars\">\n2027-01-10 0\n2027-01-11 100\n2027-01-20 33\n2027-01-30 66\n"
            "2027-01-31 0\n");
  if (command_installed("tidy")) {
    const CommandResult tidy =
        run_command("tidy -errors -q " + shell_quoted(bbs / "web/page.html"));
    EXPECT_EQ(tidy.status, 0) << tidy.output;
  }
}

}  // namespace
}  // namespace orbelin::testing
