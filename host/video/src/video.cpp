/*
 * Encodes 32-bit pixel frames into a video file through FFmpeg, and picks the colours a GIF needs.
 * For a GIF the caller first feeds sample frames to PaletteBuilder and passes the built palette in
 * the encoder's options. The Encoder constructor checks its input, opens the codec and writes the
 * file header; each add converts a frame, sends it to the codec and drains finished packets into
 * the muxer; finish flushes the rest and writes the trailer. The destructor only releases
 * resources, so a complete file needs finish.
 */
#include "panelhost/video.h"

#include <algorithm>
#include <cstring>

#include "panelhost/error.h"
#include "panelhost/quote.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace panelhost::video {

namespace {

std::string av_message(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A box of the colour histogram for the median cut: bins [lo, hi] per channel.
struct Box {
  std::array<int, 3> lo{};
  std::array<int, 3> hi{};
  // Counts pixels, not bins; shrink in build fills it in.
  std::uint64_t count = 0;
};

// Packs three 5-bit values into an index from 0 to 32767, the range of the histogram: bin(1, 2, 3)
// is 1024 + 64 + 3 = 1091.
constexpr int bin(int r, int g, int b) { return (r << 10) | (g << 5) | b; }

}  // namespace

// Only the last extension counts, so "clip.mp4.tmp" gives nothing.
std::optional<Format> format_of(const std::filesystem::path& file) {
  const std::string ext = lower(file.extension().string());
  if (ext == ".mp4") return Format::Mp4;
  if (ext == ".webm") return Format::Webm;
  if (ext == ".gif") return Format::Gif;
  return std::nullopt;
}

// The constructor also hands these strings to FFmpeg as muxer names, so they are more than display
// text.
const char* format_name(Format format) {
  switch (format) {
    case Format::Mp4:
      return "mp4";
    case Format::Webm:
      return "webm";
    case Format::Gif:
      return "gif";
  }
  return "";
}

// Palette -------------------------------------------------------------------

PaletteBuilder::PaletteBuilder() : histogram_(32768, 0) {}

// Counts add up over calls, so several frames can share one palette. The stride is in pixels, not
// bytes.
void PaletteBuilder::add(const std::uint32_t* pixels, int width, int height,
                         std::size_t stride_pixels) {
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * stride_pixels;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = row[x];
      // Each shift and mask keeps the top five bits of a channel: 0xFF8040 counts in bin (31, 16,
      // 8).
      ++histogram_[bin((p >> 19) & 31, (p >> 11) & 31, (p >> 3) & 31)];
    }
  }
}

