// Comparing a picture with a reference picture, as the picture suite
// (tests/pictures) and `panelhost render --expect` do: a pixel differs when one
// of its four channels (premultiplied ARGB, alpha included) is off by more than
// a threshold, and two pictures match when the share of differing pixels stays
// within a tolerance. Pictures of different sizes never match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "panelhost/render.h"

namespace panelhost::render {

// A picture's pixels as Cairo keeps them: premultiplied 0xAARRGGBB, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// Reads a PNG. Throws HostError naming the file when it is missing or is not a
// PNG Cairo can read.
Picture read_picture(const std::filesystem::path& file);
// The pixels of a canvas.
Picture picture_of(const Canvas& canvas);

// The figures of a comparison that pass the picture suite by default.
inline constexpr int DEFAULT_CHANNEL_THRESHOLD = 24;
inline constexpr double DEFAULT_TOLERANCE = 0.0005;

struct CompareLimits {
  // A pixel differs when a channel is off by more than this (0..255).
  int channel_threshold = DEFAULT_CHANNEL_THRESHOLD;
  // At most this share of the pixels may differ (0..1).
  double tolerance = DEFAULT_TOLERANCE;
  // And never more than this many pixels, when set.
  std::optional<std::size_t> most_differing;
};

struct Comparison {
  bool same_size = false;
  // Pixels compared: the larger width times the larger height. Where the
  // pictures differ in size, the pixels that only one of them has differ.
  std::size_t pixels = 0;
  std::size_t differing = 0;
  int worst_channel = 0;    // the largest channel difference seen (255 off the overlap)
  std::size_t allowed = 0;  // the most differing pixels the limits allow
  bool matches = false;

  double differing_share() const {
    return pixels == 0 ? 0.0 : static_cast<double>(differing) / static_cast<double>(pixels);
  }
};

// The largest difference between two pixels' channels.
int channel_difference(std::uint32_t a, std::uint32_t b);

Comparison compare_pictures(const Picture& actual, const Picture& expected,
                            const CompareLimits& limits = {});

// A picture of where two pictures differ, as large as the larger of them: the
// reference faded to grey, every differing pixel opaque red (and, where the
// sizes differ, the pixels only one picture has in magenta).
Canvas difference_picture(const Picture& actual, const Picture& expected, int channel_threshold);

}  // namespace panelhost::render
