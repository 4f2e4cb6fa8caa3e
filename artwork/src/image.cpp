#include "artwork/image.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace art {
namespace {

Rgb unpack(std::uint32_t p) {
  return Rgb{static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
             static_cast<std::uint8_t>(p)};
}

int channel(Rgb c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }

std::uint32_t distance2(Rgb a, Rgb b) {
  int dr = a.r - b.r;
  int dg = a.g - b.g;
  int db = a.b - b.b;
  // Weighted towards green, as the eye is.
  return static_cast<std::uint32_t>(3 * dr * dr + 4 * dg * dg + 2 * db * db);
}

struct Entry {
  Rgb colour;
  std::uint64_t count = 0;
};

// Median cut over `items` into at most `slots` colours. Deterministic: items
// arrive sorted, ties are broken by the packed colour value.
std::vector<Rgb> median_cut(std::vector<Entry> items, std::size_t slots) {
  struct Box {
    std::size_t begin;
    std::size_t end;
  };
  auto range_of = [&](const Box& b, int k) {
    int lo = 255;
    int hi = 0;
    for (std::size_t i = b.begin; i < b.end; ++i) {
      lo = std::min(lo, channel(items[i].colour, k));
      hi = std::max(hi, channel(items[i].colour, k));
    }
    return hi - lo;
  };
  std::vector<Box> boxes;
  if (!items.empty()) boxes.push_back({0, items.size()});
  while (boxes.size() < slots) {
    // Split the box with the most pixels times its widest channel range.
    std::size_t best = boxes.size();
    std::uint64_t best_score = 0;
    int best_channel = 0;
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      if (boxes[b].end - boxes[b].begin < 2) continue;
      int widest = 0;
      int widest_range = -1;
      for (int k = 0; k < 3; ++k) {
        int r = range_of(boxes[b], k);
        if (r > widest_range) {
          widest_range = r;
          widest = k;
        }
      }
      std::uint64_t pixels = 0;
      for (std::size_t i = boxes[b].begin; i < boxes[b].end; ++i) pixels += items[i].count;
      std::uint64_t score = pixels * static_cast<std::uint64_t>(widest_range);
      if (score > best_score) {
        best_score = score;
        best = b;
        best_channel = widest;
      }
    }
    if (best == boxes.size()) break;
    Box box = boxes[best];
    std::sort(items.begin() + static_cast<std::ptrdiff_t>(box.begin),
              items.begin() + static_cast<std::ptrdiff_t>(box.end),
              [best_channel](const Entry& a, const Entry& b) {
                int ca = channel(a.colour, best_channel);
                int cb = channel(b.colour, best_channel);
                if (ca != cb) return ca < cb;
                return a.colour.packed() < b.colour.packed();
              });
    std::uint64_t total = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) total += items[i].count;
    std::uint64_t sum = 0;
    std::size_t split = box.begin + 1;
    for (std::size_t i = box.begin; i < box.end; ++i) {
      sum += items[i].count;
      if (2 * sum >= total) {
        split = i + 1;
        break;
      }
    }
    split = std::clamp(split, box.begin + 1, box.end - 1);
    boxes[best] = {box.begin, split};
    boxes.push_back({split, box.end});
  }
  std::vector<Rgb> out;
  for (const Box& b : boxes) {
    std::uint64_t sum[3] = {0, 0, 0};
    std::uint64_t n = 0;
    for (std::size_t i = b.begin; i < b.end; ++i) {
      for (int k = 0; k < 3; ++k) sum[k] += channel(items[i].colour, k) * items[i].count;
      n += items[i].count;
    }
    auto mean = [&](int k) { return static_cast<std::uint8_t>((sum[k] + n / 2) / n); };
    out.push_back(Rgb{mean(0), mean(1), mean(2)});
  }
  return out;
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
std::uint32_t get16(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (std::uint32_t{b[at + 1]} << 8);
}
std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
  return get16(b, at) | (get16(b, at + 2) << 16);
}

constexpr std::uint32_t kFileHeader = 14;
constexpr std::uint32_t kInfoHeader = 40;

void put_headers(std::vector<std::uint8_t>& out, int width, int height, int bits,
                 std::uint32_t palette_entries) {
  std::uint32_t stride = ((static_cast<std::uint32_t>(width) * bits + 31) / 32) * 4;
  std::uint32_t image = stride * static_cast<std::uint32_t>(height);
  std::uint32_t offset = kFileHeader + kInfoHeader + 4 * palette_entries;
  // BITMAPFILEHEADER
  out.push_back('B');
  out.push_back('M');
  put32(out, offset + image);
  put32(out, 0);
  put32(out, offset);
  // BITMAPINFOHEADER: positive height = bottom-up rows.
  put32(out, kInfoHeader);
  put32(out, static_cast<std::uint32_t>(width));
  put32(out, static_cast<std::uint32_t>(height));
  put16(out, 1);
  put16(out, static_cast<std::uint32_t>(bits));
  put32(out, 0);  // BI_RGB
  put32(out, image);
  put32(out, 2835);  // 72 dpi
  put32(out, 2835);
  put32(out, palette_entries);
  put32(out, 0);
}

}  // namespace