// Returns fewer colours than asked for when the samples fill fewer bins.
std::vector<std::uint32_t> PaletteBuilder::build(int colours) const {
  colours = std::clamp(colours, 1, 256);
  // Pulls the box's sides in to the bins that hold pixels and recounts them. An empty box keeps
  // its sides and gets count 0. The splitting below relies on both end slices of each side being
  // occupied.
  auto shrink = [&](Box& box) {
    std::array<int, 3> lo{31, 31, 31};
    std::array<int, 3> hi{0, 0, 0};
    std::uint64_t count = 0;
    for (int r = box.lo[0]; r <= box.hi[0]; ++r) {
      for (int g = box.lo[1]; g <= box.hi[1]; ++g) {
        for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
          const std::uint64_t n = histogram_[bin(r, g, b)];
          if (n == 0) continue;
          count += n;
          const std::array<int, 3> c{r, g, b};
          for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
          }
        }
      }
    }
    box.count = count;
    if (count > 0) {
      box.lo = lo;
      box.hi = hi;
    }
  };
  std::vector<Box> boxes(1, Box{{0, 0, 0}, {31, 31, 31}, 0});
  shrink(boxes[0]);
  // Without samples the answer is plain black, which keeps the promise of at least one colour and
  // avoids a division by zero in the averages.
  if (boxes[0].count == 0) return {0};
  while (static_cast<int>(boxes.size()) < colours) {
    // Split the box with the most pixels times its longest side.
    int pick = -1;
    std::uint64_t best = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const Box& b = boxes[i];
      const int side = std::max({b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]});
      // A single bin has side 0 and cannot be split further.
      if (side == 0) continue;
      // Wide boxes can beat fuller ones: 300 pixels over a side of 10 score 3000, 1000 pixels over
      // a side of 2 only 2000.
      const std::uint64_t score = b.count * static_cast<std::uint64_t>(side);
      if (score > best) {
        best = score;
        pick = static_cast<int>(i);
      }
    }
    // Every box is down to a single bin, so there are no more colours to separate.
    if (pick < 0) break;
    Box box = boxes[pick];
    int axis = 0;
    for (int k = 1; k < 3; ++k) {
      // The strict comparison gives ties to the earlier channel, in the order red, green, blue.
      if (box.hi[k] - box.lo[k] > box.hi[axis] - box.lo[axis]) axis = k;
    }
    // The median along that axis.
    std::vector<std::uint64_t> along(32, 0);
    for (int r = box.lo[0]; r <= box.hi[0]; ++r) {
      for (int g = box.lo[1]; g <= box.hi[1]; ++g) {
        for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
          const std::array<int, 3> c{r, g, b};
          along[c[axis]] += histogram_[bin(r, g, b)];
        }
      }
    }
    std::uint64_t seen = 0;
    int cut = box.lo[axis];
    // Stops before the last slice so that the upper part is never empty. With 5, 1 and 4 pixels in
    // slices 10 to 12, half of the 10 is reached at once, so the cut is 10 and the parts are
    // 10..10 and 11..12.
    for (int v = box.lo[axis]; v < box.hi[axis]; ++v) {
      seen += along[v];
      cut = v;
      if (seen * 2 >= box.count) break;
    }
    Box a = box;
    Box b = box;
    a.hi[axis] = cut;
    b.lo[axis] = cut + 1;
    shrink(a);
    shrink(b);
    // The lower part takes the old box's place and the upper one is appended, so each split adds
    // one box and the loop comes to an end.
    boxes[pick] = a;
    if (b.count > 0) boxes.push_back(b);
    if (a.count == 0) boxes.erase(boxes.begin() + pick);
  }
  // Each box's colour: the pixel-weighted mean of its bins, at the bins'
  // centres in 8 bits.
  std::vector<std::uint32_t> palette;
  for (const Box& box : boxes) {
    double sum[3] = {0, 0, 0};
    double n = 0;
    for (int r = box.lo[0]; r <= box.hi[0]; ++r) {
      for (int g = box.lo[1]; g <= box.hi[1]; ++g) {
        for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
          const double w = static_cast<double>(histogram_[bin(r, g, b)]);
          sum[0] += w * r;
          sum[1] += w * g;
          sum[2] += w * b;
          n += w;
        }
      }
    }
    auto channel = [&](int k) {
      // Stretches 0..31 onto 0..255 so that both ends stay exact: 31 becomes 255, and 16 becomes
      // 131.6, rounded to 132.
      const double v = sum[k] / n * 255.0 / 31.0;
      return static_cast<std::uint32_t>(std::clamp(v + 0.5, 0.0, 255.0));
    };
    palette.push_back(channel(0) << 16 | channel(1) << 8 | channel(2));
  }
  return palette;
}

// Encoder -------------------------------------------------------------------

struct Encoder::Impl {
  std::filesystem::path file;
  std::filesystem::path shown_name;
  Format format = Format::Mp4;
  int width = 0;  // of the frames given
  int height = 0;
  int coded_width = 0;  // even for the YUV 4:2:0 codecs
  int coded_height = 0;
  std::string codec_name;
  // Also the timestamp of the next frame.
  std::int64_t frames = 0;
  bool finished = false;
  AVFormatContext* mux = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  std::vector<std::uint32_t> padded;   // frames of odd size, padded to even
  std::vector<std::uint32_t> palette;  // GIF
  // Zero marks a colour not looked up yet. That is why the index is stored plus one, and why a
  // byte would be too small for index 255.
  std::vector<std::uint16_t> nearest;  // GIF: 6-bit-per-channel colour -> index + 1

  // Also runs when the constructor throws halfway, so any handle may still be null; the FFmpeg
  // free functions used here accept that. The file is closed before the muxer context goes,
  // because avformat_free_context does not close it.
  ~Impl() {
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (mux != nullptr) {
      if (mux->pb != nullptr) avio_closep(&mux->pb);
      avformat_free_context(mux);
    }
  }

  // Returns the error instead of throwing it, so the throw stays visible at the place of the
  // check.
  HostError fail(const std::string& what) const {
    return HostError("cannot write " + quote((shown_name.empty() ? file : shown_name).string()) +
                     ": " + what);
  }

