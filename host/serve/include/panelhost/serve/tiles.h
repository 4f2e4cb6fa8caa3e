// Frames of a live panel as tiles: the panel picture cut into a grid, each
// cell kept encoded (PNG). A new frame re-encodes only the cells whose
// pixels changed; a client is sent the cells that differ from the frame it was
// sent last, so a client that falls behind skips frames rather than queueing them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace panelhost::render {
class Canvas;
}

namespace panelhost::serve {

using Bytes = std::vector<std::uint8_t>;

struct EncodedTile {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  std::shared_ptr<const Bytes> data;  // PNG of the cell
};

// One published frame; never changed after publication.
struct TileFrame {
  std::uint64_t frame = 0;  // cycle number
  std::uint64_t epoch = 0;  // changes with the picture's size (a client starts over)
  std::uint64_t grid = 0;   // the grid that made it: frames of two grids never share tiles
  int width = 0;            // canvas pixels
  int height = 0;
  double scale = 1;  // canvas pixels per panel pixel
  std::vector<EncodedTile> tiles;
  // For each client, the number of its last input applied before this frame.
  std::unordered_map<std::uint32_t, std::uint32_t> acks;
};

// PNG (8-bit RGBA, opaque, unfiltered: made fast rather than small) of a
// rectangle of a premultiplied ARGB32 picture (Cairo's layout); the picture is
// treated as opaque. Throws HostError for an empty rectangle.
Bytes encode_png(const std::uint8_t* data, int stride, int x, int y, int w, int h);

// Keeps the last frame's pixels and cells. Used by one thread (the panel's).
class TileGrid {
 public:
  explicit TileGrid(int cell = 128);
  // Compares `canvas` with the last frame and returns the next frame: the
  // changed cells encoded again, the others shared with `previous`. Returns
  // the number of cells encoded in `changed`.
  std::shared_ptr<TileFrame> update(const render::Canvas& canvas, double scale, std::uint64_t frame,
                                    std::size_t* changed = nullptr);

 private:
  int cell_;
  std::uint64_t id_;
  int width_ = 0;
  int height_ = 0;
  std::uint64_t epoch_ = 0;
  std::vector<std::uint8_t> pixels_;  // the last frame, tightly packed rows
  std::shared_ptr<const TileFrame> last_;
};

// The binary WebSocket message that takes a client from `from` (null: nothing
// yet) to `to`: the cells that differ, and the client's acknowledgement.
//
// Little-endian: "PT" u8 version=1 u8 flags (1: new size, start over)
// u32 frame, u32 ack, u16 width, u16 height, u32 scale x 1000, u16 count,
// then count times: u16 x, u16 y, u16 w, u16 h, u32 length, PNG bytes.
// Returns an empty message when nothing differs and the ack is the same.
Bytes frame_message(const TileFrame* from, const TileFrame& to, std::uint32_t client,
                    std::uint32_t last_ack);

}  // namespace panelhost::serve
