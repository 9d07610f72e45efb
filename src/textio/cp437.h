// Code page 437, the character set of the console, as Unicode: every one of the 256 codes has a
// glyph, the codes below 20h included (01h is a smiling face, 1Bh an arrow, 7Fh a house).
#pragma once

#include <cstdint>
#include <string_view>

namespace orbelin {

// The code point drawn for `code`. 00h is drawn as a blank (U+0020), FFh as a no-break space.
char32_t cp437_code_point(std::uint8_t code);

// The UTF-8 bytes of cp437_code_point(code); the view refers to a table that lives for the
// whole program.
std::string_view cp437_utf8(std::uint8_t code);

}  // namespace orbelin
