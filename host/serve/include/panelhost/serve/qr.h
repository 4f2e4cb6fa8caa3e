// A QR code of an address, drawn with text for a terminal, so a tablet's
// camera can open the live panel without anyone typing the token.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace panelhost::serve {

// The modules of the QR code of `text` (8-bit, lowest error correction, the
// smallest version that holds it), row by row, true for dark; each row as long
// as there are rows. Empty when the text does not fit a QR code.
std::vector<std::vector<bool>> qr_modules(std::string_view text);

// The code of `text` as terminal lines: each character two modules high (upper
// and lower half blocks), drawn black on white with the terminal's colour
// codes whatever the terminal's own colours, inside the four-module light
// border readers need. Empty when the text does not fit a QR code.
std::string terminal_qr(std::string_view text);

}  // namespace panelhost::serve
