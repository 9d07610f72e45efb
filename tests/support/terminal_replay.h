// A terminal model for tests: what a terminal shows after the bytes a program writes to it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "console/screen.h"
#include "textio/cp437.h"

namespace orbelin::testing {

// An 80x25 terminal for tests, fed UTF-8 text: it interprets CR, LF, IND, CUP, SGR (0, 1 and 22
// for bold, that is bright, 5, 30-37, 40-47, 90-97), ED 2 and DECSTBM, with a wrap-pending
// cursor after column 80 as real terminals have it, and keeps each cell as the console's Cell
// (a code page 437 character, a CGA attribute). Anything else fails the running test.
class TerminalReplay {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  TerminalReplay() {
    for (int code = 0; code < 256; ++code) {
      code_of_[cp437_code_point(static_cast<std::uint8_t>(code))] = static_cast<std::uint8_t>(code);
    }
    // Set after the loop, so that a space is 0x20 even if another code has the same code point.
    code_of_[U' '] = ' ';
    cells_.fill(Cell{' ', 0x07});
  }

  // Cursor, colours and scroll region carry over to the next call, but a sequence or character
  // must be whole within one call, as no partial input is kept.
  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) i = step(bytes, i);
  }

  // Rows and columns count from 1, as in the cursor sequences: row 2, column 3 is index 82. The
  // caller keeps them in range.
  const Cell& cell(int row, int column) const { return cells_[(row - 1) * kColumns + column - 1]; }
  int row() const { return row_; }
  int column() const { return column_; }

 private:
  std::size_t step(const std::string& bytes, std::size_t i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\r') {
      column_ = 1;
      wrap_pending_ = false;
      return i + 1;
    }
    // LF keeps the column, so only CR LF reaches the start of the next line.
    if (byte == '\n') {
      index();
      return i + 1;
    }
    if (byte == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == 'D') {
      index();
      return i + 2;
    }
    if (byte == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') return control(bytes, i + 2);
    // An ESC followed by neither 'D' nor '[' ends here too.
    if (byte < 0x20 || byte == 0x7F) {
      ADD_FAILURE() << "control byte " << int{byte} << " at " << i;
      return i + 1;
    }
    return text(bytes, i);
  }

  // Starts just after ESC [ and reads numbers separated by semicolons, an empty one as 0: "1;31"
  // gives 1 and 31, "5;" gives 5 and 0, and no digits or semicolons give an empty list.
  std::size_t control(const std::string& bytes, std::size_t i) {
    std::vector<int> parameters;
    std::string digits;
    while (i < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[i])) || bytes[i] == ';')) {
      if (bytes[i] == ';') {
        parameters.push_back(digits.empty() ? 0 : std::stoi(digits));
        digits.clear();
      } else {
        digits += bytes[i];
      }
      ++i;
    }
    if (!digits.empty() || !parameters.empty())
      parameters.push_back(digits.empty() ? 0 : std::stoi(digits));
    if (i >= bytes.size()) {
      ADD_FAILURE() << "unfinished sequence";
      return i;
    }
    // A zero counts as left out, so ESC [ H and ESC [ 0;0 H both go to row 1, column 1.
    const auto parameter = [&](std::size_t n, int otherwise) {
      return n < parameters.size() && parameters[n] != 0 ? parameters[n] : otherwise;
    };
    switch (bytes[i]) {
      case 'H':
        row_ = parameter(0, 1);
        column_ = parameter(1, 1);
        wrap_pending_ = false;
        break;
      case 'm':
        select_graphic_rendition(parameters);
        break;
      case 'J':
        EXPECT_EQ(parameter(0, 0), 2);
        // Erased cells take the current colours, and the cursor stays where it is.
        cells_.fill(Cell{' ', attribute()});
        break;
      case 'r':
        // ESC [ 2;24 r keeps rows 1 and 25 still while the rest scrolls; without parameters the
        // region is the whole screen again. Either way the cursor goes home.
        top_ = parameter(0, 1);
        bottom_ = parameter(1, kRows);
        row_ = column_ = 1;
        wrap_pending_ = false;
        break;
      default:
        ADD_FAILURE() << "unexpected sequence ending in " << bytes[i];
    }
    return i + 1;
  }

  void select_graphic_rendition(std::vector<int> parameters) {
    // ANSI colour numbers back to the CGA's: red is CGA 4, blue 1, yellow (brown) 6, cyan 3.
    static constexpr std::array<int, 8> kCgaOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
    if (parameters.empty()) parameters.push_back(0);
    for (const int p : parameters) {
      if (p == 0) {
        foreground_ = 7;
        background_ = 0;
        blink_ = false;
        bold_ = false;
      } else if (p == 1) {
        bold_ = true;
      } else if (p == 22) {
        bold_ = false;
      } else if (p == 5) {
        blink_ = true;
      } else if (p >= 30 && p <= 37) {
        foreground_ = kCgaOfAnsi[p - 30];
      } else if (p >= 90 && p <= 97) {
        foreground_ = 8 + kCgaOfAnsi[p - 90];
      } else if (p >= 40 && p <= 47) {
        background_ = kCgaOfAnsi[p - 40];
      } else {
        ADD_FAILURE() << "unexpected SGR " << p;
      }
    }
  }

  std::uint8_t attribute() const {
    // Bold is ORed in, so that a foreground already bright does not carry into the background
    // bits. Bold red on blue, 1;31;44, gives 1 * 16 + (4 | 8) = 0x1C, and blink makes it 0x9C.
    return static_cast<std::uint8_t>(background_ * 16 + (foreground_ | (bold_ ? 8 : 0)) +
                                     (blink_ ? 128 : 0));
  }

  std::size_t text(const std::string& bytes, std::size_t i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The lead byte gives the length, up to three bytes. For C3 A9 the point is (3 << 6) | 0x29 =
    // 0xE9.
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    for (int k = 1; k < length; ++k) {
      point = (point << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    const auto found = code_of_.find(point);
    if (found == code_of_.end())
      ADD_FAILURE() << "code point " << static_cast<std::uint32_t>(point)
                    << " is not code page 437";
    // The wrap waits for the next character, so 80 characters and a CR LF move down one row, not
    // two.
    if (wrap_pending_) {
      column_ = 1;
      index();
    }
    cells_[(row_ - 1) * kColumns + column_ - 1] =
        Cell{found == code_of_.end() ? std::uint8_t{'?'} : found->second, attribute()};
    if (column_ == kColumns) {
      wrap_pending_ = true;
    } else {
      ++column_;
    }
    return i + length;
  }

  void index() {
    wrap_pending_ = false;
    // At the bottom margin the region scrolls: its top row is lost and a blank one in the current
    // colours comes in below. A cursor on row 25 beneath the region stays there.
    if (row_ == bottom_) {
      const auto first = cells_.begin() + (top_ - 1) * kColumns;
      const auto end = cells_.begin() + bottom_ * kColumns;
      // The ranges overlap; copying forwards works because the destination begins before the
      // source.
      std::copy(first + kColumns, end, first);
      std::fill(end - kColumns, end, Cell{' ', attribute()});
    } else if (row_ < kRows) {
      ++row_;
    }
  }

  std::map<char32_t, std::uint8_t> code_of_;
  std::array<Cell, kRows * kColumns> cells_;
  int row_ = 1, column_ = 1, top_ = 1, bottom_ = kRows;
  int foreground_ = 7, background_ = 0;
  bool blink_ = false, bold_ = false, wrap_pending_ = false;
};

}  // namespace orbelin::testing