  void drain() {
    for (;;) {
      int rc = avcodec_receive_packet(codec, packet);
      // Neither is a failure: EAGAIN means the encoder wants another frame first, EOF that a flush
      // has handed out everything.
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      if (rc < 0) throw fail("encoding failed: " + av_message(rc));
      // The codec counts in frames, while the muxer may have chosen another unit when the header
      // was written. At 18 frames a second, frame 9 becomes 500 in a stream that counts
      // milliseconds.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // This takes over the packet's data and leaves the packet blank, so the same one can be
      // filled again.
      rc = av_interleaved_write_frame(mux, packet);
      if (rc < 0) throw fail(av_message(rc));
    }
  }

  std::uint8_t index_of(std::uint32_t argb) {
    // The top six bits of each channel form an 18-bit key, matching the 1 << 18 slots of
    // `nearest`.
    const std::uint32_t key =
        ((argb >> 18) & 63) << 12 | ((argb >> 10) & 63) << 6 | ((argb >> 2) & 63);
    std::uint16_t& slot = nearest[key];
    // Colours with the same key share one answer, worked out for whichever came first: 0x000000
    // and 0x030303 use the same slot.
    if (slot == 0) {
      const int r = static_cast<int>((argb >> 16) & 255);
      const int g = static_cast<int>((argb >> 8) & 255);
      const int b = static_cast<int>(argb & 255);
      int best = 0;
      int best_d = 1 << 30;
      for (std::size_t i = 0; i < palette.size(); ++i) {
        const int dr = r - static_cast<int>((palette[i] >> 16) & 255);
        const int dg = g - static_cast<int>((palette[i] >> 8) & 255);
        const int db = b - static_cast<int>(palette[i] & 255);
        // Squared distance with green weighted most and blue least. The largest value is 9 * 255 *
        // 255 = 585,225, well under the starting best_d, so the first entry is always taken; on a
        // tie the lower index stays.
        const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (d < best_d) {
          best_d = d;
          best = static_cast<int>(i);
        }
      }
      slot = static_cast<std::uint16_t>(best + 1);
    }
    return static_cast<std::uint8_t>(slot - 1);
  }
};