Image render(const BitmapDef& def) {
  Image out;
  if (def.width <= 0 || def.height <= 0 || def.draw == nullptr) return out;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, def.width, def.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  def.draw(cr);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  if (status == CAIRO_STATUS_SUCCESS && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    out.width = def.width;
    out.height = def.height;
    out.pixels.resize(static_cast<std::size_t>(def.width) * def.height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < def.height; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < def.width; ++x) {
        // Premultiplied RGB is the colour composited over black; a drawing
        // that left some alpha behind still ends up on the black canvas.
        out.pixels[static_cast<std::size_t>(y) * def.width + x] = row[x] & 0xFFFFFF;
      }
    }
  } else {
    std::fprintf(stderr, "artgen: drawing %s 0x%04x failed: %s\n", def.deliverable.c_str(), def.id,
                 cairo_status_to_string(status));
  }
  cairo_surface_destroy(surface);
  return out;
}

// Colour reduction rules (the host shows pure black as transparent, and masks
// mark their window with RGB 1,1,1, so those colours carry meaning):
//  1. Palette entry 0 is pure black. Only pure black pixels map to it.
//  2. RGB 1,1,1 and the bitmap's declared key colours that occur in the image
//     get an entry each; only pixels of exactly that colour map to it.
//  3. If the other colours fit into the remaining entries, each is kept exactly.
//  4. Otherwise the flat colours (each covering at least 1/512 of the image and
//     at least 8 pixels), most frequent first, keep up to half of the remaining
//     entries exactly; the rest of the colours are reduced by median cut into
//     the entries left, and every such pixel takes the nearest of the flat and
//     reduced entries.
//  5. A reduced entry that comes out as black, 1,1,1 or a key colour is lifted
//     by one step on each channel until it is none of them. So a non-black
//     pixel never becomes transparent, and a pixel outside a mask window never
//     becomes window.
Palettised quantise(const Image& image, std::span<const Rgb> keys) {
  Palettised out;
  out.width = image.width;
  out.height = image.height;

  std::set<Rgb> reserved = {kTransparent, kMaskWindow};
  reserved.insert(keys.begin(), keys.end());

  std::map<Rgb, std::uint64_t> counts;
  for (std::uint32_t p : image.pixels) ++counts[unpack(p)];

  std::vector<Rgb> reserved_present;  // besides black, which is always entry 0
  std::vector<Entry> others;          // sorted by colour (the map's order)
  for (const auto& [colour, count] : counts) {
    if (colour == kTransparent) continue;
    if (reserved.contains(colour)) {
      reserved_present.push_back(colour);
    } else {
      others.push_back({colour, count});
    }
  }
  const std::size_t free_slots = 256 - 1 - reserved_present.size();

  std::vector<Rgb> chosen;  // entries for the other colours
  if (others.size() <= free_slots) {
    for (const Entry& e : others) chosen.push_back(e.colour);
  } else {
    const std::uint64_t flat_min = std::max<std::uint64_t>(8, image.pixels.size() / 512);
    std::vector<Entry> by_count = others;
    std::stable_sort(by_count.begin(), by_count.end(),
                     [](const Entry& a, const Entry& b) { return a.count > b.count; });
    std::set<Rgb> flat;
    for (const Entry& e : by_count) {
      if (e.count < flat_min || flat.size() >= free_slots / 2) break;
      flat.insert(e.colour);
    }
    std::vector<Entry> rest;
    for (const Entry& e : others) {
      if (!flat.contains(e.colour)) rest.push_back(e);
    }
    chosen.assign(flat.begin(), flat.end());
    for (Rgb c : median_cut(rest, free_slots - flat.size())) {
      while (reserved.contains(c)) {
        c = Rgb{static_cast<std::uint8_t>(std::min(255, c.r + 1)),
                static_cast<std::uint8_t>(std::min(255, c.g + 1)),
                static_cast<std::uint8_t>(std::min(255, c.b + 1))};
      }
      chosen.push_back(c);
    }
  }
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());

  out.palette.push_back(kTransparent);
  out.palette.insert(out.palette.end(), reserved_present.begin(), reserved_present.end());
  const std::size_t first_other = out.palette.size();
  out.palette.insert(out.palette.end(), chosen.begin(), chosen.end());

  std::map<Rgb, std::uint8_t> index;
  for (std::size_t i = 0; i < first_other; ++i)
    index[out.palette[i]] = static_cast<std::uint8_t>(i);
  for (const Entry& e : others) {
    std::size_t best = first_other;
    std::uint32_t best_d = UINT32_MAX;
    for (std::size_t i = first_other; i < out.palette.size(); ++i) {
      std::uint32_t d = distance2(e.colour, out.palette[i]);
      if (d < best_d) {
        best_d = d;
        best = i;
      }
    }
    index[e.colour] = static_cast<std::uint8_t>(best);
  }
  out.indices.reserve(image.pixels.size());
  for (std::uint32_t p : image.pixels) out.indices.push_back(index[unpack(p)]);
  return out;
}

