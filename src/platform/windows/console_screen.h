// The panel drawn on a Windows console through the console's own calls. The program draws with
// the few terminal sequences its painter writes (cursor position, colours, erase display, the
// scroll region and index, CR and LF); a console of Windows 10 and later can read those itself,
// but the consoles of older Windows and wine's (in its window and in a Unix terminal alike)
// take them for text. So they are read here and carried out with the console calls that every
// console has: text and colours written at a cell, never through the cursor, so that nothing
// wraps or scrolls but what the sequences say. Only the Windows platform includes this header.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace orbelin::windows {

class ConsoleScreen {
 public:
  // Draws on `output`, a console screen buffer, in the window it shows now: row 1 column 1 of
  // the sequences is the window's top left cell. Colours reset by SGR 0 are the buffer's
  // attributes at this moment.
  explicit ConsoleScreen(HANDLE output);

  // Carries out `bytes` (UTF-8 text with the sequences above; any other sequence is skipped),
  // then leaves the console's cursor where the sequences left theirs and its colours as they
  // last set them, so that what is written to the console afterwards lands there. A sequence
  // cut between two calls is completed by the next. Returns false when a console call failed.
  bool draw(std::string_view bytes);

  // The attributes the console had before the drawing, to hand back at the end.
  WORD start_attributes() const { return start_attributes_; }
  // The buffer cell of row 1, column 1.
  COORD origin() const { return COORD{left_, top_}; }

 private:
  void carry_out(char final, std::string_view parameters);
  void select_graphic_rendition(std::string_view parameters);
  void put_text();
  void line_feed();
  void scroll_region_up();
  void erase_window();
  COORD cell(int row, int column) const;

  HANDLE output_;
  SHORT left_ = 0;
  SHORT top_ = 0;
  int rows_ = 25;
  int columns_ = 80;
  WORD start_attributes_ = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
  WORD attributes_ = start_attributes_;
  int row_ = 1;
  int column_ = 1;
  bool wrap_pending_ = false;  // a character written at the last column, as a terminal has it
  int region_top_ = 1;
  int region_bottom_ = 25;
  bool ok_ = true;
  std::string sequence_;  // an escape sequence begun and not yet ended
  std::string text_;      // printable UTF-8 not yet written
};

}  // namespace orbelin::windows
