#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "frame/host_records.h"
#include "platform.h"

namespace panelhost::platform {

namespace {

// A module's bytes in an anonymous memory file, loaded from there: the file on
// disk can be rebuilt at any time without touching the loaded code. The
// system loader knows a library by its file, so opening the same copy again
// gives the same library and its static data.
struct PrivateCopy {
  std::string path;   // the module file it was made from, absolute
  std::string bytes;  // what it holds
  const void* scope = nullptr;
  int fd = -1;  // kept open for the library's life
  void* handle = nullptr;
  int opens = 0;
};

std::mutex copies_mutex;
bool keep_loaded = false;  // keep_libraries_loaded(): under copies_mutex
std::vector<PrivateCopy>& copies() {
  static std::vector<PrivateCopy> list;
  return list;
}

std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

void* open_library(const std::filesystem::path& path, std::string_view bytes, const void* scope,
                   std::string& error) {
  const std::string key = std::filesystem::absolute(path).lexically_normal().string();
  std::lock_guard lock(copies_mutex);
  auto& list = copies();
  for (auto& c : list) {
    if (c.path != key || (c.scope != scope && !keep_loaded) || c.bytes != bytes) continue;
    void* handle = dlopen(fd_path(c.fd).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* e = dlerror();
      error = e != nullptr ? e : "unknown error";
      return nullptr;
    }
    c.handle = handle;
    ++c.opens;
    return handle;
  }
  const int fd = memfd_create(path.filename().c_str(), MFD_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot make a private copy: ") + std::strerror(errno);
    return nullptr;
  }
  if (!write_all(fd, bytes)) {
    error = std::string("cannot make a private copy: ") + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  void* handle =
      dlopen(fd_path(fd).c_str(), RTLD_NOW | RTLD_LOCAL | (keep_loaded ? RTLD_NODELETE : 0));
  if (handle == nullptr) {
    const char* e = dlerror();
    error = e != nullptr ? e : "unknown error";
    ::close(fd);
    return nullptr;
  }
  list.push_back({key, std::string(bytes), scope, fd, handle, 1});
  return handle;
}

void keep_libraries_loaded() {
  std::lock_guard lock(copies_mutex);
  keep_loaded = true;
}

void* find_symbol(void* library, const char* name) {
  dlerror();
  return dlsym(library, name);
}

void close_library(void* library) {
  std::lock_guard lock(copies_mutex);
  auto& list = copies();
  dlclose(library);
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->handle != library || it->opens == 0 || --it->opens > 0) continue;
    // A library the system keeps loaded (unique symbols make it so, or a
    // caller pinned it) keeps its copy: loading these bytes again gets that
    // library back, and the copy's name never goes to another while the
    // loader still knows it.
    const std::string name = fd_path(it->fd);
    if (void* still = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD); still != nullptr) {
      dlclose(still);
      return;
    }
    ::close(it->fd);
    list.erase(it);
    return;
  }
}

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
