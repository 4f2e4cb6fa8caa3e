// What the host core needs from the operating system to load modules. One
// implementation per platform: platform_posix.cpp (dlopen, ELF) and
// platform_win.cpp (LoadLibrary, PE).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace panelhost::platform {

// The library handle for the module file `path` whose content is `bytes`, or
// null with `error` set to the system's reason. The library is loaded from a
// private copy of `bytes`, never from the file itself, so the file may be
// rewritten, truncated or deleted while the library is in use. The same path
// with the same bytes gives the same library (one copy, one set of static
// data) within one `scope`; other bytes or another scope give a library of
// their own.
void* open_library(const std::filesystem::path& path, std::string_view bytes, const void* scope,
                   std::string& error);
// From now on every library loaded stays mapped until the process ends, and
// one private copy of each file's bytes serves every scope. For coverage-guided
// fuzzing, whose runtime keeps reading the counters of every library it saw.
void keep_libraries_loaded();
void* find_symbol(void* library, const char* name);
// Closes one opening of the library; its private copy goes with the last.
void close_library(void* library);
// The name the library carries for itself: SONAME (ELF) or the export
// directory name (PE). Empty when it has none.
std::string module_name(void* library);
// The bytes of bitmap resource `id` (a BMP file or a bare DIB); empty if none.
std::span<const std::uint8_t> find_bitmap(void* library, std::uint32_t id);
// The directory of the running program.
std::filesystem::path program_dir();
// The file suffix of module files on this platform (".gau").
inline constexpr const char* MODULE_SUFFIX = ".gau";

}  // namespace panelhost::platform
