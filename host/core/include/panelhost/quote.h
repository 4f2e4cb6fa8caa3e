// Raw input quoted back in an error message: at most about 80 characters,
// control and non-ASCII bytes escaped, so a long or hostile line can neither
// flood the terminal nor drive it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace panelhost {

inline constexpr std::size_t QUOTE_LIMIT = 80;

// 'text' in single quotes. Bytes below 0x20, 0x7F and above are written as
// \r, \n, \t, \e or \xNN; a quote or backslash gets a backslash. Past `limit`
// printed characters the rest is cut and "... (N bytes)" says how long it was.
std::string quote(std::string_view text, std::size_t limit = QUOTE_LIMIT);

// The same escapes without the quotes (quote and backslash kept as they are),
// for a whole message that may carry raw input: `close` is appended after the
// kept part, before the "... (N bytes)" note.
std::string printable(std::string_view text, std::size_t limit, std::string_view close = "");

}  // namespace panelhost
