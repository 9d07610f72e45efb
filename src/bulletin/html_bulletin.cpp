#include "bulletin/html_bulletin.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "textio/cp437.h"

namespace orbelin {

namespace {

constexpr int kColumns = 80;

// ANSI colour numbers 0 to 7 and, for a foreground, 8 to 15 for their bright forms.
constexpr std::array<std::string_view, 16> kColourNames = {
    "black",        "red",           "green",       "yellow",         "blue",
    "magenta",      "cyan",          "white",       "bright-black",   "bright-red",
    "bright-green", "bright-yellow", "bright-blue", "bright-magenta", "bright-cyan",
    "bright-white"};
// The IBM PC's sixteen colours, in ANSI order: ANSI yellow is the PC's brown.
constexpr std::array<std::string_view, 16> kColourValues = {
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};

// What a terminal draws the next character in, as the ANSI sequences leave it.
struct Pen {
  int foreground = 7;
  int background = 0;
  bool bold = false;
  // Bold moves a colour to its bright form: yellow, 3, becomes 11, "bright-yellow". With
  // foregrounds 0 to 7 the result stays within the sixteen names.
  int shown_foreground() const { return foreground + (bold ? 8 : 0); }
};

struct PageCell {
  std::uint8_t code = ' ';
  int foreground = 7;  // 0 to 15
  int background = 0;  // 0 to 7
  // Leaves the character out, so different letters can share a span.
  bool same_colours(const PageCell& other) const {
    return foreground == other.foreground && background == other.background;
  }
};

// The DOS screen the bulletin is shown on: characters go to the cursor's cell, CR LF starts a
// row, SGR sequences change the pen. A character written in the 80th column moves the cursor to
// the next row at once, as DOS's console and ansilove do (no wrap waits for the next character):
// a line of exactly 80 columns and its CR LF leave an empty row after it. A row exists once a
// character is written into it, so a wrap or CR LF at the very end adds none.
class PageTerminal {
 public:
  // Keeps no state of a half-read sequence between calls, so a sequence must arrive whole in one
  // call. An ESC not followed by "[" is drawn as a character.
  void write(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        const std::size_t end = bytes.find('m', i);
        // Without a closing "m" the rest of these bytes is dropped.
        if (end == std::string_view::npos) return;
        select_graphic_rendition(bytes.substr(i + 2, end - i - 2));
        // Stops on the "m"; the loop's own step moves past it.
        i = end;
      } else {
        put(static_cast<std::uint8_t>(bytes[i]));
      }
    }
  }

  // Moves the cursor only. A row comes into being when put draws on it or below it, so the empty
  // reset lines still get their rows once a later line is drawn.
  void new_line() {
    ++row_;
    column_ = 0;
  }

  const std::vector<std::array<PageCell, kColumns>>& rows() const { return rows_; }

 private:
  void put(std::uint8_t code) {
    while (rows_.size() <= row_) rows_.emplace_back();
    rows_[row_][column_++] = {code, pen_.shown_foreground(), pen_.background};
    if (column_ == kColumns) new_line();
  }

  void select_graphic_rendition(std::string_view parameters) {
    std::size_t at = 0;
    // The test is <= so that empty parameters still make one pass, with value 0, which resets the
    // pen. For "0;40;30;1;33" the passes apply 0, 40, 30, 1 and 33 in turn, leaving foreground 3,
    // background 0 and bold on.
    while (at <= parameters.size()) {
      const std::size_t end = std::min(parameters.find(';', at), parameters.size());
      int value = 0;
      for (const char digit : parameters.substr(at, end - at)) value = value * 10 + digit - '0';
      apply(value);
      at = end + 1;
    }
  }

  // Numbers not tested here leave the pen as it is.
  void apply(int parameter) {
    if (parameter == 0) pen_ = Pen();
    if (parameter == 1) pen_.bold = true;
    if (parameter == 22) pen_.bold = false;
    if (parameter >= 30 && parameter <= 37) pen_.foreground = parameter - 30;
    if (parameter == 39) pen_.foreground = Pen().foreground;
    if (parameter >= 40 && parameter <= 47) pen_.background = parameter - 40;
    if (parameter == 49) pen_.background = Pen().background;
  }

