#include "panelhost/serve/qr.h"

#include <qrencode.h>

#include <memory>

namespace panelhost::serve {

std::vector<std::vector<bool>> qr_modules(std::string_view text) {
  std::vector<std::vector<bool>> rows;
  // The library takes a NUL-terminated string; an address never holds NUL.
  if (text.find('\0') != std::string_view::npos) return rows;
  const std::string copy(text);
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(
      QRcode_encodeString8bit(copy.c_str(), 0, QR_ECLEVEL_L), QRcode_free);
  if (!code || code->width <= 0) return rows;
  const int n = code->width;
  rows.assign(static_cast<std::size_t>(n), std::vector<bool>(static_cast<std::size_t>(n)));
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Bit 0 of each byte is the module's colour (1: dark); the others say
      // what part of the code it belongs to.
      rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
          (code->data[static_cast<std::size_t>(y) * static_cast<std::size_t>(n) +
                      static_cast<std::size_t>(x)] &
           1U) != 0;
    }
  }
  return rows;
}

std::string terminal_qr(std::string_view text) {
  const auto modules = qr_modules(text);
  if (modules.empty()) return {};
  constexpr int kBorder = 4;
  const int n = static_cast<int>(modules.size());
  const int side = n + 2 * kBorder;
  auto dark = [&](int x, int y) {
    x -= kBorder;
    y -= kBorder;
    return x >= 0 && y >= 0 && x < n && y < n &&
           modules[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
  };
  std::string out;
  for (int y = 0; y < side; y += 2) {
    out += "\x1b[30;47m";  // black on white
    for (int x = 0; x < side; ++x) {
      const bool top = dark(x, y);
      const bool bottom = y + 1 < side && dark(x, y + 1);
      out += top ? (bottom ? "\u2588" : "\u2580") : (bottom ? "\u2584" : " ");
    }
    out += "\x1b[0m\n";
  }
  return out;
}

}  // namespace panelhost::serve
