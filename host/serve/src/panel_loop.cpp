#include "panelhost/serve/panel_loop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <set>
#include <unordered_set>
#include <utility>

#include "panelhost/dictionary.h"
#include "panelhost/error.h"
#include "panelhost/serve/pacer.h"

namespace panelhost::serve {

namespace {

constexpr std::size_t kEventLog = 200;
constexpr std::size_t kControls = 1024;

// A panel colour under the night flood light, as the panel's own background.
std::uint32_t flood_lit(std::uint32_t rgb) {
  auto ch = [rgb](int shift, int i) {
    return static_cast<std::uint32_t>(
               std::lround((rgb >> shift & 0xFF) * render::PANEL_FLOOD_LIGHT[i]))
           << shift;
  };
  return ch(16, 0) | ch(8, 1) | ch(0, 2);
}

Host::Options host_options(const LoopOptions& o) {
  Host::Options h;
  h.act_on_key_events = o.act_on_key_events;
  return h;
}

ClickInput page_click(int x, int y, const std::string& gauge, Click kind) {
  ClickInput c;
  if (gauge.empty()) {
    c.x = x;
    c.y = y;
  } else {
    c.gauge = gauge;
    c.gauge_x = x;
    c.gauge_y = y;
  }
  c.kind = kind;
  return c;
}

// The largest scale a panel of this size can be served at; throws HostError
// when even the smallest picture is too large.
double serving_scale(int width, int height, const LoopOptions& o) {
  const double scale =
      render::fit_scale(width, height, std::clamp(o.max_scale, 0.25, 4.0), o.max_pixels);
  if (scale <= 0) {
    throw HostError("the panel of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels is too large to serve: at scale 0.25 its picture is more than " +
                    std::to_string(o.max_pixels) + " pixels");
  }
  return scale;
}

// What tells a changed file: gone or there, its size and its time.
struct FileStamp {
  bool exists = false;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type time{};
  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const std::filesystem::path& file) {
  std::error_code ec;
  FileStamp s;
  s.size = std::filesystem::file_size(file, ec);
  if (ec) return {};
  s.time = std::filesystem::last_write_time(file, ec);
  if (ec) return {};
  s.exists = true;
  return s;
}

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The CPU time this thread has used, in milliseconds.
double thread_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

// A file the loop watches (LoopOptions::watch): a module's, or the panel file.
// Complete before the first member that builds or destroys the list of them.
struct PanelLoop::Watched {
  std::filesystem::path path;
  std::string module;                             // empty: the panel file
  FileStamp loaded;                               // as it was when last loaded (or tried)
  FileStamp seen;                                 // as it was at the last look
  std::chrono::steady_clock::time_point since{};  // when it last changed
};

// One picture drawn for the clients that show it, with its own canvas, caches
// and tiles. Panel thread only.
struct PanelLoop::View {
  ViewShape shape;
  std::unordered_set<std::uint32_t> clients;
  std::unique_ptr<render::Canvas> canvas;
  std::unique_ptr<render::PanelCache> cache;                      // a whole-panel view
  std::vector<std::unique_ptr<render::GaugeRenderer>> renderers;  // else one per item
  std::vector<std::vector<std::uint64_t>> drawn;                  // each item as last drawn
  std::vector<std::uint64_t> signature;  // scratch: an item as it stands now
  bool overlap = false;                  // items share pixels: all are drawn again together
  bool valid = false;                    // the canvas holds the last frame
  bool night = false;
  TileGrid grid;
  std::shared_ptr<const TileFrame> frame;
  double work_ms = 0;
  double draw_ms = 0;
  double cpu_ms = 0;
  std::uint64_t frames = 0;
  explicit View(int tile) : grid(tile) {}
};

PanelLoop::PanelLoop(LoopOptions options) : options_(std::move(options)), inputs_(options_.queue) {
  if (!(options_.rate > 0) || options_.rate > 60) {
    throw HostError("the cycle rate must be above 0 and at most 60 a second");
  }
  rate_ = options_.rate;
  load();
  std::set<std::string, std::less<>> modules;
  for (const auto& g : gauges_) modules.insert(g.entry);
  for (const auto& v : dictionary::variables()) {
    const bool read = std::any_of(v.readers.begin(), v.readers.end(),
                                  [&](std::string_view r) { return modules.count(r) != 0; });
    if (!read) continue;
    variables_.push_back({v.token, std::string(v.name), std::string(v.unit),
                          std::string(v.description), v.min, v.max});
    read_tokens_.insert(v.token);
  }
  // What the gauges were seen to read as they loaded, whatever the dictionary
  // says of them (a gauge of one's own): its name and unit where the
  // dictionary has the token, else its number alone.
  std::set<std::uint32_t> listed;
  for (const auto& v : variables_) listed.insert(v.token);
  for (std::uint32_t token : std::set<std::uint32_t>(read_tokens_.begin(), read_tokens_.end())) {
    if (listed.count(token) != 0) continue;
    if (const auto* v = dictionary::find_variable(token)) {
      variables_.push_back({v->token, std::string(v->name), std::string(v->unit),
                            std::string(v->description), v->min, v->max});
    } else {
      variables_.push_back({token, "", "", "not in the dictionary", 0, 0});
    }
  }
  scenario_.loaded = options_.scenario != nullptr;
  if (scenario_.loaded) {
    scenario_.name = options_.scenario_name;
    scenario_.duration = options_.scenario->duration();
    scenario_.playing = options_.play;
    seek_to_ = 0;  // the first cycle plays the scenario's time 0
  }
  if (options_.own_view) {
    ViewShape own = panel_view(width(), height(), std::min(1.0, max_scale()), max_scale());
    auto view = std::make_unique<View>(options_.tile);
    view->shape = own;
    view->clients.insert(kOwnView);
    client_views_[kOwnView] = own.key();
    views_[own.key()] = std::move(view);
  }
  // Nothing is published before the first cycle: an empty frame.
  snapshot_ = std::make_shared<Snapshot>();
  inputs_.on_push([this] { wake(); });
}

PanelLoop::~PanelLoop() { stop(); }

std::vector<GaugeInfo> PanelLoop::gauges() const {
  std::lock_guard lock(gauges_mutex_);
  return shared_gauges_;
}

void PanelLoop::describe_gauges() {
  std::vector<GaugeInfo> gauges;
  for (std::size_t i = 0; i < panel_->size(); ++i) {
    const auto& e = panel_->entry(i);
    const auto at = panel_->placement(i);
    const Gauge& g = panel_->gauge(i);
    const int gw = g.width() > 0 ? g.width() : e.width.value_or(0);
    const int gh = g.height() > 0 ? g.height() : e.height.value_or(0);
    gauges.push_back({e.module, e.gauge, at.x, at.y, gw * at.scale_x, gh * at.scale_y, at.scale_x,
                      at.scale_y, gw, gh});
  }
  // A view's gauges keep their boxes when their size changed (a rebuilt
  // module); the gauges a panel no longer has leave the views. Pages ask
  // for their views again when told of the reload.
  for (auto& [key, view] : views_) {
    auto& items = view->shape.items;
    std::erase_if(items, [&](const ViewItem& it) { return it.gauge >= gauges.size(); });
    for (auto& it : items) {
      if (it.gauge >= gauges_.size()) continue;
      const GaugeInfo& was = gauges_[it.gauge];
      const GaugeInfo& now = gauges[it.gauge];
      if (now.area_width > 0 && now.area_width != was.area_width) {
        it.scale_x = it.scale_x * was.area_width / now.area_width;
      }
      if (now.area_height > 0 && now.area_height != was.area_height) {
        it.scale_y = it.scale_y * was.area_height / now.area_height;
      }
    }
  }
  gauges_ = gauges;
  std::lock_guard lock(gauges_mutex_);
  shared_gauges_ = std::move(gauges);
}

void PanelLoop::start(std::function<void()> frame_ready) {
  if (thread_.joinable()) return;
  frame_ready_ = std::move(frame_ready);
  thread_ = std::thread([this] { run(); });
}

void PanelLoop::stop() {
  {
    std::lock_guard lock(control_mutex_);
    stop_.store(true);
  }
  stop_wake_.notify_all();
  inputs_.close();
  if (thread_.joinable()) thread_.join();
}

InputSink PanelLoop::sink() {
  return [this](InputBatch batch) { return inputs_.push(std::move(batch)); };
}

std::shared_ptr<const Snapshot> PanelLoop::snapshot() const {
  std::lock_guard lock(publish_mutex_);
  return snapshot_;
}

std::shared_ptr<const TileFrame> PanelLoop::frame() const { return frame(kOwnView); }

std::shared_ptr<const TileFrame> PanelLoop::frame(std::uint32_t client) const {
  std::lock_guard lock(publish_mutex_);
  const auto it = frames_.find(client);
  return it == frames_.end() ? nullptr : it->second;
}

void PanelLoop::set_scale(double scale) {
  if (!std::isfinite(scale) || !options_.own_view) return;
  const double stepped = std::clamp(std::ceil(scale * 4 - 1e-9) / 4, 0.25, max_scale());
  set_view(kOwnView, panel_view(width(), height(), stepped, max_scale()));
}

void PanelLoop::set_view(std::uint32_t client, ViewShape view) {
  post([this, client, view = std::move(view)]() mutable {
    pending_views_.insert_or_assign(client, std::move(view));
  });
}

void PanelLoop::apply_views(std::chrono::steady_clock::time_point at) {
  // A client's new view draws every tile of a picture anew: a client that
  // changes its view again waits out the interval, the latest wish winning.
  // The first view a client asks for (its page's own size) comes at once.
  bool waited = false;
  for (auto it = pending_views_.begin(); it != pending_views_.end();) {
    const auto changed = view_changed_.find(it->first);
    if (changed != view_changed_.end() && at - changed->second < options_.redraw_interval) {
      waited = true;
      ++it;
      continue;
    }
    if (change_view(it->first, std::move(it->second))) view_changed_[it->first] = at;
    it = pending_views_.erase(it);
  }
  if (waited) ++throttled_;
}

bool PanelLoop::change_view(std::uint32_t client, ViewShape view) {
  std::string key = view.key();
  const auto old = client_views_.find(client);
  if (old != client_views_.end() && old->second == key) return false;
  if (!views_.contains(key)) {
    // Within the pixels all views may have, counting the one this client
    // leaves as gone when it is its alone.
    double pixels = view.pixels();
    for (const auto& [k, v] : views_) {
      const bool leaving = old != client_views_.end() && old->second == k && v->clients.size() == 1;
      if (!leaving) pixels += v->shape.pixels();
    }
    if (pixels > options_.view_pixels) return false;
    auto made = std::make_unique<View>(options_.tile);
    // Made from the gauges a page knew: a panel loaded again since may have
    // fewer.
    std::erase_if(view.items, [this](const ViewItem& it) { return it.gauge >= gauges_.size(); });
    made->shape = std::move(view);
    for (std::size_t i = 0; i < made->shape.items.size() && !made->overlap; ++i) {
      for (std::size_t j = 0; j < i && !made->overlap; ++j) {
        auto box = [this](const ViewItem& it) {
          if (it.gauge >= gauges_.size()) return std::array<double, 4>{};
          const GaugeInfo& g = gauges_[it.gauge];
          return std::array{it.x, it.y, it.x + g.area_width * it.scale_x,
                            it.y + g.area_height * it.scale_y};
        };
        const auto a = box(made->shape.items[i]);
        const auto b = box(made->shape.items[j]);
        made->overlap = a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
      }
    }
    views_[key] = std::move(made);
  }
  const bool replaced = old != client_views_.end();
  if (replaced) {
    const auto it = views_.find(old->second);
    if (it != views_.end()) {
      it->second->clients.erase(client);
      if (it->second->clients.empty()) views_.erase(it);
    }
  }
  views_[key]->clients.insert(client);
  client_views_[client] = std::move(key);
  // A client may join a view whose picture is unchanged: it is told anyway.
  views_changed_ = true;
  return replaced;
}

void PanelLoop::post(std::function<void()> control) {
  {
    std::lock_guard lock(control_mutex_);
    if (controls_.size() >= kControls) return;
    controls_.push_back(std::move(control));
  }
  wake();
}

void PanelLoop::set_night(bool night) {
  post([this, night] {
    if (night_ != night) redraw_ = true;
    night_ = night;
  });
}

void PanelLoop::press(std::uint32_t client, std::uint32_t seq, int x, int y, std::string gauge) {
  post([this, client, seq, x, y, gauge = std::move(gauge)] {
    holds_[client] = Hold{x, y, gauge, -1, seq};
  });
}

void PanelLoop::release(std::uint32_t client) {
  post([this, client] {
    // A press not yet applied still gets its click (a quick click is a press
    // and a release between two cycles).
    auto it = holds_.find(client);
    if (it == holds_.end()) return;
    if (it->second.next < 0) {
      it->second.released = true;
    } else {
      holds_.erase(it);
    }
  });
}

void PanelLoop::forget(std::uint32_t client) {
  post([this, client] {
    holds_.erase(client);
    acks_.erase(client);
    pending_views_.erase(client);
    view_changed_.erase(client);
    if (const auto it = client_views_.find(client); it != client_views_.end()) {
      if (const auto v = views_.find(it->second); v != views_.end()) {
        v->second->clients.erase(client);
        if (v->second->clients.empty()) views_.erase(v);
      }
      client_views_.erase(it);
      views_changed_ = true;
    }
  });
}

void PanelLoop::scenario(ScenarioAction action, double time) {
  post([this, action, time] {
    if (!scenario_.loaded) return;
    switch (action) {
      case ScenarioAction::Play:
        if (scenario_cycles_ > 0 && scenario_.time >= scenario_.duration) {
          seek_to_ = 0;
          reload_ = true;
        }
        scenario_.playing = true;
        break;
      case ScenarioAction::Pause:
        scenario_.playing = false;
        break;
      case ScenarioAction::Restart:
        seek_to_ = 0;
        reload_ = true;
        scenario_.playing = true;
        break;
      case ScenarioAction::Seek:
        // Seeks asked for within one cycle come to one: the last.
        if (std::isfinite(time)) seek_to_ = std::clamp(time, 0.0, scenario_.duration);
        break;
    }
  });
}

void PanelLoop::load(bool carry) {
  // One host is active at a time: the old one stands by while the new panel
  // loads, and comes back if that fails.
  const double scale = serving_scale(
      options_.panel.windows.empty() ? 0 : options_.panel.windows[0].width,
      options_.panel.windows.empty() ? 0 : options_.panel.windows[0].height, options_);
  std::unique_ptr<Host> old_host = std::move(host_);
  std::unique_ptr<render::Panel> old_panel = std::move(panel_);
  if (old_host) old_host->suspend();
  try {
    auto host = std::make_unique<Host>(host_options(options_));
    // Every token a gauge reads, from its set-up on (the set stays as small as
    // the gauges' tables).
    host->on_read = [this](std::uint32_t token) { read_tokens_.insert(token); };
    if (carry && old_host) {
      for (const auto& [token, value] : old_host->variables()) host->set_var(token, value);
      for (const auto& [name, value] : old_host->named_variables()) host->set_named(name, *value);
    }
    auto panel = std::make_unique<render::Panel>(*host, options_.panel);
    if (old_host) {
      // The old gauges shut down with their own host active; the views'
      // renderers hold their modules and go first.
      reset_views();
      host->suspend();
      old_host->resume();
      old_panel.reset();
      old_host.reset();
      host->resume();
    }
    host_ = std::move(host);
    panel_ = std::move(panel);
  } catch (const HostError&) {
    if (old_host) {
      old_host->resume();
      host_ = std::move(old_host);
      panel_ = std::move(old_panel);
    }
    throw;
  }
  width_ = panel_->width();
  height_ = panel_->height();
  max_scale_ = scale;
  // Whole-panel pictures follow the panel's size (a panel file loaded again).
  for (auto& [key, view] : views_) {
    if (!view->shape.panel) continue;
    ViewShape now =
        panel_view(panel_->width(), panel_->height(), std::min(view->shape.scale, scale), scale);
    if (now.width == view->shape.width && now.height == view->shape.height) continue;
    view->shape = std::move(now);
    view->canvas.reset();
  }
  describe_gauges();
  redraw_ = true;
  reset_views();
  if (options_.watch) watch_list();
  if (carry) return;
  scenario_cycles_ = 0;
  if (options_.scenario || options_.start != StartState::Zero) {
    // The simulator cycles a panel once on loading it, before a flight's
    // first cycle: the gauges' first-draw resets are over by time 0.
    panel_->cycle();
    apply_start_state(options_.start, *host_, [this](std::string_view module, int x, int y) {
      panel_->click_each(module, x, y, Click::Left);
    });
    host_->clear_logs();
  }
}

void PanelLoop::load_failed(const std::string& what) {
  load_error_ = what;
  notice_ = what;
  ++notices_;
  // One line each: a reload is asked for by a person or a rebuild, not a loop.
  if (options_.log) options_.log("the panel that runs goes on: " + what);
}

void PanelLoop::watch_list() {
  std::vector<Watched> list;
  auto add = [&](const std::filesystem::path& path, const std::string& module) {
    for (const auto& w : list) {
      if (w.path == path) return;
    }
    Watched w{path, module, stamp_of(path), {}, {}};
    w.seen = w.loaded;
    // A file that was seen to change before the load keeps its place in line.
    for (const auto& old : watched_) {
      if (old.path == path) w.loaded = old.loaded == w.seen ? w.seen : old.loaded;
    }
    list.push_back(std::move(w));
  };
  if (!options_.panel_file.empty()) add(options_.panel_file, {});
  for (std::size_t i = 0; i < panel_->size(); ++i) {
    add(panel_->gauge(i).module().path(), panel_->entry(i).module);
  }
  watched_ = std::move(list);
}

void PanelLoop::watch_files(std::chrono::steady_clock::time_point now) {
  if (now - watch_polled_ < options_.watch_poll) return;
  watch_polled_ = now;
  for (std::size_t i = 0; i < watched_.size(); ++i) {
    Watched& w = watched_[i];
    const FileStamp stamp = stamp_of(w.path);
    if (!(stamp == w.seen)) {
      w.seen = stamp;
      w.since = now;
      continue;
    }
    // Loaded once the writing is over: unchanged for the settling time.
    if (stamp == w.loaded || now - w.since < options_.watch_settle) continue;
    w.loaded = stamp;
    const std::string name = w.path.filename().string();
    try {
      if (w.module.empty()) {
        render::PanelConfig config = render::read_panel(w.path);
        std::swap(config, options_.panel);
        try {
          load(true);
        } catch (const HostError&) {
          std::swap(config, options_.panel);
          throw;
        }
      } else {
        // The views' renderers hold the module's old records.
        reset_views();
        panel_->reload_module(w.module);
        describe_gauges();
        redraw_ = true;
      }
    } catch (const HostError& e) {
      load_failed(e.what());
      return;
    }
    ++watch_reloads_;
    load_error_.clear();
    notice_ = name + " reloaded";
    ++notices_;
    if (options_.log) options_.log(notice_);
    // A panel file loaded again has made a new list.
    return;
  }
}

void PanelLoop::scenario_cycle(double now, bool quiet) {
  const double from =
      scenario_cycles_ == 0 ? -1.0 : static_cast<double>(scenario_cycles_ - 1) / rate_;
  const double to = static_cast<double>(scenario_cycles_) / rate_;
  std::vector<InputBatch> batches;
  options_.scenario->advance(from, to, batches);
  ++scenario_cycles_;
  scenario_.time = std::min(to, scenario_.duration);
  for (auto& b : batches) {
    b.source = InputSource::Scenario;
    if (!b.empty()) apply(b, now, !quiet);
  }
}

std::uint64_t PanelLoop::scenario_target(double time) const {
  // The scenario cycles to have run: those at or before `time`. Times are
  // bounded by the flight's (MAX_FLIGHT_TIME), so the count fits.
  time = std::clamp(time, 0.0, scenario_.duration);
  auto target = static_cast<std::uint64_t>(std::floor(time * rate_));
  while (static_cast<double>(target + 1) / rate_ <= time) ++target;
  while (target > 0 && static_cast<double>(target) / rate_ > time) --target;
  return target + 1;
}

bool PanelLoop::scenario_seek(double now, double time) {
  const std::uint64_t target = scenario_target(time);
  if (target < scenario_cycles_ || reload_) {
    reload_ = false;
    try {
      load();
    } catch (const HostError& e) {
      // The panel that runs goes on from where it is.
      load_failed(e.what());
      return true;
    }
    ++reloads_;
    load_error_.clear();
  }
  // The cycles before the last one run without drawing and unseen (neither
  // recorded nor logged); the last is the cycle under way. A long seek runs
  // a slice a cycle, so the panel keeps publishing (and can be stopped).
  const auto deadline = std::chrono::steady_clock::now() + options_.seek_slice;
  std::uint32_t run = 0;
  while (scenario_cycles_ + 1 < target) {
    if (stop_.load()) return false;
    if (++run % 16 == 0 && std::chrono::steady_clock::now() >= deadline) return false;
    scenario_cycle(now, true);
    panel_->cycle();
    host_->clear_logs();
  }
  if (scenario_cycles_ < target) scenario_cycle(now, false);
  return true;
}

void PanelLoop::click(ClickInput& c) {
  if (!c.gauge.empty()) {
    // A click by gauge: at that gauge's pixel.
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
      if (gauges_[i].entry != c.gauge) continue;
      const auto at = panel_->placement(i);
      c.x = static_cast<int>(std::floor(at.x + (c.gauge_x + 0.5) * at.scale_x));
      c.y = static_cast<int>(std::floor(at.y + (c.gauge_y + 0.5) * at.scale_y));
      c.handled = panel_->gauge(i).click(c.gauge_x, c.gauge_y, c.kind);
      return;
    }
    c.handled = false;
    return;
  }
  for (std::size_t i = gauges_.size(); i-- > 0;) {
    const auto at = panel_->placement(i);
    const GaugeInfo& g = gauges_[i];
    const double gx = std::floor((c.x + 0.5 - at.x) / at.scale_x);
    const double gy = std::floor((c.y + 0.5 - at.y) / at.scale_y);
    if (c.x + 0.5 >= g.x && c.y + 0.5 >= g.y && c.x + 0.5 < g.x + g.width &&
        c.y + 0.5 < g.y + g.height) {
      c.gauge = g.entry;
      c.gauge_x = static_cast<int>(gx);
      c.gauge_y = static_cast<int>(gy);
      c.handled = panel_->gauge(i).click(c.gauge_x, c.gauge_y, c.kind);
      return;
    }
  }
}

void PanelLoop::refuse_unread(InputBatch& batch) {
  const std::size_t before = batch.variables.size() + batch.named.size();
  std::erase_if(batch.variables,
                [this](const VariableWrite& v) { return read_tokens_.count(v.token) == 0; });
  std::erase_if(batch.named, [this](const NamedWrite& n) { return !host_->has_named(n.name); });
  const std::size_t refused = before - batch.variables.size() - batch.named.size();
  if (refused == 0) return;
  refused_ += refused;
  const auto now = std::chrono::steady_clock::now();
  if (options_.log && now - refused_logged_ >= std::chrono::seconds(1)) {
    refused_logged_ = now;
    options_.log("refused writes to variables no gauge reads: " + std::to_string(refused_) +
                 " so far (see writes_refused in /api/state)");
  }
}

void PanelLoop::apply(InputBatch& batch, double now, bool hooks) {
  // A scenario's writes are its file's; what comes from outside is kept only
  // where a gauge reads it, so unknown names and tokens cannot pile up.
  if (batch.source != InputSource::Scenario) refuse_unread(batch);
  for (const auto& v : batch.variables) host_->set_var(v.token, v.value);
  for (const auto& n : batch.named) host_->set_named(n.name, n.value);
  for (auto& c : batch.clicks) click(c);
  for (const auto& k : batch.keys) host_->key_event(k.id, k.arg);
  if (batch.client != 0 && batch.seq != 0) {
    acks_[batch.client] = batch.seq;
    acks_changed_ = true;
  }
  ++applied_;
  if (hooks && options_.hooks.applied) options_.hooks.applied(now, batch);
}

void PanelLoop::wake() {
  // Once a cycle is enough: the panel thread takes everything waiting.
  bool first = false;
  {
    std::lock_guard lock(control_mutex_);
    first = !std::exchange(input_waiting_, true);
  }
  if (first) stop_wake_.notify_all();
}

void PanelLoop::run() {
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  CyclePacer pacer(
      start, std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1 / rate_)));
  std::vector<InputBatch> batches;
  std::vector<std::function<void()>> controls;
  while (!stop_.load()) {
    {
      // Until the cycle is due, or sooner for an input (see CyclePacer).
      std::unique_lock lock(control_mutex_);
      for (;;) {
        if (stop_.load()) return;
        if (pacer.ready(clock::now(), input_waiting_)) break;
        stop_wake_.wait_until(lock, input_waiting_ ? pacer.earliest() : pacer.due());
      }
      input_waiting_ = false;
      controls.swap(controls_);
    }
    const auto begun = clock::now();
    pacer.begin(begun);
    const double now = pacer.slot_time();
    for (auto& c : controls) c();
    controls.clear();
    if (options_.watch) watch_files(begun);
    if (!pending_views_.empty()) apply_views(begun);
    // The scenario first, then what the others asked for, so a live edit wins.
    if (scenario_.loaded) {
      if (seek_to_ >= 0) {
        // A seek back loads the panel again: not more often than the
        // interval, however often clients ask (the last one asked for wins).
        const auto at = clock::now();
        const bool back = reload_ || scenario_target(seek_to_) < scenario_cycles_;
        if (back && at - last_reload_ < options_.redraw_interval) {
          ++throttled_;
        } else {
          if (back) last_reload_ = at;
          // Until it arrives, a long seek goes on in the next cycles.
          if (scenario_seek(now, seek_to_)) seek_to_ = -1;
        }
        scenario_.seeking = seek_to_ >= 0;
      } else if (scenario_.playing) {
        // In real time: the scenario cycles of the slots since the last cycle,
        // those of slots a late cycle skipped run without drawing.
        scenario_seek(now, scenario_.time + (now - scenario_now_) + 1e-9);
      }
      scenario_now_ = now;
      if (scenario_.time >= scenario_.duration) scenario_.playing = false;
    }
    inputs_.take(batches);
    for (auto& b : batches) apply(b, now);
    batches.clear();
    for (auto it = holds_.begin(); it != holds_.end();) {
      auto& [client, hold] = *it;
      InputBatch b;
      b.source = InputSource::Page;
      if (hold.next < 0) {
        b.clicks.push_back(page_click(hold.x, hold.y, hold.gauge, Click::Left));
        b.client = client;
        b.seq = hold.seq;
        hold.next = now + options_.hold_delay;
      } else if (hold.next <= now + 1e-9) {
        b.clicks.push_back(page_click(hold.x, hold.y, hold.gauge, Click::LeftHeld));
        hold.next = std::max(hold.next + options_.hold_repeat, now + 0.5 / rate_);
      } else {
        ++it;
        continue;
      }
      apply(b, now);
      it = hold.released ? holds_.erase(it) : std::next(it);
    }
    panel_->cycle();
    const auto& sent = host_->key_events();
    if (!sent.empty()) {
      for (const auto& e : sent) {
        events_.push_back(
            {++events_total_, now, e.id, e.arg, std::string(dictionary::key_event_name(e.id))});
        if (events_.size() > kEventLog) events_.pop_front();
      }
      // The hook gets what the gauges sent; a batch's own key events (a
      // scenario's) went to the `applied` hook with their batch.
      if (options_.hooks.key_events) {
        std::vector<KeyEvent> by_gauges;
        for (const auto& e : sent) {
          if (e.sender != nullptr) by_gauges.push_back(e);
        }
        if (!by_gauges.empty()) options_.hooks.key_events(now, by_gauges);
      }
    }
    host_->clear_logs();
    early_ = pacer.early();
    const double cycled = seconds(clock::now() - begun) * 1000;
    cycle_avg_ = cycle_avg_ == 0 ? cycled : cycle_avg_ * 0.9 + cycled * 0.1;
    publish(now, 0);
    const auto ended = clock::now();
    const double work = seconds(ended - begun) * 1000;
    work_avg_ = work_avg_ == 0 ? work : work_avg_ * 0.9 + work * 0.1;
    cycle_times_.push_back(seconds(begun - start));
    while (cycle_times_.size() > 1 && cycle_times_.back() - cycle_times_.front() > 2) {
      cycle_times_.pop_front();
    }
    pacer.end(ended);
    late_ = pacer.skipped();
  }
}