Encoder::Encoder(const std::filesystem::path& file, Format format, int width, int height,
                 const Options& options)
    : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  // The names are stored before any check because fail puts them in its message.
  m.file = file;
  m.shown_name = options.shown_name;
  m.format = format;
  m.width = width;
  m.height = height;
  if (width < 1 || height < 1 || width > 16384 || height > 16384) {
    throw m.fail("frame size " + std::to_string(width) + " x " + std::to_string(height) +
                 " is outside 1..16384");
  }
  if (options.fps < 1 || options.fps > 240) throw m.fail("frame rate must be 1 to 240");
  if (format == Format::Gif && options.fps > MAX_GIF_FPS) {
    throw m.fail("a GIF shows at most " + std::to_string(MAX_GIF_FPS) +
                 " frames a second (players show faster ones slowly); use .mp4 or .webm");
  }
  // This setting is global to FFmpeg's libraries in the process, not just to this encoder.
  av_log_set_level(AV_LOG_ERROR);

  const AVCodec* encoder = nullptr;
  AVPixelFormat pixels = AV_PIX_FMT_YUV420P;
  switch (format) {
    case Format::Mp4:
      // The named encoder is tried first because the tuning further down is tied to its name; a
      // fallback encoder runs with its own defaults.
      encoder = avcodec_find_encoder_by_name("libx264");
      if (encoder == nullptr) encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
      if (encoder == nullptr)
        throw m.fail("this FFmpeg has no H.264 encoder (libx264); use .webm or .gif");
      break;
    case Format::Webm:
      encoder = avcodec_find_encoder_by_name("libvpx-vp9");
      if (encoder == nullptr) encoder = avcodec_find_encoder(AV_CODEC_ID_VP9);
      if (encoder == nullptr)
        throw m.fail("this FFmpeg has no VP9 encoder (libvpx-vp9); use .mp4 or .gif");
      break;
    case Format::Gif:
      encoder = avcodec_find_encoder(AV_CODEC_ID_GIF);
      if (encoder == nullptr) throw m.fail("this FFmpeg has no GIF encoder");
      pixels = AV_PIX_FMT_PAL8;
      if (options.palette.empty() || options.palette.size() > 256) {
        throw m.fail("a GIF needs a palette of 1 to 256 colours");
      }
      m.palette = options.palette;
      m.nearest.assign(1u << 18, 0);
      break;
  }
  m.codec_name = encoder->name;
  // 4:2:0 stores one colour sample for every 2 x 2 pixels, so sides are rounded up to even: 101
  // becomes 102 and 100 stays 100.
  m.coded_width = pixels == AV_PIX_FMT_YUV420P ? (width + 1) & ~1 : width;
  m.coded_height = pixels == AV_PIX_FMT_YUV420P ? (height + 1) & ~1 : height;
  if (m.coded_width != width || m.coded_height != height) {
    // Filled only for odd sizes; add tests whether it is empty to decide if a frame needs padding.
    m.padded.assign(static_cast<std::size_t>(m.coded_width) * m.coded_height, 0);
  }

  int rc =
      avformat_alloc_output_context2(&m.mux, nullptr, format_name(format), file.string().c_str());
  if (rc < 0 || m.mux == nullptr)
    throw m.fail("no " + std::string(format_name(format)) + " muxer: " + av_message(rc));

  m.codec = avcodec_alloc_context3(encoder);
  m.codec->width = m.coded_width;
  m.codec->height = m.coded_height;
  m.codec->pix_fmt = pixels;
  // One tick is one frame, which lets add use a plain counter as the timestamp.
  m.codec->time_base = AVRational{1, options.fps};
  m.codec->framerate = AVRational{options.fps, 1};
  m.codec->thread_count = 2;
  // Asks for a key frame at least every two seconds, which is every 36 frames at 18 a second.
  if (format != Format::Gif) m.codec->gop_size = options.fps * 2;
  // Such containers keep the codec's headers in the file header. The flag has to be set before the
  // encoder is opened to take effect.
  if (m.mux->oformat->flags & AVFMT_GLOBALHEADER) m.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* opts = nullptr;
  if (m.codec_name == "libx264") {
    av_dict_set(&opts, "preset", "veryfast", 0);
    av_dict_set(&opts, "crf", "20", 0);
  } else if (m.codec_name == "libvpx-vp9") {
    av_dict_set(&opts, "deadline", "realtime", 0);
    av_dict_set(&opts, "cpu-used", "8", 0);
    av_dict_set(&opts, "row-mt", "1", 0);
    av_dict_set(&opts, "crf", "32", 0);
    // For libvpx-vp9 a bit rate of 0 makes crf a constant quality target instead of a limit on
    // quality.
    av_dict_set(&opts, "b", "0", 0);
  }
  rc = avcodec_open2(m.codec, encoder, &opts);
  // Freed before the result is tested, so that a throw does not leak the options.
  av_dict_free(&opts);
  if (rc < 0) throw m.fail("cannot open the " + m.codec_name + " encoder: " + av_message(rc));

  m.stream = avformat_new_stream(m.mux, nullptr);
  if (m.stream == nullptr) throw m.fail("cannot add a video stream");
  m.stream->time_base = m.codec->time_base;
  m.stream->avg_frame_rate = m.codec->framerate;
  // Must follow avcodec_open2, since opening the encoder fills in header data that the muxer
  // needs.
  rc = avcodec_parameters_from_context(m.stream->codecpar, m.codec);
  if (rc < 0) throw m.fail(av_message(rc));

  // Opening creates or empties the file, so it waits until the encoder is known to work.
  rc = avio_open(&m.mux->pb, file.string().c_str(), AVIO_FLAG_WRITE);
  if (rc < 0) throw m.fail(av_message(rc));
  AVDictionary* mux_opts = nullptr;
  // Moves the index to the front of the file when the trailer is written, so playback can start
  // before the whole file has arrived.
  if (format == Format::Mp4) av_dict_set(&mux_opts, "movflags", "+faststart", 0);
  rc = avformat_write_header(m.mux, &mux_opts);
  av_dict_free(&mux_opts);
  if (rc < 0) throw m.fail(av_message(rc));

  m.frame = av_frame_alloc();
  m.packet = av_packet_alloc();
  m.frame->format = pixels;
  m.frame->width = m.coded_width;
  m.frame->height = m.coded_height;
  // Allocates from the format and size set just above, so those must come first.
  rc = av_frame_get_buffer(m.frame, 0);
  if (rc < 0) throw m.fail(av_message(rc));
  if (pixels == AV_PIX_FMT_YUV420P) {
    // Both sides have the same size, so only the colours are converted. BGRA is the byte order of
    // 0xAARRGGBB words on a little-endian machine.
    m.sws =
        sws_getContext(m.coded_width, m.coded_height, AV_PIX_FMT_BGRA, m.coded_width,
                       m.coded_height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m.sws == nullptr) throw m.fail("cannot set up the colour conversion");
  }
}

