// The live panel's own thread: one panel loaded, its cycle run at a steady
// rate, the inputs of other threads applied between cycles, each frame drawn
// and published as tiles.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "panelhost/panel.h"
#include "panelhost/serve/inputs.h"
#include "panelhost/serve/tiles.h"
#include "panelhost/serve/views.h"
#include "panelhost/start_state.h"

namespace panelhost::serve {

// A scenario the panel plays in time, one panel cycle at a time: cycle k at
// scenario time k / rate. Called on the panel thread only.
class ScenarioPlayer {
 public:
  virtual ~ScenarioPlayer() = default;
  virtual double duration() const = 0;
  // Appends to `out` what the scenario does in the cycle at time `to`, the
  // cycle before it having been at `from`; `from` < 0: the first cycle, which
  // does everything up to `to`. Batches are applied in order.
  virtual void advance(double from, double to, std::vector<InputBatch>& out) = 0;
};

// The most pixels the live picture may have (8 Mi: a 4K screen's 3840 x 2160
// fits); the panel keeps a few pictures of this size.
inline constexpr std::int64_t LIVE_MAX_PIXELS = std::int64_t{8} << 20;

struct LoopOptions {
  render::PanelConfig panel;
  double rate = 18;  // cycles a second
  // The largest picture scale a client may ask for; lowered to the largest
  // whose picture fits `max_pixels` (a panel too big at 0.25 is refused).
  double max_scale = 2;
  std::int64_t max_pixels = LIVE_MAX_PIXELS;
  bool act_on_key_events = true;
  // The state set after the load cycle, before anything else: `serve` starts
  // powered and quiet (panelhost/start_state.h).
  StartState start = StartState::Zero;
  int tile = 128;  // cell size of the tile grid, picture pixels
  std::size_t queue = 4096;
  PanelHooks hooks;
  // Played from a freshly loaded panel: a restart, or a seek back, loads the
  // panel again and runs the scenario's cycles up to the time without drawing
  // (a seek forward runs only the cycles in between), so a state reached by
  // seeking is the state reached by playing, as with `panelhost play`.
  std::unique_ptr<ScenarioPlayer> scenario;
  std::string scenario_name;
  bool play = true;  // start the scenario playing
  // Press-and-hold: the first held click this long after the press, then one
  // every `hold_repeat`.
  double hold_delay = 0.4;
  double hold_repeat = 0.1;
  // The most time one cycle spends running a seek's cycles; the rest follows
  // in the next cycles.
  std::chrono::milliseconds seek_slice{25};
  // What redraws every tile (a client's new view or scale, after its first)
  // or loads the panel again (a seek back, a restart) happens at most once in
  // this time; what is asked for meanwhile waits, the latest wish winning.
  std::chrono::milliseconds redraw_interval{250};
  // A line for the log, at most one a second (refused writes, say).
  std::function<void(const std::string&)> log;
  // Whether the loop draws a picture of its own, the whole panel at the scale
  // set_scale() asks for (frame()), besides the clients' views. Off in the
  // server, where every page has its own view.
  bool own_view = true;
  // The most picture pixels all views together may have: a view beyond it is
  // refused (its clients keep the picture they had).
  double view_pixels = 6 * kMaxViewPixels;
  // Watches the files of the loaded modules and `panel_file` (when set): a
  // file that changed and then stayed as it is for `watch_settle` is loaded
  // again, a module by itself (its gauges alone, the rest of the panel as it
  // runs), the panel file as a whole panel, keeping the variables either way.
  // A load that fails keeps what runs and reports its error (Snapshot).
  bool watch = false;
  std::filesystem::path panel_file;
  std::chrono::milliseconds watch_poll{100};
  std::chrono::milliseconds watch_settle{300};
};

struct VariableInfo {
  std::uint32_t token = 0;
  std::string name;  // dictionary name, or "" outside the dictionary
  std::string unit;
  std::string description;
  double min = 0;
  double max = 0;
};

struct EventRecord {
  std::uint64_t seq = 0;
  double time = 0;
  ID32 id = 0;
  std::uint32_t arg = 0;
  std::string name;
};

// A view's figures: how many clients share it and what it costs.
struct ViewState {
  std::string label;
  int width = 0;
  int height = 0;
  std::size_t clients = 0;
  double work_ms = 0;  // drawing and tiles a frame, average of the last frames
  std::uint64_t frames = 0;
  double draw_ms = 0;  // of it, the drawing alone (the rest: the tiles)
  // The same work in the panel thread's CPU time, which the machine's load
  // does not stretch: what the view costs the server.
  double cpu_ms = 0;
};

struct ScenarioState {
  bool loaded = false;
  std::string name;
  double duration = 0;
  double time = 0;
  bool playing = false;
  bool seeking = false;  // a long seek is under way, `time` shows how far
};

// What the panel thread last published for the API and the page.
struct Snapshot {
  std::uint64_t frame = 0;
  // When it was published: a snapshot that grows old tells of a stalled cycle.
  std::chrono::steady_clock::time_point published{};
  double time = 0;          // seconds since start
  double cycle_rate = 0;    // measured cycles a second
  double work_ms = 0;       // cycle, drawing and tiles, average of the last cycles
  double cycle_ms = 0;      // the panel cycle and inputs alone, average of the last cycles
  std::uint64_t late = 0;   // cycles skipped because the thread fell behind
  std::uint64_t early = 0;  // cycles run ahead of their time for an input
  bool night = false;
  double scale = 1;              // the largest scale of a whole-panel view
  std::vector<ViewState> views;  // every view drawn, in the order of their keys
  std::vector<double> values;    // as variables()
  std::vector<std::pair<std::string, std::int32_t>> named;
  std::vector<EventRecord> events;  // the latest, oldest first
  std::uint64_t events_total = 0;
  ScenarioState scenario;
  std::uint64_t inputs_applied = 0;
  std::uint64_t inputs_dropped = 0;
  // Writes from outside (API, feed, page) to a variable no loaded gauge reads,
  // or to a named variable the host does not have: refused, not stored.
  std::uint64_t writes_refused = 0;
  std::uint64_t reloads = 0;  // the panel loaded again for a seek back or restart
  // Loads of changed files (LoopOptions::watch) that took, and what the last
  // one said ("compass.gau reloaded", or its error); `notices` counts them.
  std::uint64_t watch_reloads = 0;
  std::string notice;
  std::uint64_t notices = 0;
  // Why the last load of the panel or a module failed (the panel that ran
  // before goes on); empty once a load succeeds.
  std::string load_error;
  std::uint64_t throttled = 0;  // cycles a new view or a reload waited (redraw_interval)
};

class PanelLoop {
 public:
  // Loads the panel (throws HostError); start() runs the thread.
  explicit PanelLoop(LoopOptions options);
  ~PanelLoop();
  PanelLoop(const PanelLoop&) = delete;
  PanelLoop& operator=(const PanelLoop&) = delete;

