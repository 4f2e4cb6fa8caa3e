/*
 * Runs gauge modules inside the process: it hands them a table of plain functions, keeps the
 * variables they read, and records the key events and sounds they send. A Gauge starts its module,
 * wraps the module's element chain in a table of its own, and then drives the module's routines
 * through load, cycle, click and kill. Calls coming back from the module go through one
 * process-wide host pointer, and the host's current_gauge tells which gauge to credit. A host must
 * therefore be active while module code runs, and it must outlive its gauges, whose destructors
 * still call into the module.
 */
#include "panelhost/host.h"

#include <cmath>
#include <numbers>
#include <unordered_set>

#include "panelhost/error.h"
#include "panelhost/key_events.h"

namespace panelhost {

namespace {

// The table's entries get no context argument, so this pointer is how they find their host. While
// it is null their calls do nothing.
Host* g_active = nullptr;

// Sets the gauge whose code runs for the duration of a call into the module.
class CurrentGauge {
 public:
  // The previous gauge is saved rather than assumed null, so scopes can nest: when an inner one
  // ends, calls are credited to the outer gauge again, even if an exception ended it.
  CurrentGauge(Host& host, Gauge* gauge) : host_(host), saved_(host.current_gauge) {
    host.current_gauge = gauge;
  }
  ~CurrentGauge() { host_.current_gauge = saved_; }
  CurrentGauge(const CurrentGauge&) = delete;
  CurrentGauge& operator=(const CurrentGauge&) = delete;

