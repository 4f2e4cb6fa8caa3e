/*
 * Opens and reads input files, with one implementation for Windows and one for POSIX systems
 * behind the same functions. An InputFile keeps its file open and serves reads at any offset, so a
 * caller can hold a large file without loading it; read_input_file instead returns the whole
 * content and enforces a size limit. Both accept regular files only, and failures end in a
 * HostError that names the kind of input and the path. The size an InputFile reports is taken
 * once, at opening, so read_at may return fewer bytes than it suggests.
 */
#include "panelhost/files.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "panelhost/error.h"
#include "panelhost/quote.h"

#if defined(_WIN32)
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace panelhost {

namespace {

[[noreturn]] void refuse(std::string_view what, const std::filesystem::path& path,
                         const std::string& why) {
  throw HostError("cannot read " + std::string(what) + " " + quote(path.string()) + ": " + why);
}

std::string too_large(std::size_t max_bytes) {
  return "larger than " + std::to_string(max_bytes) + " bytes, the limit for an input file";
}

}  // namespace

#if defined(_WIN32)

// A stream has a single read position, so the mutex must cover the seek and the read together when
// several readers share the file.
struct InputFile::Handle {
  std::mutex mutex;
  std::ifstream in;
};

InputFile::InputFile(const std::filesystem::path& path, std::string_view what)
    : handle_(std::make_unique<Handle>()), name_(std::string(what) + " " + quote(path.string())) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // status() follows symbolic links, so a link to a regular file passes and a dangling one counts
  // as missing.
  if (ec || !std::filesystem::exists(status)) refuse(what, path, "no such file");
  if (!std::filesystem::is_regular_file(status)) refuse(what, path, "not a regular file");
  handle_->in.open(path, std::ios::binary);
  if (!handle_->in) refuse(what, path, "cannot open it");
  size_ = std::filesystem::file_size(path, ec);
  if (ec) refuse(what, path, ec.message());
}

std::size_t InputFile::read_at(std::uint64_t offset, char* out, std::size_t n) const {
  std::lock_guard lock(handle_->mutex);
  auto& in = handle_->in;
  // A read that reached the end leaves the end and fail flags set, and the next seek or read would
  // then fail.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(out, static_cast<std::streamsize>(n));
  // Reaching the end early is no error: only bad() throws, and the caller sees a count below `n`.
  if (in.bad()) throw HostError("cannot read " + name_ + ": read error");
  return static_cast<std::size_t>(in.gcount());
}

std::string read_input_file(const std::filesystem::path& path, std::string_view what,
                            std::size_t max_bytes) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) refuse(what, path, "no such file");
  if (!std::filesystem::is_regular_file(status)) refuse(what, path, "not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) refuse(what, path, "cannot open it");
  std::string text;
  char buffer[65536];
  // The last read usually fails because it fills only part of the buffer, so gcount() decides
  // whether there is data. With 70000 bytes, the second read fails but still delivers 4464.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > max_bytes) refuse(what, path, too_large(max_bytes));
  }
  if (in.bad()) refuse(what, path, "read error");
  return text;
}

#else

struct InputFile::Handle {
  // Stays -1 when opening fails, and the destructor then has nothing to close.
  int fd = -1;
  ~Handle() {
    if (fd >= 0) ::close(fd);
  }
};

InputFile::InputFile(const std::filesystem::path& path, std::string_view what)
    : handle_(std::make_unique<Handle>()), name_(std::string(what) + " " + quote(path.string())) {
  // Non-blocking, so that opening a FIFO returns at once; the type is then
  // checked on the open file itself.
  handle_->fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (handle_->fd < 0) refuse(what, path, std::strerror(errno));
  struct stat st {};
  if (::fstat(handle_->fd, &st) != 0) refuse(what, path, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) refuse(what, path, "it is a directory");
  if (!S_ISREG(st.st_mode)) refuse(what, path, "not a regular file");
  size_ = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
}

// pread takes its own offset and leaves the descriptor's position alone, so no lock is needed
// here. It may deliver less than asked, hence the loop until `n` bytes or the end of the file.
std::size_t InputFile::read_at(std::uint64_t offset, char* out, std::size_t n) const {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got =
        ::pread(handle_->fd, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      // A signal interrupted the call before any data arrived; try the same range again.
      if (errno == EINTR) continue;
      throw HostError("cannot read " + name_ + ": " + std::strerror(errno));
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::string read_input_file(const std::filesystem::path& path, std::string_view what,
                            std::size_t max_bytes) {
  // Non-blocking, so that opening a FIFO returns at once; the type is then
  // checked on the open file itself.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) refuse(what, path, std::strerror(errno));
  // Closes the descriptor on every way out, including the exceptions that refuse() throws.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) refuse(what, path, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) refuse(what, path, "it is a directory");
  if (!S_ISREG(st.st_mode)) refuse(what, path, "not a regular file");
  // Refuses an oversized file before memory is reserved for it. The negative test comes first
  // because the cast would turn such a size into a huge number.
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    refuse(what, path, too_large(max_bytes));
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      refuse(what, path, std::strerror(errno));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // The file may grow while it is read.
    if (text.size() > max_bytes) refuse(what, path, too_large(max_bytes));
  }
  return text;
}

#endif

// Defaulted here, where Handle is a complete type, because destroying the unique_ptr needs its
// definition.
InputFile::~InputFile() = default;

}  // namespace panelhost
