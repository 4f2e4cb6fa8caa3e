#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frame/host_records.h"
#include "panelhost/module.h"

namespace panelhost {

// Capacity of the text buffer the host gives every string element, terminator
// included. Longer texts are cut to 63 characters by the module's bounded write.
inline constexpr std::uint32_t TEXT_CAPACITY = 64;

enum class ElementKind { StaticImage, Needle, String, Slider, Icon, MovingImage, Sprite };
const char* kind_name(ElementKind kind);

// The host's view of one element of a gauge's chain.
struct ElementState {
  ELEMENT_HEADER* header = nullptr;
  ElementKind kind = ElementKind::StaticImage;
  int index = 0;
  // Callback results of the last cycle: needle, string, icon [v]; slider and
  // moving image [x, y]; sprite [x, y, rotation]; static image none.
  std::array<FLOAT64, 3> values{};
  int value_count = 0;
  std::array<char, TEXT_CAPACITY> text{};  // string elements only
};

enum class Click { Left, LeftHeld, Right };

class Gauge;

struct KeyEvent {
  ID32 id;
  std::uint32_t arg;
  const Gauge* sender = nullptr;  // the gauge whose code sent it
  // What the host's action set: token and value, in order.
  std::vector<std::pair<std::uint32_t, FLOAT64>> changed{};
};

struct SoundCall {
  std::string file;
  std::uint32_t flags;
  const Gauge* gauge = nullptr;  // the gauge whose code asked for it
};

class Host;

// One gauge set up from a loaded module. Several gauges may come from one
// module file (two radio panels of the same kind): they share the module's
// records and state, and each keeps its own texts and element values.
class Gauge {
 public:
  Gauge(Host& host, std::unique_ptr<Module> module);
  ~Gauge();
  Gauge(const Gauge&) = delete;
  Gauge& operator=(const Gauge&) = delete;

  // One panel cycle: PRE_UPDATE, element update (sources, then callbacks, in
  // chain order), PRE_DRAW, draw routine.
  void cycle();
  // Routes a click at gauge pixel (x, y) to the first CHILD rectangle whose
  // box holds the point and whose mouse flags accept the click. Returns whether
  // a handler ran.
  bool click(int x, int y, Click kind);

  const Module& module() const { return *module_; }
  GAUGEHDR& header() const { return module_->gauge(); }
  const std::vector<ElementState>& elements() const { return elements_; }
  // The background bitmap's size (the gauge area); 0 x 0 without one.
  int width() const { return width_; }
  int height() const { return height_; }

  // Element-list work the host services run for a chain starting at `first`.
  void update_elements();

 private:
  void call_gauge(std::int32_t service);
  void attach_texts();
  Host& host_;
  std::unique_ptr<Module> module_;
  std::vector<ElementState> elements_;
  int width_ = 0;
  int height_ = 0;
};

// The panel host: services table, variable store, named variables and the
// logs of what the modules asked for. One host is active per process at a
// time (the services are plain functions without a context argument).
class Host {
 public:
  struct Options {
    bool register_display = true;   // the host owns "display" unless told not to
    bool act_on_key_events = true;  // carry out the key events (key_events.h)
  };
  Host();
  explicit Host(Options options);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  static Host* active();
  // Steps aside so that another host can be made and become active (a panel
  // loaded again while the old one is kept until the new one has loaded);
  // resume() makes it the active one again. The gauges of a host that stands
  // by must not run.
  void suspend();
  void resume();

  // Loads a module and sets up its gauge (PRE_INITIALIZE included).
  std::unique_ptr<Gauge> load(const std::filesystem::path& path);

  // Host variables by token. Unknown tokens read 0.
  void set_var(std::uint32_t token, FLOAT64 value);
  FLOAT64 var(std::uint32_t token) const;
  // Every host variable set so far, by token.
  const std::unordered_map<std::uint32_t, FLOAT64>& variables() const;

  // Named 32-bit variables with stable storage.
  void register_named(const std::string& name, std::int32_t value = 0);
  bool has_named(const std::string& name) const;
  void set_named(const std::string& name, std::int32_t value);  // registers if new
  std::int32_t named(const std::string& name) const;
  const std::map<std::string, std::unique_ptr<std::int32_t>>& named_variables() const {
    return named_;
  }

  const std::vector<KeyEvent>& key_events() const { return key_events_; }
  const std::vector<SoundCall>& sounds() const { return sounds_; }
  void clear_logs();

  // How often each element-list service (query, install, initialize, update,
  // generate, plot, kill) was called, and the last argument of install and
  // generate.
  const std::array<std::uint64_t, 7>& element_list_calls() const { return element_list_calls_; }
  std::uintptr_t last_element_list_arg() const { return last_element_list_arg_; }

  const PANELS* services() const { return &services_; }

  // Services, reached through the active host.
  void lookup(MODULE_VAR* var);
  void bind_named(MODULE_VAR* var, const char* name);
  void key_event(ID32 id, std::uint32_t arg);
  void play_sound(const char* file, std::uint32_t flags);
  void element_list(int service, ELEMENT_HEADER* first, std::uintptr_t arg);

  // The gauge whose code is running (set while the host calls into it).
  Gauge* current_gauge = nullptr;

  // Called with the token of every host variable read (module lookups and
  // element sources alike), when set. The command line and the dictionary's
  // test use it to learn which tokens the loaded gauges read.
  std::function<void(std::uint32_t token)> on_read;
  // Called with the name of every named variable a gauge binds, when set.
  std::function<void(const char* name)> on_bind;

 private:
  PANELS services_{};
  std::unordered_map<std::uint32_t, FLOAT64> vars_;
  std::map<std::string, std::unique_ptr<std::int32_t>> named_;
  std::vector<KeyEvent> key_events_;
  std::vector<SoundCall> sounds_;
  std::array<std::uint64_t, 7> element_list_calls_{};
  std::uintptr_t last_element_list_arg_ = 0;
  bool act_on_key_events_ = true;
  std::vector<std::pair<std::uint32_t, FLOAT64>>* changes_ =
      nullptr;  // set_var notes here during an action
};

}  // namespace panelhost
