// The click sound that ships beside the modules: a valid PCM WAVE file that
// Windows' PlaySound accepts, audible, never clipped, silent at both ends.
#include "artwork/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<std::size_t>(i));
  return v;
}

TEST(ClickSound, IsAPcmWaveFileOfTheSamples) {
  const std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768};
  const auto wav = art::encode_wav(samples, 22050);
  ASSERT_EQ(wav.size(), 44u + 2 * samples.size());
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(le(wav, 4, 4), wav.size() - 8);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le(wav, 16, 4), 16u);     // format chunk size
  EXPECT_EQ(le(wav, 20, 2), 1u);      // PCM
  EXPECT_EQ(le(wav, 22, 2), 1u);      // mono
  EXPECT_EQ(le(wav, 24, 4), 22050u);  // rate
  EXPECT_EQ(le(wav, 28, 4), 44100u);  // bytes a second
  EXPECT_EQ(le(wav, 32, 2), 2u);      // block align
  EXPECT_EQ(le(wav, 34, 2), 16u);     // bits
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(le(wav, 40, 4), 2 * samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(static_cast<std::int16_t>(le(wav, 44 + 2 * i, 2)), samples[i]) << "sample " << i;
  }
}

TEST(ClickSound, IsAShortTickThatStartsAndEndsInSilence) {
  const auto samples = art::click_samples();
  ASSERT_EQ(samples.size(),
            static_cast<std::size_t>(art::kClickSampleRate * art::kClickMilliseconds / 1000));
  EXPECT_EQ(samples, art::click_samples()) << "the same file on every build";

  int peak = 0;
  std::size_t peak_at = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > peak) {
      peak = std::abs(samples[i]);
      peak_at = i;
    }
  }
  EXPECT_EQ(peak, 16384) << "half of full scale: loud enough, never clipped";
  const std::size_t ms = art::kClickSampleRate / 1000;
  EXPECT_LT(peak_at, 3 * ms) << "the tick is at the start";
  EXPECT_LT(std::abs(samples.front()), 200) << "no step at the start";
  // The last quarter is silence (under -60 dBFS), so no click at the end.
  for (std::size_t i = samples.size() * 3 / 4; i < samples.size(); ++i) {
    ASSERT_LT(std::abs(samples[i]), 33) << "sample " << i;
  }
}

}  // namespace
