#include "console/console.h"

namespace orbelin {

// Placeholder console: draws nothing until the screen model lands.
Console::Console(Terminal& terminal) : terminal_(terminal) {}
void Console::set_text_mode() {}
void Console::clear_screen() {}
void Console::set_colour(std::optional<int>, std::optional<int>, Location) {}
void Console::move_cursor(std::optional<int>, std::optional<int>, Location) {}
void Console::print_line(std::string_view) {}
void Console::show_intro_panel() {}
void Console::show_status(std::string_view) {}
void Console::write_report(std::string_view bytes) { terminal_.write(bytes); }

}  // namespace orbelin
