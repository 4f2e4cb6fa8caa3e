// The recording of a live session as a flight file (docs/scenarios.md):
// every input the panel took, at the time of the panel cycle that first saw
// it, as `@TIME` event lines:
//
//   @12.5 set:altitude=10020 set:indicated_airspeed=251.5
//   @12.555555555555555 click:radio_1:155,5
//   # @12.555555555555555 key:com1_preset_mhz_inc (sent by a gauge)
//   @13 named:display=1
//
// Variables are written as one-off settings, not keyframes, so nothing is
// interpolated on replay: `panelhost play` at the rate of the session gives
// the same states, cycle for cycle. Key events a gauge sent are written as
// comments, since replaying the click sends them again; key events from
// elsewhere (a datagram, a script) are events of their own.
//
// The file is written to a temporary name and renamed when finish() succeeds,
// so an unfinished recording never leaves a partial file behind; when a
// write fails (a full disk), what was written before is kept.
//
// Whatever is recorded plays back: a line holds at most LINE_BYTES (the
// events of one time go on further lines of the same time), and events
// beyond MAX_FLIGHT_EVENTS_PER_SECOND within one second are left out and
// counted in skipped(), as a flight may hold no more.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "frame/host_records.h"
#include "panelhost/host.h"

namespace panelhost {
class OutputFile;
}

namespace panelhost::livedata {

class Recorder {
 public:
  // Opens the temporary file next to `path`; `rate` (panel cycles a second)
  // goes into the file's opening comment. Throws HostError.
  Recorder(const std::filesystem::path& path, double rate);
  // Without finish(), the temporary file is removed.
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Times are seconds since the session started, never decreasing (an earlier
  // time is written as the latest one seen).
  void variable(double time, std::uint32_t token, FLOAT64 value);
  void named(double time, std::string_view name, std::int32_t value);
  // At gauge pixel (x, y) of the panel's gauge of module `gauge`, or at panel
  // pixel (x, y) when `gauge` is empty.
  void click(double time, std::string_view gauge, int x, int y, Click kind);
  void key_event(double time, ID32 id, std::uint32_t arg, bool sent_by_gauge);

  // Where a line is broken: well below MAX_FLIGHT_LINE_BYTES, with room for
  // any one event.
  static constexpr std::size_t LINE_BYTES = 16u << 10;

  // Entries that could not be written as flight events (a named variable or
  // gauge whose name is not a plain word, events beyond the most one second
  // may hold) and were left out.
  std::uint64_t skipped() const { return skipped_; }
  std::uint64_t written() const { return written_; }
  const std::filesystem::path& path() const;

  // The first write error, "" while there is none. Recording stops at it (the
  // session does not), what was written before is kept under the final name
  // (up to its last whole line), and finish() reports it.
  const std::string& error() const { return error_; }
  // Whether writing failed (any thread).
  bool failed() const { return failed_.load(); }

  // Writes what is pending, flushes and closes (checked), then gives the file
  // its final name. Throws HostError; nothing is written after it.
  void finish();

 private:
  void at(double time);
  // Whether one more event fits in the second of `time` (else it is counted
  // as skipped).
  bool room(double time);
  void add(const std::string& event);
  void flush_line();
  void write(const std::string& text);

  std::unique_ptr<OutputFile> out_;
  std::string line_;  // the pending "@TIME ..." line
  double line_time_ = -1;
  double last_time_ = 0;
  double second_ = -1;  // the second whose events are counted
  std::uint32_t in_second_ = 0;
  std::uint64_t skipped_ = 0;
  std::uint64_t written_ = 0;
  bool finished_ = false;
  std::atomic<bool> failed_{false};
  std::string error_;
};

// The text of a number as the flight format reads it back to the same double
// ("nan", "inf", "-inf" for the others).
std::string number_text(double value);

}  // namespace panelhost::livedata
