// The click sound that ships with the gauges: the radio panels and the
// position display play "sound\CLICK.WAV" (relative to the simulator's folder)
// on every click. It is synthesised here, like the bitmaps, so the repository
// holds no binary files.
#pragma once

#include <cstdint>
#include <vector>

namespace art {

constexpr int kClickSampleRate = 22050;
constexpr int kClickMilliseconds = 40;

// The samples of the click: a switch's tick, two damped resonances and a
// short burst of noise, peaking at half of full scale and fading to silence
// well before the end. The same samples on every run.
std::vector<std::int16_t> click_samples();

// A RIFF/WAVE file (PCM, 16-bit, mono) holding `samples` at `rate`.
std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& samples, int rate);

}  // namespace art
