#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/host_records.h"
#include "panelhost/bitmap.h"

namespace panelhost {

// One loaded gauge module file. Loading checks that it is a gauge module
// (Linkage with module id 0x13, ImportTable, one gauge header); the caller then
// hands it the services table. Unloading runs the shut-down hook and closes the
// library.
class Module {
 public:
  // Throws HostError naming the file when it is missing or not a gauge module.
  // The module runs from a private copy of the bytes read, so the file can be
  // rebuilt meanwhile. Loads of one file with the same bytes and the same
  // `scope` share one library (static data, start-up hook), as the simulator
  // loads a file once; another scope (a second host) gets a library of its own.
  static std::unique_ptr<Module> load(const std::filesystem::path& path,
                                      const void* scope = nullptr);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Writes the services address into ImportTable and calls the start-up hook.
  void start(const PANELS* services);

  const std::filesystem::path& path() const { return path_; }
  // The module's own name: SONAME on ELF, the export directory name on Windows.
  const std::string& name() const { return name_; }
  GAUGESLINKAGE& linkage() const { return *linkage_; }
  GAUGEHDR& gauge() const { return *linkage_->gauge_headers[0]; }
  // The platform handle, passed to the install routine.
  std::uintptr_t handle() const { return reinterpret_cast<std::uintptr_t>(handle_); }

  // The bitmap resource with this id, decoded on first use; null when the
  // module has none.
  const Bitmap* bitmap(std::uint32_t id) const;

 private:
  Module() = default;
  std::filesystem::path path_;
  std::string name_;
  void* handle_ = nullptr;
  GAUGESLINKAGE* linkage_ = nullptr;
  IMPORTTABLE* imports_ = nullptr;
  bool started_ = false;
  mutable std::map<std::uint32_t, std::unique_ptr<Bitmap>> bitmaps_;
};

// From now on no module is ever unmapped, and one copy of each module file
// serves every host: for coverage-guided fuzzing, whose runtime reads the
// coverage counters of every library it has seen until the process ends.
void keep_modules_loaded();

// Finds a module by deliverable name among the built modules, or takes a path
// as it stands. Search order for names: $PANELHOST_MODULE_DIR, then
// <directory of the running program>/../modules. Throws HostError when absent.
std::filesystem::path resolve_module(const std::string& name_or_path);

// Whether `name` is a bare module name: not empty, no folder separators, no
// drive, no "..", and not starting with a dot.
bool is_bare_module_name(std::string_view name);

// Finds a module named in a panel file: a bare name only (a panel file names
// modules, never paths), looked up in `first_dirs` (the panel file's folder),
// then in the host's module folders. Throws HostError for a name that is not
// bare or not found.
std::filesystem::path find_module_by_name(const std::string& name,
                                          const std::vector<std::filesystem::path>& first_dirs);

// The deliverable names found in the module directories, sorted.
std::vector<std::string> available_modules();

}  // namespace panelhost
