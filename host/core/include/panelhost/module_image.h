// A look at a module file before the system loader sees it. The loaders trust
// the headers they map: a segment that points outside the file, or a dynamic
// table outside the loaded segments, crashes the process inside the loader. So
// the host reads the headers first (ELF shared objects natively, PE DLLs on
// Windows) and refuses a damaged or foreign file with one clear reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace panelhost {

enum class ImageFormat { Elf, Pe };

// The largest module file the host opens.
inline constexpr std::size_t MAX_MODULE_FILE_BYTES = 64u << 20;
// The most address space a module's segments or sections may span.
inline constexpr std::uint64_t MAX_MODULE_IMAGE_BYTES = 256u << 20;

// Checks that `bytes` hold a shared library of `format` for this host's
// machine whose headers, segments (ELF) or sections (PE), and loader tables lie
// where they must. Returns an empty string when the file is sound, otherwise
// the reason ("the dynamic segment lies outside the loaded segments").
// `bits` is the word size of the loading host (32 or 64).
std::string check_module_image(std::span<const std::uint8_t> bytes, ImageFormat format,
                               int bits = static_cast<int>(sizeof(void*) * 8));

// The format this host's loader takes.
#if defined(_WIN32)
inline constexpr ImageFormat NATIVE_IMAGE_FORMAT = ImageFormat::Pe;
#else
inline constexpr ImageFormat NATIVE_IMAGE_FORMAT = ImageFormat::Elf;
#endif

}  // namespace panelhost
