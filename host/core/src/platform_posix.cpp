#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <cstring>

#include "frame/host_records.h"
#include "platform.h"

namespace panelhost::platform {

void* open_library(const std::filesystem::path& path, std::string& error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* e = dlerror();
    error = e != nullptr ? e : "unknown error";
  }
  return handle;
}

void* find_symbol(void* library, const char* name) {
  dlerror();
  return dlsym(library, name);
}

void close_library(void* library) { dlclose(library); }

std::string module_name(void* library) {
  link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
    return {};
  }
  const char* strtab = nullptr;
  ElfW(Xword) soname = 0;
  bool has_soname = false;
  for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
    if (d->d_tag == DT_STRTAB) {
      // glibc relocates the dynamic section: this is an absolute address.
      strtab = reinterpret_cast<const char*>(d->d_un.d_ptr);
    } else if (d->d_tag == DT_SONAME) {
      soname = d->d_un.d_val;
      has_soname = true;
    }
  }
  if (strtab == nullptr || !has_soname) {
    return {};
  }
  return std::string(strtab + soname);
}

std::span<const std::uint8_t> find_bitmap(void* library, std::uint32_t id) {
  auto* table =
      static_cast<const GAUGE_BITMAP_RESOURCE*>(find_symbol(library, GAUGE_BITMAPS_SYMBOL));
  if (table == nullptr) {
    return {};
  }
  for (; table->id != 0; ++table) {
    if (table->id == id) {
      return {table->bmp, table->size};
    }
  }
  return {};
}

std::filesystem::path program_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return std::filesystem::current_path();
  }
  return exe.parent_path();
}

}  // namespace panelhost::platform
