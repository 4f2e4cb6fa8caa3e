// wsprintfA as Windows has it, for builds off Windows: integer, character and
// string conversions with flags '-', '0', '#', a width, a precision and the
// size prefixes 'h', 'l', 'I64'; no floating point. Output stops at 1024 bytes
// including the terminator. Returns the number of characters stored.
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "frame/frame.h"

namespace {

// Bounded writer: once full, put drops characters without advancing len, so len counts what was
// stored and one byte stays free for the terminator.
struct Out {
  char* buf;
  int len = 0;
  void put(char c) {
    if (len < frame::WSPRINTF_MAX - 1) {
      buf[len++] = c;
    }
  }
  void pad(char c, int n) {
    for (int i = 0; i < n; ++i) {
      put(c);
    }
  }
};

// Writes the lowest digit first, so 26 in base 16 is stored as 'a', '1' and the caller must read
// it backwards. The do-while makes zero yield one digit. 64-bit values need at most 20 digits in
// the bases used here, within the caller's 32 bytes.
int digits(char* tmp, std::uint64_t v, unsigned base, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  int n = 0;
  do {
    tmp[n++] = set[v % base];
    v /= base;
  } while (v != 0);
  return n;  // reversed
}

}  // namespace

extern "C" int wvsprintfA(char* out, const char* format, va_list args) {
  Out o{out};
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      o.put(*p);
      continue;
    }
    ++p;
    bool left = false;
    bool zero = false;
    bool alt = false;
    // Flags may come in any order and repeat. Leading zeros are consumed here, so the width starts
    // at a nonzero digit.
    for (;; ++p) {
      if (*p == '-') {
        left = true;
      } else if (*p == '0') {
        zero = true;
      } else if (*p == '#') {
        alt = true;
      } else {
        break;
      }
    }
    int width = 0;
    while (*p >= '0' && *p <= '9') {
      width = width * 10 + (*p - '0');
      // Capping inside the loop keeps a long run of digits from overflowing int.
      if (width > frame::WSPRINTF_MAX) width = frame::WSPRINTF_MAX;
      ++p;
    }
    int precision = -1;
    if (*p == '.') {
      ++p;
      // A dot without digits means precision 0, distinct from -1 for none given.
      precision = 0;
      while (*p >= '0' && *p <= '9') {
        precision = precision * 10 + (*p - '0');
        if (precision > frame::WSPRINTF_MAX) precision = frame::WSPRINTF_MAX;
        ++p;
      }
    }
    bool is64 = false;
    // These prefixes do not change how the argument is fetched: integers are still read as int or
    // unsigned, so only I64 may accompany a 64-bit argument.
    if (*p == 'l' || *p == 'h' || *p == 'L') {
      ++p;
    } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
      is64 = true;
      p += 3;
    }
    char conv = *p;
    // A format that ends inside a conversion stops here, and the text so far is still terminated.
    if (conv == '\0') {
      break;
    }
    char tmp[32];
    const char* body = tmp;
    int body_len = 0;
    bool reversed = false;
    const char* prefix = "";
    switch (conv) {
      case 'd':
      case 'i': {
        std::int64_t v = is64 ? va_arg(args, std::int64_t) : va_arg(args, int);
        // Negating in unsigned arithmetic also handles the lowest 64-bit value, whose magnitude
        // does not fit the signed type.
        std::uint64_t mag =
            v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        body_len = digits(tmp, mag, 10, false);
        reversed = true;
        if (v < 0) prefix = "-";
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        std::uint64_t v = is64 ? va_arg(args, std::uint64_t) : va_arg(args, unsigned);
        unsigned base = conv == 'u' ? 10 : 16;
        body_len = digits(tmp, v, base, conv == 'X');
        reversed = true;
        if (alt && conv != 'u') prefix = conv == 'x' ? "0x" : "0X";
        break;
      }
      case 'c':
      case 'C':
        tmp[0] = static_cast<char>(va_arg(args, int));
        body_len = 1;
        break;
      case 's':
      case 'S': {
        const char* s = va_arg(args, const char*);
        if (s == nullptr) s = "(null)";
        body = s;
        body_len = static_cast<int>(strnlen(s, frame::WSPRINTF_MAX));
        if (precision >= 0 && body_len > precision) body_len = precision;
        precision = -1;
        break;
      }
      default:
        // Unknown conversions are copied as they stand.
        o.put(conv);
        // Continues the outer loop, skipping the layout and consuming no argument; this is also
        // how a doubled percent sign prints one.
        continue;
    }
    int zeros = 0;
    // For integers precision is a minimum digit count: 42 with %.5d gets three zeros.
    if (reversed && precision > body_len) zeros = precision - body_len;
    int prefix_len = static_cast<int>(std::strlen(prefix));
    int total = prefix_len + zeros + body_len;
    int fill = width > total ? width - total : 0;
    // Spaces go before the sign or 0x prefix, zero fill after it: -42 with %06d has total 3 and
    // fill 3, giving -00042. Text, or the '-' flag, turns zero fill off.
    if (!left && !(zero && reversed)) o.pad(' ', fill);
    for (int i = 0; i < prefix_len; ++i) o.put(prefix[i]);
    if (!left && zero && reversed) o.pad('0', fill);
    o.pad('0', zeros);
    for (int i = 0; i < body_len; ++i) o.put(reversed ? tmp[body_len - 1 - i] : body[i]);
    if (left) o.pad(' ', fill);
  }
  out[o.len] = '\0';
  return o.len;
}

extern "C" int wsprintfA(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintfA(out, format, args);
  va_end(args);
  return n;
}
