// Module files are checked before the system loader sees them: a damaged
// header is refused with one clear line instead of crashing the host.
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "panelhost/error.h"
#include "panelhost/files.h"
#include "panelhost/flight.h"
#include "panelhost/host.h"
#include "panelhost/module.h"
#include "panelhost/module_image.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using panelhost::HostError;

// Reads the whole file in binary. A file that cannot be opened yields an empty vector instead of
// an exception; the check refuses empty input, so such a module still fails its test.
std::vector<std::uint8_t> bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An empty string means the image is accepted; anything else is the reason for refusing it, which
// host.load repeats in brackets in its own message.
std::string verdict(const std::vector<std::uint8_t>& b) {
  return panelhost::check_module_image(b, panelhost::ImageFormat::Elf);
}

// Views the bytes at offset as a T in place, so writing through the reference edits the buffer.
// The caller keeps offset + sizeof(T) inside the buffer and drops the reference once the vector is
// resized or reassigned.
template <typename T>
T& at(std::vector<std::uint8_t>& b, std::size_t offset) {
  return *reinterpret_cast<T*>(b.data() + offset);
}

// Walks the program header table from e_phoff and returns the first entry of the type, so PT_LOAD
// means the first loaded segment. The header must still be intact when this runs. Throwing on no
// match ends the test instead of damaging some other entry.
Elf64_Phdr& segment(std::vector<std::uint8_t>& b, std::uint32_t type) {
  const auto& eh = at<Elf64_Ehdr>(b, 0);
  for (int i = 0; i < eh.e_phnum; ++i) {
    auto& ph = at<Elf64_Phdr>(b, eh.e_phoff + i * sizeof(Elf64_Phdr));
    if (ph.p_type == type) return ph;
  }
  throw std::runtime_error("no segment of that type");
}

TEST(ModuleFile, EveryBuiltModulePassesTheCheck) {
  const auto names = panelhost::available_modules();
  // Without this an empty module list would let the loop below pass with nothing checked.
  ASSERT_FALSE(names.empty());
  for (const auto& name : names) {
    EXPECT_EQ(verdict(bytes_of(panelhost::resolve_module(name))), "") << name;
  }
}

