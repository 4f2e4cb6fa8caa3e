// The BMP decoder under any bytes: it either throws HostError or returns a
// picture whose pixel count matches its size.
#include <cstdio>
#include <cstdlib>

#include "panelhost/bitmap.h"
#include "panelhost/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const panelhost::Bitmap b = panelhost::decode_bmp({data, size});
    if (b.width <= 0 || b.height <= 0 ||
        b.pixels.size() != static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height)) {
      std::fprintf(stderr, "decoded bitmap of %d x %d with %zu pixels\n", b.width, b.height,
                   b.pixels.size());
      std::abort();
    }
    for (std::uint32_t px : b.pixels) {
      if (px > 0xFFFFFF) std::abort();
    }
  } catch (const panelhost::HostError&) {
  }
  return 0;
}
