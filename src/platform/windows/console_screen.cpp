#include "platform/windows/console_screen.h"

#include <algorithm>
#include <array>

#include "platform/windows/wide.h"

namespace orbelin::windows {

namespace {

constexpr char kEscape = '\x1b';
constexpr WORD kForegroundBits = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
constexpr WORD kBackgroundBits = BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE;

// The ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan, white) as the
// console's red, green and blue bits.
constexpr std::array<WORD, 8> kConsoleOfAnsi = {
    0,
    FOREGROUND_RED,
    FOREGROUND_GREEN,
    FOREGROUND_RED | FOREGROUND_GREEN,
    FOREGROUND_BLUE,
    FOREGROUND_RED | FOREGROUND_BLUE,
    FOREGROUND_GREEN | FOREGROUND_BLUE,
    FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE,
};

// The numbers of a sequence's parameters ("11;2"); a missing one is 0.
template <typename Each>
void for_each_parameter(std::string_view parameters, Each each) {
  int value = 0;
  for (const char c : parameters) {
    if (c == ';') {
      each(value);
      value = 0;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
    }
  }
  each(value);
}

}  // namespace

ConsoleScreen::ConsoleScreen(HANDLE output) : output_(output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(output_, &info)) {
    left_ = info.srWindow.Left;
    top_ = info.srWindow.Top;
    columns_ = std::max(1, info.srWindow.Right - info.srWindow.Left + 1);
    rows_ = std::max(1, info.srWindow.Bottom - info.srWindow.Top + 1);
    start_attributes_ = info.wAttributes;
    attributes_ = start_attributes_;
  }
  region_bottom_ = rows_;
}

bool ConsoleScreen::draw(std::string_view bytes) {
  ok_ = true;
  for (const char c : bytes) {
    if (!sequence_.empty()) {
      sequence_ += c;
      if (sequence_.size() == 2 && c != '[') {  // ESC and one byte: only index is carried out
        if (c == 'D') line_feed();
        sequence_.clear();
      } else if (sequence_.size() > 2 && c >= '@' && c <= '~') {
        carry_out(c, std::string_view(sequence_).substr(2, sequence_.size() - 3));
        sequence_.clear();
      }
      continue;
    }
    if (c == kEscape || c == '\r' || c == '\n') put_text();
    if (c == kEscape) {
      sequence_ = c;
    } else if (c == '\r') {
      column_ = 1;
      wrap_pending_ = false;
    } else if (c == '\n') {  // as a Unix terminal shows a program's LF: a new line
      column_ = 1;
      line_feed();
    } else {
      text_ += c;
    }
  }
  put_text();
  const COORD cursor = cell(row_, std::min(column_, columns_));
  ok_ = ::SetConsoleCursorPosition(output_, cursor) && ok_;
  ok_ = ::SetConsoleTextAttribute(output_, attributes_) && ok_;
  return ok_;
}

void ConsoleScreen::carry_out(char final, std::string_view parameters) {
  std::array<int, 2> numbers{0, 0};
  std::size_t count = 0;
  for_each_parameter(parameters, [&](int value) {
    if (count < numbers.size()) numbers[count] = value;
    ++count;
  });
  switch (final) {
    case 'H':  // cursor position
      row_ = std::clamp(numbers[0], 1, rows_);
      column_ = std::clamp(numbers[1], 1, columns_);
      wrap_pending_ = false;
      break;
    case 'm':
      select_graphic_rendition(parameters);
      break;
    case 'J':
      if (numbers[0] == 2) erase_window();
      break;
    case 'r':  // scroll region, which also homes the cursor
      region_top_ = numbers[0] >= 1 ? std::min(numbers[0], rows_) : 1;
      region_bottom_ = numbers[1] >= 1 ? std::min(numbers[1], rows_) : rows_;
      if (region_bottom_ <= region_top_) {
        region_top_ = 1;
        region_bottom_ = rows_;
      }
      row_ = 1;
      column_ = 1;
      wrap_pending_ = false;
      break;
    default:
      break;
  }
}

// Blinking (5) has no cell attribute on a console and is left out.
void ConsoleScreen::select_graphic_rendition(std::string_view parameters) {
  for_each_parameter(parameters, [this](int code) {
    if (code == 0) {
      attributes_ = start_attributes_;
    } else if (code == 1) {
      attributes_ |= FOREGROUND_INTENSITY;
    } else if (code >= 30 && code <= 37) {
      attributes_ = (attributes_ & ~kForegroundBits) | kConsoleOfAnsi[code - 30];
    } else if (code >= 90 && code <= 97) {
      attributes_ =
          (attributes_ & ~kForegroundBits) | kConsoleOfAnsi[code - 90] | FOREGROUND_INTENSITY;
    } else if (code >= 40 && code <= 47) {
      attributes_ = (attributes_ & ~kBackgroundBits) | (kConsoleOfAnsi[code - 40] << 4);
    }
  });
}

// The text gathered so far, written cell by cell from the cursor on, with a terminal's wrap: a
// character after the last column starts the next line.
void ConsoleScreen::put_text() {
  if (text_.empty()) return;
  const std::wstring text = wide(text_);
  text_.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    if (wrap_pending_) {
      column_ = 1;
      line_feed();
    }
    const std::size_t room = static_cast<std::size_t>(columns_ - column_ + 1);
    const DWORD length = static_cast<DWORD>(std::min(room, text.size() - start));
    const COORD at = cell(row_, column_);
    DWORD written = 0;
    ok_ = ::WriteConsoleOutputCharacterW(output_, text.data() + start, length, at, &written) && ok_;
    ok_ = ::FillConsoleOutputAttribute(output_, attributes_, length, at, &written) && ok_;
    start += length;
    column_ += static_cast<int>(length);
    if (column_ > columns_) {
      column_ = columns_;
      wrap_pending_ = true;
    }
  }
}

// Down a row, the scroll region moved up a row at its bottom line.
void ConsoleScreen::line_feed() {
  wrap_pending_ = false;
  if (row_ == region_bottom_) {
    scroll_region_up();
  } else if (row_ < rows_) {
    ++row_;
  }
}

void ConsoleScreen::scroll_region_up() {
  const SMALL_RECT region{left_, static_cast<SHORT>(top_ + region_top_ - 1),
                          static_cast<SHORT>(left_ + columns_ - 1),
                          static_cast<SHORT>(top_ + region_bottom_ - 1)};
  const COORD destination{left_, static_cast<SHORT>(region.Top - 1)};
  CHAR_INFO fill{};
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = attributes_;
  ok_ = ::ScrollConsoleScreenBufferW(output_, &region, &region, destination, &fill) && ok_;
}

// Erases the window in the current colours, the cursor left where it is.
void ConsoleScreen::erase_window() {
  for (int row = 1; row <= rows_; ++row) {
    DWORD written = 0;
    const COORD at = cell(row, 1);
    ok_ =
        ::FillConsoleOutputCharacterW(output_, L' ', static_cast<DWORD>(columns_), at, &written) &&
        ok_;
    ok_ = ::FillConsoleOutputAttribute(output_, attributes_, static_cast<DWORD>(columns_), at,
                                       &written) &&
          ok_;
  }
}

COORD ConsoleScreen::cell(int row, int column) const {
  return COORD{static_cast<SHORT>(left_ + column - 1), static_cast<SHORT>(top_ + row - 1)};
}

}  // namespace orbelin::windows