  std::vector<std::array<PageCell, kColumns>> rows_;
  std::size_t row_ = 0;
  int column_ = 0;
  Pen pen_;
};

// The terminal after the bulletin, as write_ansi_bulletin writes it.
PageTerminal shown_bulletin(const Bulletin& bulletin, const BulletinPalette& palette) {
  PageTerminal terminal;
  const auto line = [&](const CentredText& centred) {
    // Column 30 gives 29 blanks, drawn with the pen the previous line left. The column must be at
    // least 1, or the conversion to std::size_t would ask for an enormous string; compose_bulletin
    // raises an error for such a line.
    terminal.write(std::string(static_cast<std::size_t>(centred.column - 1), ' '));
    terminal.write(ansi_line_text(palette.sequence(centred.colour), centred.text));
    terminal.new_line();
  };
  terminal.write(palette.reset);
  terminal.new_line();
  for (const CentredText& heading : bulletin.headings) line(heading);
  terminal.write(palette.reset);
  terminal.new_line();
  for (const CentredText& statistic : bulletin.statistics) line(statistic);
  return terminal;
}

// The bytes as UTF-8 text for HTML: each a code page 437 glyph, the markup characters escaped.
std::string html_text(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) {
    switch (byte) {
      case '&':
        text += "&amp;";
        break;
      case '<':
        text += "&lt;";
        break;
      case '>':
        text += "&gt;";
        break;
      case '"':
        text += "&quot;";
        break;
      default:
        text += cp437_utf8(static_cast<std::uint8_t>(byte));
    }
  }
  return text;
}

// Each run of cells is an inline block, so that its background fills its row's line box exactly,
// whatever the font's own ascent and descent: a row's background then never reaches into the row
// above and covers its descenders, and rows of colour meet without gaps as on a DOS screen. The
// line height leaves room for the descenders of the common monospace fonts inside the row.
std::string style_sheet() {
  std::string style = ":root {\n";
  for (std::size_t i = 0; i < kColourNames.size(); ++i) {
    style.append("  --").append(kColourNames[i]).append(": ").append(kColourValues[i]);
    style += ";\n";
  }
  style += "}\n";
  for (std::size_t i = 0; i < kColourNames.size(); ++i) {
    style.append(".fg-").append(kColourNames[i]).append(" { color: var(--");
    style.append(kColourNames[i]).append("); }\n");
    style.append(".bg-").append(kColourNames[i]).append(" { background-color: var(--");
    style.append(kColourNames[i]).append("); }\n");
  }
  style +=
      "body { margin: 1em; background-color: var(--black); color: var(--white); }\n"
      "pre.bulletin { margin: 0; font-family: monospace; line-height: 1.4; }\n"
      "pre.bulletin span { display: inline-block; }\n";
  return style;
}

std::string row_markup(const std::array<PageCell, kColumns>& row) {
  std::string markup;
  for (std::size_t start = 0; start < row.size();) {
    std::size_t end = start;
    std::string characters;
    // The first cell is compared with itself, so a run holds at least one cell and the outer loop
    // always advances.
    while (end < row.size() && row[end].same_colours(row[start])) {
      characters += static_cast<char>(row[end++].code);
    }
    markup.append("<span class=\"fg-")
        .append(kColourNames[static_cast<std::size_t>(row[start].foreground)])
        .append(" bg-")
        .append(kColourNames[static_cast<std::size_t>(row[start].background)])
        .append("\">")
        .append(html_text(characters))
        .append("</span>");
    start = end;
  }
  return markup;
}

}  // namespace

std::string html_bulletin(const Bulletin& bulletin, const BulletinPalette& palette,
                          const std::string& after, const std::string& style) {
  const std::string title =
      bulletin.headings.empty() ? std::string("Bulletin") : html_text(bulletin.headings[0].text);
  std::string page =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" +
      title +
      "</title>\n"
      "<style>\n" +
      style_sheet() + style +
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<pre class=\"bulletin\">";
  const PageTerminal terminal = shown_bulletin(bulletin, palette);
  for (std::size_t row = 0; row < terminal.rows().size(); ++row) {
    if (row > 0) page += '\n';
    page += row_markup(terminal.rows()[row]);
  }
  page += "</pre>\n" + after +
          "</body>\n"
          "</html>\n";
  return page;
}

}  // namespace orbelin