  // `frame_ready` is called on the panel thread after each published frame.
  void start(std::function<void()> frame_ready = {});
  // Ends the thread after the cycle under way; idempotent.
  void stop();

  // Any thread. The panel's size and gauges change when a watched panel file
  // or module is loaded again: gauges() is a copy, take one for a whole task.
  int width() const { return width_.load(); }
  int height() const { return height_.load(); }
  double rate() const { return rate_; }
  double max_scale() const { return max_scale_.load(); }
  std::vector<GaugeInfo> gauges() const;
  // Fixed after construction: any thread.
  const std::vector<VariableInfo>& variables() const { return variables_; }

  // Any thread.
  InputQueue& inputs() { return inputs_; }
  InputSink sink();
  std::shared_ptr<const Snapshot> snapshot() const;
  // The loop's own picture (LoopOptions::own_view).
  std::shared_ptr<const TileFrame> frame() const;
  void set_scale(double scale);  // clamped to 0.25 .. max_scale, in steps of 0.25
  // What a client is shown, drawn for it (and every client with the same view)
  // from the next cycle on; replaces the view it had, not more often than
  // LoopOptions::redraw_interval after the first time. A client without a
  // view is shown nothing. forget() ends it.
  void set_view(std::uint32_t client, ViewShape view);
  // The latest picture of a client's view, null before its first.
  std::shared_ptr<const TileFrame> frame(std::uint32_t client) const;
  void set_night(bool night);
  // Press-and-hold by a client: a left click now, then held clicks until
  // released. At panel pixel (x, y), or with `gauge` at that gauge's pixel.
  void press(std::uint32_t client, std::uint32_t seq, int x, int y, std::string gauge = {});
  void release(std::uint32_t client);
  // A client's inputs are acknowledged in frames; forget() drops its state.
  void forget(std::uint32_t client);
  enum class ScenarioAction { Play, Pause, Restart, Seek };
  void scenario(ScenarioAction action, double time = 0);