Image expand(const Palettised& p) {
  Image out;
  out.width = p.width;
  out.height = p.height;
  out.pixels.reserve(p.indices.size());
  for (std::uint8_t i : p.indices) out.pixels.push_back(p.palette[i].packed());
  return out;
}

std::vector<std::uint8_t> encode_bmp8(const Palettised& p) {
  std::vector<std::uint8_t> out;
  put_headers(out, p.width, p.height, 8, 256);
  for (std::size_t i = 0; i < 256; ++i) {
    Rgb c = i < p.palette.size() ? p.palette[i] : kTransparent;
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  std::size_t stride = ((static_cast<std::size_t>(p.width) + 3) / 4) * 4;
  for (int y = p.height - 1; y >= 0; --y) {
    const std::uint8_t* row = p.indices.data() + static_cast<std::size_t>(y) * p.width;
    out.insert(out.end(), row, row + p.width);
    out.resize(out.size() + stride - static_cast<std::size_t>(p.width), 0);
  }
  return out;
}

std::vector<std::uint8_t> encode_bmp24(const Image& image) {
  std::vector<std::uint8_t> out;
  put_headers(out, image.width, image.height, 24, 0);
  std::size_t stride = ((static_cast<std::size_t>(image.width) * 3 + 3) / 4) * 4;
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) {
      Rgb c = unpack(image.at(x, y));
      out.push_back(c.b);
      out.push_back(c.g);
      out.push_back(c.r);
    }
    out.resize(out.size() + stride - static_cast<std::size_t>(image.width) * 3, 0);
  }
  return out;
}

bool decode_bmp(std::span<const std::uint8_t> bytes, Image& out) {
  if (bytes.size() < kFileHeader + kInfoHeader || bytes[0] != 'B' || bytes[1] != 'M') return false;
  if (get32(bytes, 14) != kInfoHeader || get32(bytes, 30) != 0) return false;
  auto width = static_cast<std::int32_t>(get32(bytes, 18));
  auto height = static_cast<std::int32_t>(get32(bytes, 22));
  std::uint32_t bits = get16(bytes, 28);
  std::uint32_t offset = get32(bytes, 10);
  if (width <= 0 || height <= 0 || (bits != 8 && bits != 24)) return false;
  std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  if (offset + stride * static_cast<std::size_t>(height) > bytes.size()) return false;
  std::uint32_t colours = get32(bytes, 46);
  if (bits == 8 && colours == 0) colours = 256;
  if (bits == 8 && kFileHeader + kInfoHeader + 4 * colours > offset) return false;
  out.width = width;
  out.height = height;
  out.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    std::size_t row = offset + static_cast<std::size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      std::size_t at;
      if (bits == 8) {
        std::uint8_t i = bytes[row + x];
        if (i >= colours) return false;
        at = kFileHeader + kInfoHeader + 4u * i;
      } else {
        at = row + 3u * x;
      }
      out.pixels[static_cast<std::size_t>(y) * width + x] =
          (std::uint32_t{bytes[at + 2]} << 16) | (std::uint32_t{bytes[at + 1]} << 8) | bytes[at];
    }
  }
  return true;
}

std::vector<std::uint8_t> bmp_file(const BitmapDef& def) {
  Image image = render(def);
  if (image.pixels.empty()) return {};
  if (def.bits == 24) return encode_bmp24(image);
  return encode_bmp8(quantise(image, def.keys));
}

bool write_png_preview(const Image& image, int scale, const std::string& path) {
  int w = image.width * scale;
  int h = image.height * scale;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = image.at(x / scale, y / scale);
      if (p == 0) p = ((x / 6 + y / 6) % 2) ? 0xC8C8C8 : 0xE8E8E8;
      row[x] = p;
    }
  }
  cairo_surface_mark_dirty(surface);
  bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace art