void PanelLoop::reset_views() {
  // The renderers hold the modules of the panel they drew: a panel loaded
  // afresh is drawn with new ones.
  for (auto& [key, view] : views_) {
    view->renderers.clear();
    view->cache.reset();
    view->valid = false;
  }
}

void PanelLoop::draw(View& view) {
  const ViewShape& shape = view.shape;
  if (!view.canvas) view.canvas = std::make_unique<render::Canvas>(shape.width, shape.height);
  render::DrawOptions options;
  options.night = night_;
  if (shape.panel) {
    if (!view.cache) view.cache = std::make_unique<render::PanelCache>();
    panel_->render(*view.canvas, options, shape.scale, *view.cache);
    return;
  }
  if (view.renderers.empty()) {
    for (const auto& item : shape.items) {
      const Module& module = panel_->gauge(item.gauge).module();
      view.renderers.push_back(std::make_unique<render::GaugeRenderer>(
          [&module](std::uint32_t id) { return module.bitmap(id); }));
    }
    view.drawn.assign(shape.items.size(), {});
    view.valid = false;
  }
  // The gauges alone on the panel's own colour; only those whose elements
  // changed since the last frame are drawn again.
  const std::uint32_t ground = night_ ? flood_lit(panel_->background()) : panel_->background();
  const bool all = !view.valid || view.night != night_ || view.overlap;
  if (all) view.canvas->fill(ground);
  std::vector<std::uint64_t>& now = view.signature;  // kept: no allocation a frame
  for (std::size_t i = 0; i < shape.items.size(); ++i) {
    const ViewItem& item = shape.items[i];
    const Gauge& gauge = panel_->gauge(item.gauge);
    const GaugeInfo& g = gauges_[item.gauge];
    render::draw_signature(gauge, now);
    if (!all && now == view.drawn[i]) continue;
    if (!all) {
      const int x0 = static_cast<int>(std::floor(item.x));
      const int y0 = static_cast<int>(std::floor(item.y));
      const int x1 = static_cast<int>(std::ceil(item.x + g.area_width * item.scale_x));
      const int y1 = static_cast<int>(std::ceil(item.y + g.area_height * item.scale_y));
      view.canvas->fill_rect(x0, y0, x1 - x0, y1 - y0, ground);
    }
    view.renderers[i]->draw(*view.canvas, gauge.elements(), g.area_width, g.area_height,
                            render::Placement{item.x, item.y, item.scale_x, item.scale_y}, options);
    view.drawn[i] = now;
  }
  view.valid = true;
  view.night = night_;
}