 private:
  Host& host_;
  Gauge* saved_;
};

// The services table's entries: plain functions that reach the active host.
void FSAPI svc_lookup_var(MODULE_VAR* var) {
  if (g_active != nullptr) g_active->lookup(var);
}
void FSAPI svc_initialize_var_by_name(MODULE_VAR* var, const char* name) {
  if (g_active != nullptr) g_active->bind_named(var, name);
}
std::int32_t FSAPI svc_trigger_key_event(ID32 id, std::uint32_t arg) {
  if (g_active != nullptr) g_active->key_event(id, arg);
  return 1;
}
// A plain function pointer cannot carry the service number, so each service gets its own instance
// with the number compiled in. Services without an argument pass 0.
template <int Service>
void FSAPI svc_list(ELEMENT_HEADER* first) {
  if (g_active != nullptr) g_active->element_list(Service, first, 0);
}
template <int Service>
void FSAPI svc_list_arg(ELEMENT_HEADER* first, std::uintptr_t arg) {
  if (g_active != nullptr) g_active->element_list(Service, first, arg);
}

// The values double as indexes into element_list_calls_, so kQuery counts in slot 0 and kKill in
// slot 6. A new service needs a slot there as well.
enum ListService { kQuery, kInstall, kInitialize, kUpdate, kGenerate, kPlot, kKill };

// An unknown type throws, which makes the Gauge constructor fail before it calls the query,
// install or initialize routine. The text in where, the module's path, leads the message.
ElementKind kind_of(std::uint32_t type, const std::string& where) {
  switch (type) {
    case ELEMENT_TYPE_STATIC_IMAGE:
      return ElementKind::StaticImage;
    case ELEMENT_TYPE_NEEDLE:
      return ElementKind::Needle;
    case ELEMENT_TYPE_STRING:
      return ElementKind::String;
    case ELEMENT_TYPE_SLIDER:
      return ElementKind::Slider;
    case ELEMENT_TYPE_ICON:
      return ElementKind::Icon;
    case ELEMENT_TYPE_MOVING_IMAGE:
      return ElementKind::MovingImage;
    case ELEMENT_TYPE_SPRITE:
      return ElementKind::Sprite;
    default:
      throw HostError(where + ": unknown element type " + std::to_string(type));
  }
}

// Direction from the pivot to a calibration point: degrees clockwise from
// straight up (screen y grows downward), in [0, 360).
FLOAT64 direction_degrees(PIXPOINT pivot, PIXPOINT point) {
  const double dx = point.x - pivot.x;
  const double dy = point.y - pivot.y;
  // With dx first and dy negated, atan2 measures clockwise from up instead of counterclockwise
  // from the right. A point 10 right of the pivot gives 90; one 10 to the left gives -90, which
  // the next step turns into 270.
  double deg = std::atan2(dx, -dy) * 180.0 / std::numbers::pi;
  if (deg < 0) deg += 360.0;
  return deg;
}

// Token 0 marks a source with no variable. Skipping it keeps the value the module stored there,
// whereas lookup would overwrite it with 0.
void refresh(Host& host, MODULE_VAR& v) {
  if (v.token != 0) host.lookup(&v);
}

// These two limits bound the walks over data the module supplies: its linked element chain and its
// mouse table, which ends only at a marker entry.
constexpr std::size_t kMaxElements = 4096;
constexpr std::size_t kMaxMouseRects = 4096;

}  // namespace

const char* kind_name(ElementKind kind) {
  switch (kind) {
    case ElementKind::StaticImage:
      return "static_image";
    case ElementKind::Needle:
      return "needle";
    case ElementKind::String:
      return "string";
    case ElementKind::Slider:
      return "slider";
    case ElementKind::Icon:
      return "icon";
    case ElementKind::MovingImage:
      return "moving_image";
    case ElementKind::Sprite:
      return "sprite";
  }
  return "unknown";
}

// Host ---------------------------------------------------------------------------

Host::Host() : Host(Options{}) {}

// The check comes first and g_active is set last, so a constructor that throws never leaves the
// pointer aimed at a host that does not exist.
Host::Host(Options options) {
  if (g_active != nullptr) {
    throw HostError("only one panel host may be active in a process");
  }
  services_.lookup_var = svc_lookup_var;
  services_.initialize_var_by_name = svc_initialize_var_by_name;
  services_.trigger_key_event = svc_trigger_key_event;
  services_.element_list_query = svc_list<kQuery>;
  services_.element_list_install = svc_list_arg<kInstall>;
  services_.element_list_initialize = svc_list<kInitialize>;
  services_.element_list_update = svc_list<kUpdate>;
  services_.element_list_generate = svc_list_arg<kGenerate>;
  services_.element_list_plot = svc_list<kPlot>;
  services_.element_list_kill = svc_list<kKill>;
  act_on_key_events_ = options.act_on_key_events;
  if (options.register_display) {
    register_named("display");
  }
  // Room for the first 1024 entries, not a limit: the logs still grow beyond it.
  key_events_.reserve(1024);
  sounds_.reserve(1024);
  g_active = this;
}

// A suspended host may be destroyed while another one is active, so the pointer is cleared only if
// it is this host's.
Host::~Host() {
  if (g_active == this) g_active = nullptr;
}

Host* Host::active() { return g_active; }

// Frees the active slot so that another host can be created or resumed. Until resume, service
// calls from this host's modules do not reach it.
void Host::suspend() {
  if (g_active == this) g_active = nullptr;
}

void Host::resume() {
  if (g_active != nullptr && g_active != this) {
    throw HostError("only one panel host may be active in a process");
  }
  g_active = this;
}

const std::unordered_map<std::uint32_t, FLOAT64>& Host::variables() const { return vars_; }

std::unique_ptr<Gauge> Host::load(const std::filesystem::path& path) {
  // Modules are shared within a host: a second host (a panel loaded again
  // beside the old one) starts them afresh.
  return std::make_unique<Gauge>(*this, Module::load(path, this));
}

// While a key event's action runs, changes_ points at that event's list, so each write is noted
// there too, even one that repeats the old value. At other times only the variable is stored.
void Host::set_var(std::uint32_t token, FLOAT64 value) {
  vars_[token] = value;
  if (changes_ != nullptr) changes_->emplace_back(token, value);
}

// A variable that was never set reads as 0, and reading it does not create an entry.
FLOAT64 Host::var(std::uint32_t token) const {
  auto it = vars_.find(token);
  return it == vars_.end() ? 0.0 : it->second;
}

// Each value has its own allocation because bind_named hands its address to modules, and that
// address must survive growth of the map. A name that already exists keeps its storage and its
// value; the new value is ignored.
void Host::register_named(const std::string& name, std::int32_t value) {
  auto& slot = named_[name];
  if (!slot) slot = std::make_unique<std::int32_t>(value);
}

bool Host::has_named(const std::string& name) const { return named_.count(name) != 0; }

// Writes through the existing storage, so a module that has bound the name sees the new value
// without binding again.
void Host::set_named(const std::string& name, std::int32_t value) {
  register_named(name);
  *named_[name] = value;
}

std::int32_t Host::named(const std::string& name) const {
  auto it = named_.find(name);
  return it == named_.end() ? 0 : *it->second;
}

void Host::clear_logs() {
  key_events_.clear();
  sounds_.clear();
}

// Each lookup shifts value into previous before reading. If the variable goes from 3 to 5, the
// next lookup leaves previous 3 and value 5, and a further one leaves both at 5. The on_read hook
// runs only for a nonzero token.
void Host::lookup(MODULE_VAR* v) {
  if (v == nullptr) return;
  v->previous = v->value;
  v->value = v->token == 0 ? 0.0 : var(v->token);
  if (on_read && v->token != 0) on_read(v->token);
}

// A null or unregistered name leaves value_ptr null. The on_bind hook still gets an unregistered
// name, so a watcher learns what the module asked for and not just what the host offers.
void Host::bind_named(MODULE_VAR* v, const char* name) {
  if (v == nullptr) return;
  auto it = name == nullptr ? named_.end() : named_.find(name);
  v->value_ptr = it == named_.end() ? nullptr : it->second.get();
  if (on_bind && name != nullptr) on_bind(name);
}

// The event is logged before its action runs, so that set_var can add the resulting changes to
// this very record. changes_ must go back to null afterwards, or later unrelated writes would land
// in the event too. An id without an action is still logged, with no changes.
void Host::key_event(ID32 id, std::uint32_t arg) {
  KeyEvent& event = key_events_.emplace_back(KeyEvent{id, arg, current_gauge, {}});
  if (act_on_key_events_) {
    if (const KeyAction* action = find_key_action(id)) {
      changes_ = &event.changed;
      action->apply(*this);
      changes_ = nullptr;
    }
  }
}

void Host::play_sound(const char* file, std::uint32_t flags) {
  sounds_.push_back({file == nullptr ? std::string() : std::string(file), flags, current_gauge});
}

// Every valid service call is counted, but only an update does work, and only when the list is the
// running gauge's own chain. This is how a module's own update routine gets its elements
// evaluated.
void Host::element_list(int service, ELEMENT_HEADER* first, std::uintptr_t arg) {
  if (service < 0 || service >= static_cast<int>(element_list_calls_.size())) return;
  ++element_list_calls_[service];
  if (service == kInstall || service == kGenerate) last_element_list_arg_ = arg;
  if (service == kUpdate && current_gauge != nullptr && first != nullptr &&
      current_gauge->header().elements_list[0] == first) {
    current_gauge->update_elements();
  }
}

// Gauge --------------------------------------------------------------------------

Gauge::Gauge(Host& host, std::unique_ptr<Module> module) : host_(host), module_(std::move(module)) {
  module_->start(host_.services());
  GAUGEHDR& hdr = header();
  const std::string where = module_->path().string();

  // Walk the chain once to size the element table, so that the text buffers
  // handed to the module never move.
  std::unordered_set<const ELEMENT_HEADER*> seen;
  for (ELEMENT_HEADER* e = hdr.elements_list[0]; e != nullptr; e = e->next) {
    // An element met twice means the chain loops back on itself. The size limit also stops a chain
    // of distinct elements that runs too long.
    if (!seen.insert(e).second || seen.size() > kMaxElements) {
      throw HostError(where + ": the element chain does not end");
    }
  }
  elements_.reserve(seen.size());
  int index = 0;
  for (ELEMENT_HEADER* e = hdr.elements_list[0]; e != nullptr; e = e->next) {
    ElementState& s = elements_.emplace_back();
    s.header = e;
    s.kind = kind_of(e->element_type, where);
    s.index = index++;
    switch (s.kind) {
      case ElementKind::Needle: {
        auto* needle = reinterpret_cast<ELEMENT_NEEDLE*>(e);
        // Fills in the angle of each calibration point, with the element's position as pivot,
        // directly in the module's record.
        for (std::uint32_t i = 0; i < needle->nonlinearity_count; ++i) {
          needle->nonlinearity[i].degrees =
              direction_degrees(e->position, needle->nonlinearity[i].point);
        }
        break;
      }
      default:
        break;
    }
  }
  // The first element's bitmap sets the gauge's size.
  if (const Bitmap* bg =
          module_->bitmap(static_cast<std::uint32_t>(elements_[0].header->resource_id))) {
    width_ = bg->width;
    height_ = bg->height;
  }

  attach_texts();
  CurrentGauge scope(host_, this);
  if (hdr.query_routine != nullptr) hdr.query_routine();
  if (hdr.install_routine != nullptr) hdr.install_routine(module_->handle());
  if (hdr.initialize_routine != nullptr) hdr.initialize_routine();
  call_gauge(PANEL_SERVICE_PRE_INITIALIZE);
}

// Another gauge of the same module may have run last, so the buffers are attached again before the
// kill callback and routine. The callback comes first, the routine second.
Gauge::~Gauge() {
  attach_texts();
  CurrentGauge scope(host_, this);
  call_gauge(PANEL_SERVICE_PRE_KILL);
  if (header().kill_routine != nullptr) header().kill_routine();
  // Detach the text buffers before they go away with this gauge. (Another
  // gauge of the same module attaches its own before it next runs.)
  for (auto& s : elements_) {
    if (s.kind == ElementKind::String) {
      auto* str = reinterpret_cast<ELEMENT_STRING*>(s.header);
      // A record that no longer points at this gauge's buffer is left alone.
      if (str->text == s.text.data()) {
        str->text = nullptr;
        str->text_capacity = 0;
      }
    }
  }
}

// Every gauge of one module file shares that module's records (the library is
// loaded once per process, as the simulator does), so the string records are
// pointed at this gauge's own text buffers whenever its code is about to run.
void Gauge::attach_texts() {
  for (auto& s : elements_) {
    if (s.kind == ElementKind::String) {
      auto* str = reinterpret_cast<ELEMENT_STRING*>(s.header);
      str->text = s.text.data();
      str->text_capacity = TEXT_CAPACITY;
    }
  }
}

void Gauge::call_gauge(std::int32_t service) {
  GAUGEHDR& hdr = header();
  if (hdr.gauge_callback != nullptr) hdr.gauge_callback(&hdr, service, 0);
}

// One simulation step in fixed order: pre-update callback, update, pre-draw callback, draw. The
// text buffers and current gauge are set first because all four can enter module code.
void Gauge::cycle() {
  attach_texts();
  CurrentGauge scope(host_, this);
  GAUGEHDR& hdr = header();
  call_gauge(PANEL_SERVICE_PRE_UPDATE);
  // A module with its own update routine takes over the evaluation: its elements get new values
  // only if it calls the update service with its chain. Otherwise the host evaluates them itself.
  if (hdr.update_routine != nullptr) {
    hdr.update_routine();
  } else {
    update_elements();
  }
  call_gauge(PANEL_SERVICE_PRE_DRAW);
  if (hdr.draw_routine != nullptr) hdr.draw_routine();
}

// For each element the sources are refreshed first, since a callback may read them; then the
// callback's result, or the plain source value if there is none, is stored. value_count tells
// readers how many entries of values belong to the element's kind.
void Gauge::update_elements() {
  for (ElementState& s : elements_) {
    ELEMENT_HEADER* e = s.header;
    switch (s.kind) {
      case ElementKind::StaticImage:
        s.value_count = 0;
        break;
      case ElementKind::Needle: {
        auto* n = reinterpret_cast<ELEMENT_NEEDLE*>(e);
        refresh(host_, n->source);
        s.values[0] = n->callback != nullptr ? n->callback(n) : n->source.value;
        s.value_count = 1;
        break;
      }
      case ElementKind::String: {
        auto* str = reinterpret_cast<ELEMENT_STRING*>(e);
        for (auto& v : str->source) refresh(host_, v);
        s.values[0] = str->callback != nullptr ? str->callback(str) : str->source[0].value;
        s.value_count = 1;
        break;
      }
      case ElementKind::Slider: {
        auto* sl = reinterpret_cast<ELEMENT_SLIDER*>(e);
        // Both axes are refreshed before either callback runs, so the x callback never sees a
        // stale y source.
        refresh(host_, sl->source_x);
        refresh(host_, sl->source_y);
        s.values[0] = sl->callback_x != nullptr ? sl->callback_x(sl) : sl->source_x.value;
        s.values[1] = sl->callback_y != nullptr ? sl->callback_y(sl) : sl->source_y.value;
        s.value_count = 2;
        break;
      }
      case ElementKind::Icon: {
        auto* ic = reinterpret_cast<ELEMENT_ICON*>(e);
        refresh(host_, ic->source);
        s.values[0] = ic->callback != nullptr ? ic->callback(ic) : ic->source.value;
        s.value_count = 1;
        break;
      }
      case ElementKind::MovingImage: {
        auto* mi = reinterpret_cast<ELEMENT_MOVING_IMAGE*>(e);
        refresh(host_, mi->source_x);
        refresh(host_, mi->source_y);
        s.values[0] = mi->callback_x != nullptr ? mi->callback_x(mi) : mi->source_x.value;
        s.values[1] = mi->callback_y != nullptr ? mi->callback_y(mi) : mi->source_y.value;
        s.value_count = 2;
        break;
      }
      case ElementKind::Sprite: {
        auto* sp = reinterpret_cast<ELEMENT_SPRITE*>(e);
        refresh(host_, sp->source_x);
        refresh(host_, sp->source_y);
        refresh(host_, sp->source_rotation);
        s.values[0] = sp->callback_x != nullptr ? sp->callback_x(sp) : sp->source_x.value;
        s.values[1] = sp->callback_y != nullptr ? sp->callback_y(sp) : sp->source_y.value;
        s.values[2] = sp->callback_rotation != nullptr ? sp->callback_rotation(sp)
                                                       : sp->source_rotation.value;
        s.value_count = 3;
        break;
      }
    }
  }
}

// Returns true only if a handler ran. accept is the flag an area must carry, passed is the flag
// its handler receives; they differ only for a held left button, where the area offers
// MOUSE_DOWN_REPEAT and the handler gets MOUSE_LEFT_REPEAT.
bool Gauge::click(int x, int y, Click kind) {
  FLAGS32 accept = MOUSE_LEFTSINGLE;
  FLAGS32 passed = MOUSE_LEFTSINGLE;
  switch (kind) {
    case Click::Left:
      break;
    case Click::LeftHeld:
      accept = MOUSE_DOWN_REPEAT;
      passed = MOUSE_LEFT_REPEAT;
      break;
    case Click::Right:
      accept = MOUSE_RIGHTSINGLE;
      passed = MOUSE_RIGHTSINGLE;
      break;
  }
  MOUSERECT* rects = header().mouse_rects;
  if (rects == nullptr) return false;
  attach_texts();
  CurrentGauge scope(host_, this);
  // The first matching area in table order takes the click, so where areas overlap the earlier one
  // wins.
  for (std::size_t i = 0; i < kMaxMouseRects && rects[i].type != MOUSE_RECT_EOL; ++i) {
    MOUSERECT& r = rects[i];
    if (r.type != MOUSE_RECT_CHILD || r.handler == nullptr || (r.mouse_flags & accept) == 0) {
      continue;
    }
    const PIXBOX& b = r.box;
    // The right and bottom edges are excluded: with x 10 and width 20 the box covers 10 to 29. A
    // click at 15 reaches the handler as 5, relative to the box.
    if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) {
      PIXPOINT relative{x - b.x, y - b.y};
      r.handler(&relative, passed);
      return true;
    }
  }
  return false;
}

}  // namespace panelhost

#if !defined(_WIN32)
// The platform's sound call, as the modules see it off Windows: the host
// records it (and plays nothing).
extern "C" __attribute__((visibility("default"))) int PlaySoundA(const char* sound, void*,
                                                                 std::uint32_t flags) {
  // The caller gets 1 even when no host is active and nothing is recorded.
  if (panelhost::Host* host = panelhost::Host::active()) {
    host->play_sound(sound, flags);
  }
  return 1;
}
#endif
