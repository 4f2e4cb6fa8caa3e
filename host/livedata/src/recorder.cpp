#include "panelhost/livedata/recorder.h"

#include <array>
#include <charconv>
#include <cmath>

#include "panelhost/dictionary.h"
#include "panelhost/error.h"
#include "panelhost/flight.h"
#include "panelhost/output.h"

namespace panelhost::livedata {

namespace {

// Names the flight format takes inside an event: no spaces, '#', ':' or '='.
bool plain_word(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string variable_text(std::uint32_t token) {
  std::string_view name = dictionary::variable_name(token);
  return name.empty() ? std::to_string(token) : std::string(name);
}

std::string key_text(ID32 id) {
  std::string_view name = dictionary::key_event_name(id);
  return name.empty() ? dictionary::hex(id) : std::string(name);
}

}  // namespace

std::string number_text(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::array<char, 32> buf{};
  auto [p, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  (void)ec;  // 32 characters hold any double
  return std::string(buf.data(), p);
}

Recorder::Recorder(const std::filesystem::path& path, double rate)
    : out_(std::make_unique<OutputFile>(path)) {
  out_->keep_partial();
  out_->write("# A live session recorded by panelhost serve at " + number_text(rate) +
              " panel cycles a second.\n# Replay it with: panelhost play FILE --rate " +
              number_text(rate) + "\n");
}

Recorder::~Recorder() = default;

const std::filesystem::path& Recorder::path() const { return out_->path(); }

void Recorder::at(double time) {
  if (finished_) throw HostError("recording " + out_->path().string() + " already finished");
  // Flight event times never go back; a non-finite or earlier time is taken
  // as the latest one.
  if (!(time >= last_time_) || !std::isfinite(time)) time = last_time_;
  last_time_ = time;
  if (time != line_time_) {
    flush_line();
    line_time_ = time;
    line_ = "@" + number_text(time);
  }
}

bool Recorder::room(double time) {
  if (!(time >= last_time_) || !std::isfinite(time)) time = last_time_;
  const double second = std::floor(time);
  if (second != second_) {
    second_ = second;
    in_second_ = 0;
  }
  if (in_second_ >= MAX_FLIGHT_EVENTS_PER_SECOND) {
    ++skipped_;
    return false;
  }
  ++in_second_;
  return true;
}

void Recorder::add(const std::string& event) {
  if (line_.size() + 1 + event.size() > LINE_BYTES) {
    // The same time again on a line of its own.
    flush_line();
    line_ = "@" + number_text(line_time_);
  }
  line_ += ' ';
  line_ += event;
  ++written_;
}

void Recorder::flush_line() {
  if (line_.empty()) return;
  line_ += '\n';
  write(line_);
  line_.clear();
}

void Recorder::variable(double time, std::uint32_t token, FLOAT64 value) {
  if (!room(time)) return;
  at(time);
  add("set:" + variable_text(token) + "=" + number_text(value));
}

void Recorder::named(double time, std::string_view name, std::int32_t value) {
  if (!plain_word(name)) {
    ++skipped_;
    return;
  }
  if (!room(time)) return;
  at(time);
  add("named:" + std::string(name) + "=" + std::to_string(value));
}

void Recorder::click(double time, std::string_view gauge, int x, int y, Click kind) {
  if (!gauge.empty() && !plain_word(gauge)) {
    ++skipped_;
    return;
  }
  if (!room(time)) return;
  at(time);
  std::string text = "click:";
  if (!gauge.empty()) text += std::string(gauge) + ":";
  text += std::to_string(x) + "," + std::to_string(y);
  if (kind == Click::LeftHeld) text += ":held";
  if (kind == Click::Right) text += ":right";
  add(text);
}

void Recorder::key_event(double time, ID32 id, std::uint32_t arg, bool sent_by_gauge) {
  std::string text = "key:" + key_text(id);
  if (arg != 0) text += "=" + std::to_string(arg);
  if (!sent_by_gauge) {
    if (!room(time)) return;
    at(time);
    add(text);
    return;
  }
  // A comment line of its own, after the line of the click that sent it.
  at(time);
  flush_line();
  line_time_ = -1;
  write("# @" + number_text(last_time_) + " " + text + " (sent by a gauge)\n");
  ++written_;
}

void Recorder::write(const std::string& text) {
  if (!error_.empty()) return;
  try {
    // Line by line to the disk: a full disk is known at once, and a process
    // killed loses at most a line.
    out_->write(text);
    out_->flush();
  } catch (const HostError& e) {
    // Recording stops; what was written before is kept under the final name.
    error_ = e.what();
    try {
      out_->salvage();
      error_ += "; what was recorded before it is kept";
    } catch (const HostError& lost) {
      error_ += std::string("; ") + lost.what();
    }
    failed_.store(true);
  }
}

void Recorder::finish() {
  if (finished_) return;
  flush_line();
  finished_ = true;
  if (!error_.empty()) throw HostError(error_);
  out_->commit();
}

}  // namespace panelhost::livedata
