// Reading the files a person hands the host (panel files, flights): only
// regular files, and only up to a size cap, so that a device such as
// /dev/zero or a FIFO gives a clear error instead of endless reading or a
// read that never returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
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

// A regular file kept open for reading at any offset (a flight streamed as it
// plays), with the same checks as read_input_file but no size cap. Reading at
// an offset does not move a shared position, so several readers may share one.
class InputFile {
 public:
  // Throws HostError "cannot read WHAT 'PATH': why".
  InputFile(const std::filesystem::path& path, std::string_view what);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The size when it was opened.
  std::uint64_t size() const { return size_; }
  // Up to `n` bytes at `offset` into `out`: the count read, less at the end
  // of the file. Throws HostError on a read error.
  std::size_t read_at(std::uint64_t offset, char* out, std::size_t n) const;

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::string name_;  // for messages: what and path, quoted
  std::uint64_t size_ = 0;
};

}  // namespace panelhost