void PanelLoop::publish(double now, double) {
  ++frame_count_;
  bool any_fresh = false;
  double largest_panel_scale = 0;
  std::vector<ViewState> view_states;
  for (auto& [key, view] : views_) {
    const auto begun = std::chrono::steady_clock::now();
    const double cpu_begun = thread_cpu_ms();
    draw(*view);
    const double drew = seconds(std::chrono::steady_clock::now() - begun) * 1000;
    view->draw_ms = view->frames == 0 ? drew : view->draw_ms * 0.9 + drew * 0.1;
    std::size_t changed = 0;
    auto frame = view->grid.update(*view->canvas, view->shape.panel ? view->shape.scale : 1,
                                   frame_count_, &changed);
    frame->acks = acks_;
    const bool fresh = changed != 0 || acks_changed_ || redraw_ || !view->frame;
    if (fresh) view->frame = std::move(frame);
    any_fresh = any_fresh || fresh;
    const double work = seconds(std::chrono::steady_clock::now() - begun) * 1000;
    view->work_ms = view->frames == 0 ? work : view->work_ms * 0.9 + work * 0.1;
    const double cpu = thread_cpu_ms() - cpu_begun;
    view->cpu_ms = view->frames == 0 ? cpu : view->cpu_ms * 0.9 + cpu * 0.1;
    ++view->frames;
    if (view->shape.panel) largest_panel_scale = std::max(largest_panel_scale, view->shape.scale);
    view_states.push_back({view->shape.label, view->shape.width, view->shape.height,
                           view->clients.size() - (view->clients.contains(kOwnView) ? 1 : 0),
                           view->work_ms, view->frames, view->draw_ms, view->cpu_ms});
  }
  // The clients' pictures changed hands (one joined or left a view): the
  // server hands them out though no view drew anything new.
  any_fresh = any_fresh || std::exchange(views_changed_, false);
  acks_changed_ = false;
  redraw_ = false;
  const double scale = largest_panel_scale > 0 ? largest_panel_scale : 1;

  auto snap = std::make_shared<Snapshot>();
  snap->frame = frame_count_;
  snap->published = std::chrono::steady_clock::now();
  snap->time = now;
  if (cycle_times_.size() > 1) {
    snap->cycle_rate =
        (cycle_times_.size() - 1) / std::max(1e-9, cycle_times_.back() - cycle_times_.front());
  }
  snap->work_ms = work_avg_;
  snap->late = late_;
  snap->early = early_;
  snap->night = night_;
  snap->scale = scale;
  snap->views = std::move(view_states);
  snap->cycle_ms = cycle_avg_;
  snap->values.reserve(variables_.size());
  for (const auto& v : variables_) snap->values.push_back(host_->var(v.token));
  for (const auto& [name, value] : host_->named_variables()) snap->named.emplace_back(name, *value);
  snap->events.assign(events_.begin(), events_.end());
  snap->events_total = events_total_;
  snap->scenario = scenario_;
  snap->inputs_applied = applied_;
  snap->inputs_dropped = inputs_.dropped();
  snap->writes_refused = refused_;
  snap->reloads = reloads_;
  snap->watch_reloads = watch_reloads_;
  snap->notice = notice_;
  snap->notices = notices_;
  snap->load_error = load_error_;
  snap->throttled = throttled_;
  {
    std::lock_guard lock(publish_mutex_);
    snapshot_ = std::move(snap);
    frames_.clear();
    for (const auto& [client, key] : client_views_) {
      if (const auto it = views_.find(key); it != views_.end() && it->second->frame) {
        frames_[client] = it->second->frame;
      }
    }
  }
  if (any_fresh && frame_ready_) frame_ready_();
}

}  // namespace panelhost::serve