// Defined here because Impl is incomplete in the header, where unique_ptr could not delete it.
Encoder::~Encoder() = default;

// The pixels are converted or copied before this returns, so the caller may reuse the buffer for
// the next frame.
void Encoder::add(const std::uint32_t* pixels, std::size_t stride_pixels) {
  Impl& m = *impl_;
  if (m.finished) throw m.fail("frame added after the end");
  // The encoder may still hold the previous frame's buffer; this gives the frame a fresh one in
  // that case, so that writing does not change a picture waiting to be encoded.
  int rc = av_frame_make_writable(m.frame);
  if (rc < 0) throw m.fail(av_message(rc));
  if (m.format == Format::Gif) {
    for (int y = 0; y < m.height; ++y) {
      const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * stride_pixels;
      // linesize is in bytes and may exceed the width because of alignment padding.
      std::uint8_t* out = m.frame->data[0] + static_cast<std::ptrdiff_t>(y) * m.frame->linesize[0];
      for (int x = 0; x < m.width; ++x) out[x] = m.index_of(row[x]);
    }
    auto* pal = reinterpret_cast<std::uint32_t*>(m.frame->data[1]);
    // All 256 entries are written with full alpha. Those past the palette are black, and index_of
    // never returns them.
    for (std::size_t i = 0; i < 256; ++i) {
      pal[i] = i < m.palette.size() ? 0xFF000000u | m.palette[i] : 0xFF000000u;
    }
  } else {
    const std::uint32_t* source = pixels;
    std::size_t stride = stride_pixels;
    if (!m.padded.empty()) {
      // Odd sizes: the last column and row repeated.
      for (int y = 0; y < m.coded_height; ++y) {
        // For a 101 x 51 frame, row 51 of the padded picture copies row 50, and column 101 repeats
        // column 100.
        const std::uint32_t* row =
            pixels + static_cast<std::size_t>(std::min(y, m.height - 1)) * stride_pixels;
        std::uint32_t* out = m.padded.data() + static_cast<std::size_t>(y) * m.coded_width;
        std::memcpy(out, row, static_cast<std::size_t>(m.width) * 4);
        for (int x = m.width; x < m.coded_width; ++x) out[x] = row[m.width - 1];
      }
      source = m.padded.data();
      stride = static_cast<std::size_t>(m.coded_width);
    }
    const std::uint8_t* planes[1] = {reinterpret_cast<const std::uint8_t*>(source)};
    // FFmpeg wants strides in bytes, four to a pixel here.
    const int strides[1] = {static_cast<int>(stride * 4)};
    sws_scale(m.sws, planes, strides, 0, m.coded_height, m.frame->data, m.frame->linesize);
  }
  m.frame->pts = m.frames++;
  rc = avcodec_send_frame(m.codec, m.frame);
  if (rc < 0) throw m.fail("encoding failed: " + av_message(rc));
  // Emptying the encoder after each frame leaves it ready to accept the next one.
  m.drain();
}

// A further call after success does nothing.
void Encoder::finish() {
  Impl& m = *impl_;
  if (m.finished) return;
  // A null frame tells the encoder that no more will come, so the drain below runs until EOF and
  // collects the frames it was holding back.
  int rc = avcodec_send_frame(m.codec, nullptr);
  if (rc < 0) throw m.fail("encoding failed: " + av_message(rc));
  m.drain();
  rc = av_write_trailer(m.mux);
  if (rc < 0) throw m.fail(av_message(rc));
  // Closing writes out buffered data, so a late write error shows up here. It also sets pb to
  // null, which keeps the destructor from closing the file again.
  rc = avio_closep(&m.mux->pb);
  if (rc < 0) throw m.fail(av_message(rc));
  m.finished = true;
}

const std::string& Encoder::codec() const { return impl_->codec_name; }
std::int64_t Encoder::frames() const { return impl_->frames; }

}  // namespace panelhost::video
