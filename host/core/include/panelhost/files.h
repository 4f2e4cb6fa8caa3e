// Reading the files a person hands the host (panel files, flights): only
// regular files, and only up to a size cap, so that a device such as
// /dev/zero or a FIFO gives a clear error instead of endless reading or a
// read that never returns.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace panelhost {

// The most an input file may hold: far beyond any real panel or flight file.
inline constexpr std::size_t MAX_INPUT_FILE_BYTES = 4u << 20;

// The whole file. Throws HostError "cannot read WHAT 'PATH': why" when the
// file is missing, unreadable or not a regular file, or when it holds more
// than `max_bytes`.
std::string read_input_file(const std::filesystem::path& path, std::string_view what,
                            std::size_t max_bytes = MAX_INPUT_FILE_BYTES);

}  // namespace panelhost
