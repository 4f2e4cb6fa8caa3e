/*
 * Makes arbitrary bytes printable as ASCII for messages, with control and non-ASCII bytes escaped
 * and long text cut; quote() adds the opening quote and has printable() add the closing one.
 */
#include "panelhost/quote.h"

namespace panelhost {

std::string quote(std::string_view text, std::size_t limit) {
  return "'" + printable(text, limit, "'");
}

std::string printable(std::string_view text, std::size_t limit, std::string_view close) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  std::size_t printed = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::string piece;
    switch (c) {
      case '\r':
        piece = "\\r";
        break;
      case '\n':
        piece = "\\n";
        break;
      case '\t':
        piece = "\\t";
        break;
      case 0x1B:
        piece = "\\e";
        break;
      case '\'':
        piece = close.empty() ? "'" : "\\'";
        break;
      case '\\':
        piece = close.empty() ? "\\" : "\\\\";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          piece = {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
        } else {
          piece = std::string(1, static_cast<char>(c));
        }
    }
    // The limit counts escaped characters, and an escape is never split. "a\nbc" with limit 3
    // prints a and \n, stops before b, and ends in "... (4 bytes)", the full input size.
    if (printed + piece.size() > limit) break;
    out += piece;
    printed += piece.size();
  }
  out += close;
  if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace panelhost
