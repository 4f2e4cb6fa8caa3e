// Encoding panel frames to video files with FFmpeg's libraries: H.264 in MP4,
// VP9 in WebM, and GIF with one palette for the whole clip.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace panelhost::video {

enum class Format { Mp4, Webm, Gif };

// The format a file name asks for by its extension (.mp4, .webm, .gif; any
// case), or nothing.
std::optional<Format> format_of(const std::filesystem::path& file);
const char* format_name(Format format);

// Chooses up to 256 colours for a GIF from sample frames (median cut over a
// histogram of the colours seen, 5 bits a channel).
class PaletteBuilder {
 public:
  PaletteBuilder();
  // Pixels as 32-bit 0xAARRGGBB words (Cairo's ARGB32); alpha is ignored.
  void add(const std::uint32_t* pixels, int width, int height, std::size_t stride_pixels);
  // 0x00RRGGBB colours, at most `colours` of them, at least one.
  std::vector<std::uint32_t> build(int colours = 256) const;

 private:
  std::vector<std::uint64_t> histogram_;
};

class Encoder {
 public:
  struct Options {
    int fps = 18;
    std::vector<std::uint32_t> palette;  // GIF: 0x00RRGGBB, 1 to 256 colours
    // The file errors name, when `file` is a temporary one (the user's file).
    std::filesystem::path shown_name;
  };
  // The most frames a second a GIF can show: its delays are whole hundredths
  // of a second, and players show delays under two hundredths as ten.
  static constexpr int MAX_GIF_FPS = 50;
  // Opens the encoder for width x height frames, writing `file` (the muxer
  // is chosen by `format`, not by the name, so a temporary name will do).
  // Throws HostError (no encoder for the format in this FFmpeg, a file that
  // cannot be written).
  Encoder(const std::filesystem::path& file, Format format, int width, int height,
          const Options& options);
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // One frame of width x height 0xAARRGGBB pixels, shown for 1/fps seconds.
  void add(const std::uint32_t* pixels, std::size_t stride_pixels);
  // Flushes the encoder and writes the trailer; checked.
  void finish();

  // The FFmpeg encoder in use ("libx264", "libvpx-vp9", "gif").
  const std::string& codec() const;
  std::int64_t frames() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace panelhost::video