TEST(ModuleFile, DamagedHeadersAreRefusedWithTheirReason) {
  // The Elf64 structures are laid straight over the module's bytes, so the field offsets are right
  // for a 64-bit module only.
  static_assert(sizeof(void*) == 8, "the damaged files are made from 64-bit modules");
  const auto good = bytes_of(panelhost::resolve_module("compass"));
  struct Case {
    const char* what;
    // Takes the whole vector rather than a header, because some cases shorten, replace or empty
    // the file.
    std::function<void(std::vector<std::uint8_t>&)> damage;
    // Matched as a substring of the verdict, so a case may give just the part of the message it
    // depends on.
    const char* reason;
  } cases[] = {
      {"dynamic segment moved 128 GiB",
       [](auto& b) { segment(b, PT_DYNAMIC).p_vaddr += std::uint64_t{128} << 30; },
       "the dynamic segment lies outside the loaded segments"},
      {"loaded segment past the end of the file",
       [](auto& b) { segment(b, PT_LOAD).p_offset = b.size(); },
       "a loaded segment lies outside the file"},
      {"program headers past the end", [](auto& b) { at<Elf64_Ehdr>(b, 0).e_phoff = b.size() - 8; },
       "the program header table lies outside the file"},
      {"huge segment", [](auto& b) { segment(b, PT_LOAD).p_memsz = std::uint64_t{1} << 40; },
       "implausibly large"},
      {"cut inside its loaded part",
       [](auto& b) {
         const auto& eh = at<Elf64_Ehdr>(b, 0);
         // Collects the highest file offset that a loaded segment reaches, whatever the order of
         // the table. Segments ending at 0x800 and 0x2e10 give 0x2e10.
         std::uint64_t end = 0;
         for (int i = 0; i < eh.e_phnum; ++i) {
           const auto& ph = at<Elf64_Phdr>(b, eh.e_phoff + i * sizeof(Elf64_Phdr));
           if (ph.p_type == PT_LOAD) end = std::max<std::uint64_t>(end, ph.p_offset + ph.p_filesz);
         }
         // Drops the last loaded byte and whatever follows it: with an end of 0x2e10 the file
         // keeps 0x2e0f bytes. Cutting only behind that end would leave the loaded segments
         // complete.
         b.resize(end - 1);
       },
       "outside the file"},
      {"32-bit class", [](auto& b) { b[EI_CLASS] = ELFCLASS32; }, "a 32-bit module"},
      {"another machine", [](auto& b) { at<Elf64_Ehdr>(b, 0).e_machine = EM_AARCH64; },
       "built for another machine"},
      {"an executable", [](auto& b) { at<Elf64_Ehdr>(b, 0).e_type = ET_EXEC; },
       "not a shared object"},
      {"a Windows DLL", [](auto& b) { b[0] = 'M', b[1] = 'Z'; }, "a Windows DLL"},
      {"text",
       [](auto& b) {
         // Five bytes are fewer than an ELF header holds, so the check has to answer without the
         // later header fields.
         b.assign({'h', 'e', 'l', 'l', 'o'});
       },
       "not an ELF shared object"},
      {"empty", [](auto& b) { b.clear(); }, "not an ELF shared object"},
  };
  // The process id keeps test processes running at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("module_file_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new copy, so damage does not add up from one case to the next.
    auto bytes = good;
    c.damage(bytes);
    EXPECT_NE(verdict(bytes).find(c.reason), std::string::npos) << verdict(bytes);
    const fs::path file = dir / "bad.gau";
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // host.load opens it. Each case replaces the bad.gau of the case before.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    panelhost::Host host;
    try {
      host.load(file);
      // Reached only if load returned; without it an accepted file would pass unnoticed.
      ADD_FAILURE() << "loaded";
    } catch (const HostError& e) {
      // Compares the full text, so load must name the path and give the same reason as the direct
      // check.
      EXPECT_EQ(std::string(e.what()), "cannot load " + file.string() +
                                           ": not a loadable module (" + verdict(bytes) + ")");
    }
  }
  // The reproducer through the command line: one line, exit 2, no crash.
  auto bytes = good;
  segment(bytes, PT_DYNAMIC).p_vaddr += std::uint64_t{128} << 30;
  const fs::path file = dir / "moved.gau";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const auto r = paneltest::run_command(std::string(PANELHOST_EXE) + " inspect " + file.string());
  // The exit code, the empty standard output and the single newline on standard error are checked
  // separately, so a crash or extra output shows up as its own failure.
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("dynamic segment lies outside the loaded segments"), std::string::npos)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  fs::remove_all(dir);
}

