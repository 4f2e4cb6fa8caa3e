/*
 * Cuts a rendered panel into square cells, encodes the cells whose pixels changed as PNG, and
 * packs changed tiles into a binary message for one client. TileGrid::update compares the canvas
 * with the pixels kept from the call before and builds a new frame that shares the encoded bytes
 * of unchanged cells. frame_message then compares two frames by those shared pointers, not by
 * pixels, so the frames need not be consecutive. The grid id and the epoch tell it when two frames
 * can't be matched tile by tile and all tiles must go out.
 */
#include "panelhost/serve/tiles.h"

#include <cairo.h>
#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "panelhost/error.h"
#include "panelhost/render.h"

namespace panelhost::serve {

namespace {

void put_be32(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v >> 24);
  at[1] = static_cast<std::uint8_t>(v >> 16);
  at[2] = static_cast<std::uint8_t>(v >> 8);
  at[3] = static_cast<std::uint8_t>(v);
}

// One libdeflate compressor a thread, at its fastest level: tiles are encoded
// every frame, and most of a panel is flat colour that the fastest level
// already packs well.
libdeflate_compressor* compressor() {
  struct Free {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
  };
  // The thread keeps ownership: callers must not free the pointer or hand it to another thread,
  // since a compressor can't serve two threads at once.
  thread_local std::unique_ptr<libdeflate_compressor, Free> c{libdeflate_alloc_compressor(1)};
  if (!c) throw HostError("a tile could not be encoded: no memory for the compressor");
  return c.get();
}

}  // namespace

// data is the start of the whole surface and stride its row length in bytes; x, y, w and h are
// pixels. The rectangle must lie inside the surface, as only an empty one is caught here.
Bytes encode_png(const std::uint8_t* data, int stride, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) throw HostError("a tile could not be encoded: it is empty");
  // The scanlines as PNG holds them: a filter byte (none) and 8-bit RGBA,
  // opaque, which a page unpacks with one copy a line. Cairo keeps
  // premultiplied 0xAARRGGBB words; the panel is opaque, so the colour is
  // taken as it is.
  const std::size_t line = static_cast<std::size_t>(w) * 4 + 1;
  std::vector<std::uint8_t> raw(line * h);
  for (int row = 0; row < h; ++row) {
    // The row offset is in bytes and so comes before the cast; x is added after it, in whole
    // pixels.
    const auto* src = reinterpret_cast<const std::uint32_t*>(data + (y + row) * stride) + x;
    std::uint8_t* dst = raw.data() + line * row;
    *dst++ = 0;
    for (int col = 0; col < w; ++col) {
      const std::uint32_t v = src[col];
      // Shifting the word rather than reading its bytes gives the same order on any machine:
      // 0xFF102030 becomes 10 20 30 FF.
      dst[col * 4] = static_cast<std::uint8_t>(v >> 16);
      dst[col * 4 + 1] = static_cast<std::uint8_t>(v >> 8);
      dst[col * 4 + 2] = static_cast<std::uint8_t>(v);
      dst[col * 4 + 3] = 0xFF;
    }
  }
  // Signature, IHDR, one IDAT of the zlib stream, IEND; each chunk is its
  // length, type, data and the CRC of type and data.
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr std::size_t kHeader = 8 + 25 + 8;  // signature, IHDR, IDAT's length and type
  static constexpr std::size_t kTrailer = 4 + 12;     // IDAT's CRC, IEND
  libdeflate_compressor* c = compressor();
  // The worst-case size lets the stream be compressed straight into its place in the file; the
  // slack is cut off at the end.
  const std::size_t bound = libdeflate_zlib_compress_bound(c, raw.size());
  Bytes out(kHeader + bound + kTrailer);
  std::uint8_t* p = out.data();
  std::memcpy(p, kSignature, 8);
  std::uint8_t* ihdr = p + 8;
  put_be32(ihdr, 13);
  std::memcpy(ihdr + 4, "IHDR", 4);
  put_be32(ihdr + 8, static_cast<std::uint32_t>(w));
  put_be32(ihdr + 12, static_cast<std::uint32_t>(h));
  ihdr[16] = 8;  // bits a sample
  ihdr[17] = 6;  // truecolour with alpha
  ihdr[18] = 0;  // deflate
  ihdr[19] = 0;  // adaptive filtering (each line says its filter)
  ihdr[20] = 0;  // not interlaced
  // A chunk's CRC leaves out its length: 17 is the 4 bytes of type and 13 of data.
  put_be32(ihdr + 21, libdeflate_crc32(0, ihdr + 4, 17));
  std::uint8_t* idat = ihdr + 25;
  // The length is known only after compression, so the stream goes in 8 bytes further on and the
  // length and type are filled in before it. The type must be there before the CRC is taken.
  const std::size_t packed = libdeflate_zlib_compress(c, raw.data(), raw.size(), idat + 8, bound);
  if (packed == 0) throw HostError("a tile could not be encoded");
  put_be32(idat, static_cast<std::uint32_t>(packed));
  std::memcpy(idat + 4, "IDAT", 4);
  put_be32(idat + 8 + packed, libdeflate_crc32(0, idat + 4, packed + 4));
  std::uint8_t* iend = idat + 8 + packed + 4;
  put_be32(iend, 0);
  std::memcpy(iend + 4, "IEND", 4);
  put_be32(iend + 8, libdeflate_crc32(0, iend + 4, 4));
  out.resize(static_cast<std::size_t>(iend + 12 - out.data()));
  return out;
}

