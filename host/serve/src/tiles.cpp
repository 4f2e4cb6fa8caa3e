#include "panelhost/serve/tiles.h"

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "panelhost/error.h"
#include "panelhost/render.h"

namespace panelhost::serve {

Bytes encode_png(const std::uint8_t* data, int stride, int x, int y, int w, int h) {
  // Cairo keeps premultiplied 0xAARRGGBB words; the panel is opaque, so the
  // colour is taken as it is, as 8-bit RGB.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int row = 0; row < h; ++row) {
    const auto* src = reinterpret_cast<const std::uint32_t*>(data + (y + row) * stride) + x;
    std::uint8_t* dst = rgb.data() + static_cast<std::size_t>(row) * w * 3;
    for (int col = 0; col < w; ++col) {
      const std::uint32_t v = src[col];
      dst[col * 3] = static_cast<std::uint8_t>(v >> 16);
      dst[col * 3 + 1] = static_cast<std::uint8_t>(v >> 8);
      dst[col * 3 + 2] = static_cast<std::uint8_t>(v);
    }
  }
  // libpng's simplified writer, made for speed: no row filters, a fast zlib
  // level. Written in one pass into room for the worst case (stored blocks),
  // or again when that was not enough.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGB;
  image.flags = PNG_IMAGE_FLAG_FAST;
  png_alloc_size_t size = rgb.size() + static_cast<std::size_t>(h) + 1024;
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), w * 3, nullptr)) {
    if (size <= out.size()) throw HostError("a tile could not be encoded");
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), w * 3, nullptr)) {
      throw HostError("a tile could not be encoded");
    }
  }
  out.resize(size);
  return out;
}

namespace {
std::atomic<std::uint64_t> next_grid{1};
}  // namespace

TileGrid::TileGrid(int cell) : cell_(std::max(16, cell)), id_(next_grid.fetch_add(1)) {}

std::shared_ptr<TileFrame> TileGrid::update(const render::Canvas& canvas, double scale,
                                            std::uint64_t frame, std::size_t* changed) {
  cairo_surface_t* surface = canvas.surface();
  cairo_surface_flush(surface);
  const std::uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int w = canvas.width();
  const int h = canvas.height();
  const std::size_t row_bytes = static_cast<std::size_t>(w) * 4;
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
        same = std::memcmp(data + static_cast<std::size_t>(y + row) * stride + x * 4,
                           pixels_.data() + (y + row) * row_bytes + x * 4, span) == 0;
      }
      if (same) {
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

void put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8 & 0xFF));
}
void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

Bytes frame_message(const TileFrame* from, const TileFrame& to, std::uint32_t client,
                    std::uint32_t last_ack) {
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