// A module runs from a private copy of the bytes it was loaded from: its file
// can be rebuilt, cut short or deleted while it runs.
TEST(ModuleFile, ALoadedModuleOutlivesItsFile) {
  const fs::path dir = fs::temp_directory_path() / ("module_copy_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path compass = panelhost::resolve_module("compass");
  // A valid module with a different gauge name, so reading from the changed file would show in the
  // header checks below.
  const fs::path other = std::string(PANEL_BINARY_DIR) + "/test_modules/fixture_probe.gau";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
  } cases[] = {
      {"overwritten by another module",
       [&](const fs::path& f) { fs::copy_file(other, f, fs::copy_options::overwrite_existing); }},
      {"overwritten in place",
       [&](const fs::path& f) {
         // Same inode, other bytes: what a linker writing in place does.
         const std::string probe = panelhost::read_input_file(other, "module");
         // Opening with both in and out keeps the existing content, where out alone would first
         // cut the file to zero length. Bytes beyond the end of the probe stay as they were.
         std::ofstream(f, std::ios::binary | std::ios::in | std::ios::out)
             .write(probe.data(), static_cast<std::streamsize>(probe.size()));
       }},
      {"truncated", [](const fs::path& f) { fs::resize_file(f, 0); }},
      {"deleted", [](const fs::path& f) { fs::remove(f); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "compass.gau";
    // The path is reused, so this undoes whatever the previous case did to the file.
    fs::copy_file(compass, file, fs::copy_options::overwrite_existing);
    panelhost::Host host;
    auto gauge = host.load(file);
    // One cycle runs before the change, so the file changes under a gauge already in use.
    gauge->cycle();
    c.change(file);
    // Its code, records and bitmaps (decoded on first use) are all still there.
    for (int i = 0; i < 3; ++i) gauge->cycle();
    // The name is read through the gauge's header after the change; the fixture's own header says
    // "probe".
    EXPECT_STREQ(gauge->header().gauge_name, "TARVELO");
    EXPECT_EQ(gauge->module().name(), "TARVELO.gau");
    int bitmaps = 0;
    for (const auto& e : gauge->elements()) {
      // Elements without a bitmap carry a resource id that is not positive, such as -1, which the
      // cast below would turn into 4294967295.
      if (e.header->resource_id > 0 &&
          gauge->module().bitmap(static_cast<std::uint32_t>(e.header->resource_id)) != nullptr) {
        ++bitmaps;
      }
    }
    // Proves that the loop really fetched a bitmap after the file had changed.
    EXPECT_GT(bitmaps, 0);
  }
  fs::remove_all(dir);
}

// One module file loaded twice shares one library (its static data and
// start-up hook), as the simulator has it; a rebuilt file is a new library.
TEST(ModuleFile, TheSameBytesShareALibraryNewBytesGetTheirOwn) {
  const fs::path dir = fs::temp_directory_path() / ("module_share_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "fixture_probe.gau";
  const fs::path probe = std::string(PANEL_BINARY_DIR) + "/test_modules/fixture_probe.gau";
  fs::copy_file(probe, file, fs::copy_options::overwrite_existing);
  panelhost::Host host;
  auto first = host.load(file);
  auto second = host.load(file);
  // Comparing addresses shows that both gauges refer to one linkage object, not to two equal ones.
  EXPECT_EQ(&first->module().linkage(), &second->module().linkage());
  EXPECT_EQ(first->module().handle(), second->module().handle());
  // Rebuilt: other bytes at the same path.
  fs::copy_file(panelhost::resolve_module("compass"), file, fs::copy_options::overwrite_existing);
  auto rebuilt = host.load(file);
  // The path is the same as before, so the library must be chosen by the bytes and not by the file
  // name.
  EXPECT_NE(&rebuilt->module().linkage(), &first->module().linkage());
  EXPECT_STREQ(rebuilt->header().gauge_name, "TARVELO");
  EXPECT_STREQ(first->header().gauge_name, second->header().gauge_name);
  // Back to the first bytes while they are loaded: their library again.
  fs::copy_file(probe, file, fs::copy_options::overwrite_existing);
  // The first and second gauges still hold the probe library here, which is why this load can join
  // it.
  auto again = host.load(file);
  EXPECT_EQ(&again->module().linkage(), &first->module().linkage());
  // All three gauges of the probe library must go; a single one left would keep it loaded and the
  // next load would join it.
  first.reset();
  second.reset();
  again.reset();
  // Once every gauge of it is gone the library is unloaded; loading it anew
  // works from a fresh copy.
  auto fresh = host.load(file);
  EXPECT_STREQ(fresh->header().gauge_name, "probe");
  fresh->cycle();
  // This gauge stayed loaded throughout, so its cycle shows that unloading the other library did
  // not disturb it.
  rebuilt->cycle();
  fs::remove_all(dir);
}

TEST(ModuleFile, InputFilesMustBeRegularAndWithinTheirCap) {
  const fs::path dir = fs::temp_directory_path() / ("input_file_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Eleven characters and no newline, so a cap of 11 is met exactly and a cap of 10 is exceeded by
  // one byte.
  std::ofstream(dir / "eleven.txt") << "01234567890";
  EXPECT_EQ(panelhost::read_input_file(dir / "eleven.txt", "test file", 11), "01234567890");
  try {
    panelhost::read_input_file(dir / "eleven.txt", "test file", 10);
    ADD_FAILURE() << "read past its cap";
  } catch (const HostError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read test file '" + (dir / "eleven.txt").string() +
                                         "': larger than 10 bytes, the limit for an input file");
  }
  // The device never reaches an end of file and the directory has no bytes to read as a file; both
  // must be refused with the path in the message.
  for (const fs::path& odd : {fs::path("/dev/zero"), dir}) {
    try {
      panelhost::read_input_file(odd, "test file");
      ADD_FAILURE() << odd;
    } catch (const HostError& e) {
      EXPECT_NE(std::string(e.what()).find("cannot read test file '" + odd.string() + "'"),
                std::string::npos);
    }
  }
  // Flight files too.
  try {
    panelhost::load_flight("/dev/zero");
    ADD_FAILURE() << "read a flight from /dev/zero";
  } catch (const HostError& e) {
    EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
  }
  // A module path that is a device is refused the same way before loading.
  panelhost::Host host;
  EXPECT_THROW(host.load("/dev/zero"), HostError);
  fs::remove_all(dir);
}

}  // namespace