namespace {
// Atomic, so that grids made on different threads still get different ids.
std::atomic<std::uint64_t> next_grid{1};
}  // namespace

// The lower limit also keeps update from dividing by a zero cell size.
TileGrid::TileGrid(int cell) : cell_(std::max(16, cell)), id_(next_grid.fetch_add(1)) {}

std::shared_ptr<TileFrame> TileGrid::update(const render::Canvas& canvas, double scale,
                                            std::uint64_t frame, std::size_t* changed) {
  cairo_surface_t* surface = canvas.surface();
  // Drawing that cairo still holds back must reach the pixels before they are read.
  cairo_surface_flush(surface);
  const std::uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int w = canvas.width();
  const int h = canvas.height();
  const std::size_t row_bytes = static_cast<std::size_t>(w) * 4;
  // The first call and a change of size start a new epoch. Each tile is then encoded without a
  // comparison, so the zeros in pixels_ are never taken for a real picture.
  const bool fresh = !last_ || w != width_ || h != height_;
  if (fresh) {
    width_ = w;
    height_ = h;
    ++epoch_;
    pixels_.assign(row_bytes * h, 0);
  }
  auto next = std::make_shared<TileFrame>();
  next->frame = frame;
  next->epoch = epoch_;
  next->grid = id_;
  next->width = w;
  next->height = h;
  next->scale = scale;
  // Rounded up so that a partial cell at the edge counts: a width of 100 with cells of 64 gives 2
  // columns, the second 36 wide.
  const int cols = (w + cell_ - 1) / cell_;
  const int rows = (h + cell_ - 1) / cell_;
  next->tiles.resize(static_cast<std::size_t>(cols) * rows);
  std::size_t encoded = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * cols + c;
      const int x = c * cell_;
      const int y = r * cell_;
      const int tw = std::min(cell_, w - x);
      const int th = std::min(cell_, h - y);
      const std::size_t span = static_cast<std::size_t>(tw) * 4;
      bool same = !fresh;
      for (int row = 0; row < th && same; ++row) {
        // The surface's rows are stride bytes apart, while pixels_ is packed at row_bytes, so each
        // side needs its own offset.
        same = std::memcmp(data + static_cast<std::size_t>(y + row) * stride + x * 4,
                           pixels_.data() + (y + row) * row_bytes + x * 4, span) == 0;
      }
      if (same) {
        // Keeps the same data pointer, which is how frame_message knows that the tile is
        // unchanged.
        next->tiles[i] = last_->tiles[i];
        continue;
      }
      for (int row = 0; row < th; ++row) {
        std::memcpy(pixels_.data() + (y + row) * row_bytes + x * 4,
                    data + static_cast<std::size_t>(y + row) * stride + x * 4, span);
      }
      next->tiles[i] = EncodedTile{
          x, y, tw, th, std::make_shared<const Bytes>(encode_png(data, stride, x, y, tw, th))};
      ++encoded;
    }
  }
  last_ = next;
  if (changed != nullptr) *changed = encoded;
  return next;
}

namespace {

// Low byte first, unlike the PNG fields: 0x1234 goes out as 34 12.
void put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8 & 0xFF));
}
void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

// from is the frame to compare against, or null to send everything. The result is empty when there
// is neither a tile nor a new ack to send.
Bytes frame_message(const TileFrame* from, const TileFrame& to, std::uint32_t client,
                    std::uint32_t last_ack) {
  // Equal tile counts also keep the index into from->tiles in range below.
  const bool restart = from == nullptr || from->grid != to.grid || from->epoch != to.epoch ||
                       from->tiles.size() != to.tiles.size();
  std::uint32_t ack = last_ack;
  if (auto it = to.acks.find(client); it != to.acks.end()) ack = it->second;
  std::vector<const EncodedTile*> send;
  for (std::size_t i = 0; i < to.tiles.size(); ++i) {
    if (restart || from->tiles[i].data != to.tiles[i].data) send.push_back(&to.tiles[i]);
  }
  if (send.empty() && ack == last_ack) return {};
  Bytes out;
  std::size_t size = 24;
  // A tile takes four 16-bit fields and a 32-bit length, 12 bytes, ahead of its PNG.
  for (const auto* t : send) size += 12 + t->data->size();
  out.reserve(size);
  out.push_back('P');
  out.push_back('T');
  out.push_back(1);
  out.push_back(restart ? 1 : 0);
  put32(out, static_cast<std::uint32_t>(to.frame));
  put32(out, ack);
  put16(out, static_cast<unsigned>(to.width));
  put16(out, static_cast<unsigned>(to.height));
  // Scale travels as whole thousandths: 1.5 is sent as 1500.
  put32(out, static_cast<std::uint32_t>(std::lround(to.scale * 1000)));
  put16(out, static_cast<unsigned>(send.size()));
  for (const auto* t : send) {
    put16(out, static_cast<unsigned>(t->x));
    put16(out, static_cast<unsigned>(t->y));
    put16(out, static_cast<unsigned>(t->w));
    put16(out, static_cast<unsigned>(t->h));
    put32(out, static_cast<std::uint32_t>(t->data->size()));
    out.insert(out.end(), t->data->begin(), t->data->end());
  }
  return out;
}

}  // namespace panelhost::serve
