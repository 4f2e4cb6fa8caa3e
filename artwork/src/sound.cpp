#include "artwork/sound.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace art {

std::vector<std::int16_t> click_samples() {
  constexpr int n = kClickSampleRate * kClickMilliseconds / 1000;
  constexpr double rate = kClickSampleRate;
  std::vector<double> wave(n);
  // A small linear congruential generator: the noise is the same on every run
  // and every platform.
  std::uint32_t seed = 0x2545F491u;
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
  };
  for (int i = 0; i < n; ++i) {
    const double t = i / rate;
    const double attack = std::min(1.0, t / 0.0004);  // 0.4 ms: no crackle at the start
    const double body = std::exp(-t / 0.0035) * std::sin(2 * std::numbers::pi * 2900 * t) +
                        0.6 * std::exp(-t / 0.004) * std::sin(2 * std::numbers::pi * 1150 * t);
    const double grit = 0.35 * std::exp(-t / 0.0012) * noise();
    // A raised-cosine fade over the second half: the last sample is 0.
    const double fade =
        i < n / 2 ? 1.0 : 0.5 + 0.5 * std::cos(std::numbers::pi * (i - n / 2) / (n - 1 - n / 2));
    wave[i] = attack * fade * (body + grit);
  }
  double peak = 0;
  for (double v : wave) peak = std::max(peak, std::abs(v));
  std::vector<std::int16_t> samples(n);
  const double gain = peak > 0 ? 16384.0 / peak : 0.0;  // peak at -6 dBFS
  for (int i = 0; i < n; ++i) {
    samples[i] = static_cast<std::int16_t>(std::lround(wave[i] * gain));
  }
  return samples;
}

std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& samples, int rate) {
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out(44 + data_bytes);
  std::size_t at = 0;
  auto u16 = [&](std::uint32_t v) {
    out[at++] = static_cast<std::uint8_t>(v & 0xFF);
    out[at++] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) out[at++] = static_cast<std::uint8_t>(t[i]);
  };
  tag("RIFF");
  u32(36 + data_bytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);                                    // the size of the format chunk
  u16(1);                                     // PCM
  u16(1);                                     // mono
  u32(static_cast<std::uint32_t>(rate));      // samples a second
  u32(static_cast<std::uint32_t>(rate) * 2);  // bytes a second
  u16(2);                                     // bytes a frame
  u16(16);                                    // bits a sample
  tag("data");
  u32(data_bytes);
  for (std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
  return out;
}

}  // namespace art
