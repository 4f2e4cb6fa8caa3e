/*
 * Writes output files so that the target keeps its old content until the new one is complete.
 * Bytes go to a temporary file beside the target, and commit renames it into place; a character
 * device is written directly instead. Without a commit the destructor removes the temporary file,
 * while salvage keeps the whole lines that got through. Errors in writing, flushing and committing
 * go through fail, which closes the stream, cleans up and throws HostError.
 */
#include "panelhost/output.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "panelhost/error.h"
#include "panelhost/quote.h"

#if defined(_WIN32)
#include <process.h>
#define PANELHOST_GETPID _getpid
#else
#include <unistd.h>
#define PANELHOST_GETPID getpid
#endif

namespace panelhost {

namespace {

// A stdio call can fail without setting errno, which is why callers clear errno first and 0 gets a
// general text.
std::string reason(int err) { return err != 0 ? std::strerror(err) : "write failed"; }

// Separates the temporary names within one process; the process id separates those of different
// processes.
std::atomic<unsigned> g_counter{0};

}  // namespace

OutputFile::OutputFile(std::filesystem::path path) : path_(std::move(path)) {
  if (path_.empty()) throw HostError("no output file name given");
  std::error_code ec;
  const auto status = std::filesystem::status(path_, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    if (std::filesystem::is_directory(status)) {
      throw HostError("cannot write " + quote(path_.string()) + ": it is a folder");
    }
    // Opening a pipe waits for a reader, maybe for ever; a socket cannot be
    // opened. Character devices (/dev/null, a terminal) take the bytes at once.
    if (!std::filesystem::is_character_file(status)) {
      throw HostError("cannot write " + quote(path_.string()) +
                      ": it is not a regular file (give a file name, new or existing)");
    }
    // A rename would replace the device with a plain file, so the stream opens the device itself.
    in_place_ = true;
    temp_ = path_;
  } else {
    auto name = "." + path_.filename().string() + ".tmp" + std::to_string(PANELHOST_GETPID()) +
                "-" + std::to_string(g_counter++);
    // The same folder keeps the rename within one file system. For "out.txt" the name looks like
    // ".out.txt.tmp1234-0".
    temp_ = path_.parent_path() / name;
  }
  errno = 0;
  file_ = std::fopen(temp_.string().c_str(), "wb");
  if (file_ == nullptr) {
    throw HostError("cannot write " + quote(path_.string()) + ": " + reason(errno));
  }
}

OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
  // In place, temp_ is the target itself and must not be removed.
  if (!committed_ && !in_place_) {
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
  }
}

// Does not return. The stream is closed first, since Windows does not remove an open file, and
// file_ becomes null so later writes are refused. With keep_partial_ set the temporary file stays
// for salvage.
void OutputFile::fail(const std::string& what) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!in_place_ && !keep_partial_) {
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
  }
  throw HostError("cannot write " + quote(path_.string()) + ": " + what);
}

void OutputFile::write(std::string_view bytes) {
  if (file_ == nullptr) fail("the file is already closed");
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) fail(reason(errno));
}

void OutputFile::flush() {
  if (file_ == nullptr) fail("the file is already closed");
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) fail(reason(errno));
}

void OutputFile::salvage() {
  if (committed_) return;
  if (file_ != nullptr) std::fclose(file_);  // what does not fit is lost; the rest is on disk
  file_ = nullptr;
  // Set before the remaining steps so that the destructor leaves the file alone and a later commit
  // does nothing.
  committed_ = true;
  if (in_place_) return;
  std::error_code ec;
  // A line cut off by the failure goes: readers of line formats refuse it.
  const auto size = std::filesystem::file_size(temp_, ec);
  if (!ec && size > 0) {
    std::FILE* f = std::fopen(temp_.string().c_str(), "rb");
    std::uintmax_t keep = 0;
    if (f != nullptr) {
      constexpr long kTail = 1 << 16;
      // Only the last 64 KiB are searched for a newline. With 100000 bytes, from is 34464; a last
      // newline at index 65000 of the tail keeps 99465 bytes.
      const long from =
          size > static_cast<std::uintmax_t>(kTail) ? static_cast<long>(size) - kTail : 0;
      std::string tail(static_cast<std::size_t>(static_cast<long>(size) - from), '\0');
      if (std::fseek(f, from, SEEK_SET) == 0 &&
          std::fread(tail.data(), 1, tail.size(), f) == tail.size()) {
        const auto nl = tail.rfind('\n');
        keep = nl == std::string::npos ? 0 : static_cast<std::uintmax_t>(from) + nl + 1;
      }
      std::fclose(f);
    }
    std::filesystem::resize_file(temp_, keep, ec);
  }
  std::filesystem::rename(temp_, path_, ec);
  if (ec) {
    // The text is taken now because the remove below overwrites ec.
    const std::string why = ec.message();
    std::filesystem::remove(temp_, ec);
    throw HostError("cannot keep what was written to " + quote(path_.string()) + ": " + why);
  }
}

void OutputFile::close_stream() {
  if (file_ == nullptr) return;
  errno = 0;
  const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  // Saved because fclose may change errno, and the flush error is the one to report.
  const int err = errno;
  std::FILE* f = file_;
  // Cleared before the close so that fail does not close the stream a second time.
  file_ = nullptr;
  const bool closed = std::fclose(f) == 0;
  if (!flushed || !closed) fail(reason(err != 0 ? err : errno));
}

void OutputFile::commit() {
  if (committed_) return;
  // Closing comes before the rename: buffered bytes reach the file and a late write error shows
  // while the old target is still untouched. Windows also refuses to rename a file held open this
  // way.
  close_stream();
  if (!in_place_) {
    std::error_code ec;
    std::filesystem::rename(temp_, path_, ec);
    if (ec) fail(ec.message());
  }
  committed_ = true;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  OutputFile out(path);
  out.write(bytes);
  out.commit();
}

void write_stdout(std::string_view bytes) {
  errno = 0;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  // Without the flush, an error such as a full disk could stay hidden in the buffer until the
  // program exits.
  const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (!written || !flushed) {
    throw HostError("cannot write to standard output: " + reason(errno));
  }
}

}  // namespace panelhost