 private:
  void run();
  void post(std::function<void()> control);
  void wake();  // an input waits: the next cycle may come early
  void apply(InputBatch& batch, double now, bool hooks = true);
  // Drops from an outside batch the writes nothing reads, counting them.
  void refuse_unread(InputBatch& batch);
  void click(ClickInput& c);
  // Loads the panel of options_.panel afresh; the panel that ran is kept when
  // it fails (HostError). `carry`: the new host starts with the old one's
  // variables, and the scenario goes on where it was.
  void load(bool carry = false);
  // Where a load failed: logged, reported, the running panel kept.
  void load_failed(const std::string& what);
  void describe_gauges();  // gauges_ from the panel, views kept in bounds
  struct Watched;
  void watch_list();  // the files to watch, after a load
  void watch_files(std::chrono::steady_clock::time_point now);
  void scenario_cycle(double now, bool quiet);
  // Whether it reached `time` (a long seek stops after a slice of work).
  bool scenario_seek(double now, double time);
  std::uint64_t scenario_target(double time) const;  // the cycles to have run by `time`
  void publish(double now, double work_ms);
  struct View;
  void draw(View& view);
  void reset_views();
  void apply_views(std::chrono::steady_clock::time_point at);
  // Shows `client` the view; whether it replaced one the client had (a view
  // beyond the pixel budget is refused: the client keeps what it had).
  bool change_view(std::uint32_t client, ViewShape view);

  LoopOptions options_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<render::Panel> panel_;
  std::atomic<int> width_ = 0;
  std::atomic<int> height_ = 0;
  double rate_ = 18;
  std::atomic<double> max_scale_ = 2;
  std::vector<GaugeInfo> gauges_;  // panel thread; a copy for others under gauges_mutex_
  mutable std::mutex gauges_mutex_;
  std::vector<GaugeInfo> shared_gauges_;
  std::vector<VariableInfo> variables_;
  InputQueue inputs_;

  std::mutex control_mutex_;
  std::vector<std::function<void()>> controls_;
  std::condition_variable stop_wake_;           // stop, or an input to apply
  bool input_waiting_ = false;                  // under control_mutex_
  static constexpr std::uint32_t kOwnView = 0;  // the loop's own client number
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::function<void()> frame_ready_;

  mutable std::mutex publish_mutex_;
  std::shared_ptr<const Snapshot> snapshot_;
  std::unordered_map<std::uint32_t, std::shared_ptr<const TileFrame>> frames_;  // by client

  // Panel thread only.
  struct Hold {
    int x = 0;
    int y = 0;
    std::string gauge;
    double next = 0;
    std::uint32_t seq = 0;
    bool released = false;
  };
  std::unordered_map<std::uint32_t, Hold> holds_;
  std::unordered_map<std::uint32_t, std::uint32_t> acks_;
  bool acks_changed_ = false;
  bool night_ = false;
  bool redraw_ = true;
  // The views drawn, by key, and which view each client is shown.
  std::map<std::string, std::unique_ptr<View>> views_;
  std::unordered_map<std::uint32_t, std::string> client_views_;
  bool views_changed_ = false;  // a client joined or left a view since the last frame
  // Views asked for and not yet shown (redraw_interval), and when each
  // client's view last changed.
  std::unordered_map<std::uint32_t, ViewShape> pending_views_;
  std::unordered_map<std::uint32_t, std::chrono::steady_clock::time_point> view_changed_;
  std::uint64_t frame_count_ = 0;
  std::deque<EventRecord> events_;
  std::uint64_t events_total_ = 0;
  std::uint64_t applied_ = 0;
  std::uint64_t refused_ = 0;
  std::uint64_t reloads_ = 0;
  std::vector<Watched> watched_;
  std::chrono::steady_clock::time_point watch_polled_{};
  std::uint64_t watch_reloads_ = 0;
  std::string notice_;
  std::uint64_t notices_ = 0;
  std::string load_error_;
  std::uint64_t throttled_ = 0;
  std::chrono::steady_clock::time_point last_reload_{};
  std::chrono::steady_clock::time_point refused_logged_{};
  // The host variables the loaded gauges read: the dictionary's readers, and
  // every token a gauge was seen to read.
  std::unordered_set<std::uint32_t> read_tokens_;
  std::uint64_t late_ = 0;
  std::uint64_t early_ = 0;
  ScenarioState scenario_;
  std::uint64_t scenario_cycles_ = 0;  // scenario cycles run since the panel was loaded
  double seek_to_ = -1;                // a seek asked for (coalesced), -1: none
  double scenario_now_ = 0;            // the time of the last cycle
  bool reload_ = false;                // the seek starts from a freshly loaded panel
  std::deque<double> cycle_times_;
  double work_avg_ = 0;
  double cycle_avg_ = 0;
};

}  // namespace panelhost::serve
