/*
 * Loads gauge modules, runs their start-up and shut-down hooks, and finds module files by name. A
 * load checks the file's bytes before the system loader sees them, then checks the exported tables
 * before handing out a Module. Start must follow load, because it puts the service table into the
 * module's imports and counts the users of the library handle; the destructor gives that count
 * back and closes the library. Name lookups share one ordered list of folders, with the
 * environment's folder ahead of the one beside the program.
 */
#include "panelhost/module.h"

#include <algorithm>
#include <cstdlib>

#include "panelhost/error.h"
#include "panelhost/files.h"
#include "panelhost/module_image.h"
#include "panelhost/quote.h"
#include "platform.h"

namespace panelhost {

namespace fs = std::filesystem;

std::unique_ptr<Module> Module::load(const fs::path& path, const void* scope) {
  std::error_code ec;
  // With the error_code overload, a path that cannot be examined also counts as not found instead
  // of throwing a filesystem error.
  if (!fs::is_regular_file(path, ec)) {
    throw HostError("module file not found: " + path.string());
  }
  // The system loader trusts the file's headers: check them first.
  const std::string bytes = read_input_file(path, "module file", MAX_MODULE_FILE_BYTES);
  const std::string damage = check_module_image(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, NATIVE_IMAGE_FORMAT);
  if (!damage.empty()) {
    throw HostError("cannot load " + path.string() + ": not a loadable module (" + damage + ")");
  }
  std::string error;
  // Loaded from a private copy of exactly these bytes: the file may be
  // rebuilt while the module runs.
  void* handle = platform::open_library(path, bytes, scope, error);
  if (handle == nullptr) {
    throw HostError("cannot load " + path.string() + ": not a loadable module (" + error + ")");
  }
  // The Module takes over the handle before the remaining checks, so a throw below closes the
  // library through the destructor.
  std::unique_ptr<Module> m(new Module());
  m->path_ = path;
  m->handle_ = handle;
  // These tables live inside the library, so the pointers are good only until the handle is
  // closed.
  m->linkage_ = static_cast<GAUGESLINKAGE*>(platform::find_symbol(handle, "Linkage"));
  m->imports_ = static_cast<IMPORTTABLE*>(platform::find_symbol(handle, "ImportTable"));
  if (m->linkage_ == nullptr || m->imports_ == nullptr) {
    throw HostError(path.string() + " is not a gauge module: it does not export " +
                    (m->linkage_ == nullptr ? "Linkage" : "ImportTable"));
  }
  if (m->linkage_->module_id != GAUGE_MODULE_ID) {
    throw HostError(path.string() + " is not a gauge module: module id " +
                    std::to_string(m->linkage_->module_id) + ", expected 19 (0x13)");
  }
  if (m->imports_->panels.id != IMPORT_ID_PANELS) {
    throw HostError(path.string() + " is not a gauge module: its import table does not ask for " +
                    "the panel services (id 0x0F)");
  }
  // Only the first gauge header and the first entry of its element list are examined here.
  GAUGEHDR* gauge = m->linkage_->gauge_headers[0];
  if (gauge == nullptr) {
    throw HostError(path.string() + " holds no gauge");
  }
  if (gauge->elements_list == nullptr || gauge->elements_list[0] == nullptr) {
    throw HostError(path.string() + ": gauge has no element chain");
  }
  m->name_ = platform::module_name(handle);
  return m;
}

namespace {

// How many started Modules share each library: the system loads a file once
// per process, so its start-up and shut-down hooks run for the first and the
// last of them only.
std::map<void*, int>& started_libraries() {
  static std::map<void*, int> counts;
  return counts;
}

}  // namespace

Module::~Module() {
  // Only a started Module holds a count. The shut-down hook is reached through linkage_, which
  // lies in the library, so it has to run before the close below.
  if (started_) {
    auto& counts = started_libraries();
    if (--counts[handle_] == 0) {
      counts.erase(handle_);
      if (linkage_->module_deinit != nullptr) linkage_->module_deinit();
    }
  }
  if (handle_ != nullptr) {
    platform::close_library(handle_);
  }
}

void Module::start(const PANELS* services) {
  // The services go in before module_init, which may already call them. The import table's pointer
  // is not const, hence the cast.
  imports_->panels.ptr = const_cast<PANELS*>(services);
  // Two Modules on one handle raise the count to 2, but the hook runs only at 1. Start each Module
  // once, as its destructor takes back a single count.
  if (++started_libraries()[handle_] == 1 && linkage_->module_init != nullptr) {
    linkage_->module_init();
  }
  started_ = true;
}

// Decodes a bitmap on first request and keeps it; the Module owns the result. A missing id is
// stored as null, so it is not searched for again, while a decoding error throws and stores
// nothing.
const Bitmap* Module::bitmap(std::uint32_t id) const {
  auto it = bitmaps_.find(id);
  if (it != bitmaps_.end()) {
    return it->second.get();
  }
  std::unique_ptr<Bitmap> decoded;
  auto bytes = platform::find_bitmap(handle_, id);
  if (!bytes.empty()) {
    try {
      decoded = std::make_unique<Bitmap>(decode_bmp(bytes));
    } catch (const HostError& e) {
      throw HostError(path_.string() + ": bitmap " + std::to_string(id) + ": " + e.what());
    }
  }
  // Taken before the move, which leaves decoded empty.
  const Bitmap* result = decoded.get();
  bitmaps_.emplace(id, std::move(decoded));
  return result;
}

void keep_modules_loaded() { platform::keep_libraries_loaded(); }

namespace {

std::vector<fs::path> module_dirs() {
  std::vector<fs::path> dirs;
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("PANELHOST_MODULE_DIR"); env != nullptr && *env != '\0') {
    dirs.emplace_back(env);
  }
  dirs.push_back(platform::program_dir() / ".." / "modules");
  return dirs;
}

}  // namespace

