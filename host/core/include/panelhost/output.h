// Output files written completely or not at all. Every writer of the host
// (pictures, JSON, traces, videos, recordings) goes through this: the data goes
// to a temporary file in the same folder, is flushed and closed with every
// error checked, and only then renamed to its final name. A failed write throws
// HostError and leaves nothing under the final name (an existing file there is
// kept as it was).
//
// A final name that is a character device (/dev/null, a terminal) is written
// in place, with the same checks; any other kind of file that is not a
// regular one (a pipe, which would wait for a reader, a socket) is refused.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace panelhost {

class OutputFile {
 public:
  // Opens the temporary file. Throws HostError naming the final path when the
  // folder cannot take it.
  explicit OutputFile(std::filesystem::path path);
  // Removes the temporary file unless commit() succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The open stream, for writers that take a FILE* (libpng, fwrite). Write
  // errors are picked up by commit().
  std::FILE* stream() { return file_; }
  // Where the data goes until commit(), for writers that open files by name
  // (e.g. a video muxer): call close_stream() first, write there, then commit().
  const std::filesystem::path& temporary_path() const { return temp_; }
  const std::filesystem::path& path() const { return path_; }

  // Appends bytes. Throws HostError on a failed write.
  void write(std::string_view bytes);
  // Pushes what was written to the file (checked). Throws HostError.
  void flush();
  // For a writer that streams (a recording): a failed write keeps the
  // temporary file for salvage() instead of removing it.
  void keep_partial() { keep_partial_ = true; }
  // After a failed write: what reached the disk, up to its last whole line,
  // goes under the final name. Throws HostError when even that fails.
  void salvage();
  // Closes the stream (checked) without committing, for writers by name.
  void close_stream();
  // Flushes and closes (checked), then renames the temporary file to the final
  // name. Throws HostError and removes the temporary file on any failure.
  void commit();

 private:
  [[noreturn]] void fail(const std::string& what);
  std::filesystem::path path_;
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
  bool in_place_ = false;
  bool committed_ = false;
  bool keep_partial_ = false;
};

// The whole of `bytes` to `path` through an OutputFile.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// The whole of `bytes` to standard output, flushed and checked: a full disk or
// a closed pipe is a HostError, not a silent success.
void write_stdout(std::string_view bytes);

}  // namespace panelhost