fs::path resolve_module(const std::string& name_or_path) {
  std::error_code ec;
  // A slash, a backslash or an extension makes the argument a path: "x.gau" is looked up as a file
  // as it stands, "x" is searched for in the module folders.
  const bool looks_like_path = name_or_path.find('/') != std::string::npos ||
                               name_or_path.find('\\') != std::string::npos ||
                               fs::path(name_or_path).has_extension();
  if (looks_like_path) {
    if (!fs::is_regular_file(name_or_path, ec)) {
      throw HostError("module file not found: " + name_or_path);
    }
    return name_or_path;
  }
  // The first folder that has the file wins, so a module in the environment's folder hides one of
  // the same name beside the program.
  for (const auto& dir : module_dirs()) {
    fs::path candidate = dir / (name_or_path + platform::MODULE_SUFFIX);
    if (fs::is_regular_file(candidate, ec)) {
      return candidate.lexically_normal();
    }
  }
  std::string known;
  for (const auto& n : available_modules()) {
    known += (known.empty() ? "" : ", ") + n;
  }
  throw HostError("unknown module " + quote(name_or_path) +
                  " (built modules: " + (known.empty() ? "none found" : known) + ")");
}

// Keeps a name from leading out of the folder it is joined to: separators, a drive colon, a
// leading dot and ".." are refused. The cast matters where char is signed, since UTF-8 bytes from
// 0x80 up would be negative there and be refused as control characters.
bool is_bare_module_name(std::string_view name) {
  return !name.empty() && name.front() != '.' &&
         name.find_first_of("/\\:") == std::string_view::npos &&
         name.find("..") == std::string_view::npos &&
         std::none_of(name.begin(), name.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

fs::path find_module_by_name(const std::string& name, const std::vector<fs::path>& first_dirs) {
  if (!is_bare_module_name(name)) {
    throw HostError("module " + quote(name) +
                    " is not a module name: a panel file names modules, not paths");
  }
  std::error_code ec;
  // The caller's folders come before the general ones, so a module found there takes precedence.
  std::vector<fs::path> dirs = first_dirs;
  for (const auto& d : module_dirs()) dirs.push_back(d);
  for (const auto& dir : dirs) {
    fs::path candidate = dir / (name + platform::MODULE_SUFFIX);
    if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal();
  }
  std::string known;
  for (const auto& n : available_modules()) {
    known += (known.empty() ? "" : ", ") + n;
  }
  throw HostError("unknown module " + quote(name) +
                  " (built modules: " + (known.empty() ? "none found" : known) + ")");
}

std::vector<std::string> available_modules() {
  std::vector<std::string> names;
  for (const auto& dir : module_dirs()) {
    std::error_code ec;
    // For a folder that is missing or unreadable the iterator starts at its end, so the loop
    // simply does not run.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (entry.path().extension() == platform::MODULE_SUFFIX) {
        names.push_back(entry.path().stem().string());
      }
    }
    // Only the first folder holding modules is listed; later ones are not merged in.
    if (!names.empty()) {
      break;
    }
  }
  std::sort(names.begin(), names.end());
  // unique drops only adjacent duplicates, so it depends on the sort before it.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace panelhost
