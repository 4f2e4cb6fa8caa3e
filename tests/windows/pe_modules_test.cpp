// The Windows modules as files: each deliverable of the native build exists as
// a PE DLL of the right machine that names itself like the native module,
// exports exactly Linkage and ImportTable with the records' fixed values,
// needs nothing but system libraries, and carries the native build's bitmaps
// as BITMAP resources. The 32-bit files are what the simulator loads; they
// cannot run here, so they are checked here byte by byte.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <set>

#include "cross_builds.h"
#include "frame/host_records.h"
#include "panelhost/bitmap.h"
#include "panelhost/module.h"
#include "panelhost/module_image.h"
#include "pe_image.h"

namespace {

namespace fs = std::filesystem;

struct Arch {
  int bits;
  std::uint16_t machine;
  std::uint16_t optional_magic;
};

void PrintTo(const Arch& arch, std::ostream* os) { *os << arch.bits << "-bit"; }

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The native module's bitmaps: id -> BMP file bytes.
std::map<std::uint32_t, std::vector<std::uint8_t>> native_bitmaps(const std::string& deliverable) {
  std::map<std::uint32_t, std::vector<std::uint8_t>> out;
  const fs::path path = crosstest::native_module_dir() / (deliverable + ".gau");
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
    return out;
  }
  auto* table = static_cast<const GAUGE_BITMAP_RESOURCE*>(dlsym(handle, GAUGE_BITMAPS_SYMBOL));
  for (; table != nullptr && table->id != 0; ++table) {
    out[table->id] = std::vector<std::uint8_t>(table->bmp, table->bmp + table->size);
  }
  dlclose(handle);
  return out;
}

std::string native_module_name(const std::string& deliverable) {
  return panelhost::Module::load(crosstest::native_module_dir() / (deliverable + ".gau"))->name();
}

class WindowsModules : public ::testing::TestWithParam<Arch> {
 protected:
  void SetUp() override {
    dir_ = crosstest::mingw_dir(GetParam().bits);
    if (!fs::is_directory(dir_)) {
      GTEST_SKIP() << "no " << GetParam().bits << "-bit Windows build at " << dir_ << "; "
                   << crosstest::rebuild_hint(GetParam().bits);
    }
    names_ = crosstest::deliverables();
    ASSERT_FALSE(names_.empty()) << "no native modules in " << crosstest::native_module_dir();
  }

  // Every deliverable's image; a missing file fails the test.
  template <typename Check>
  void for_each_image(Check check) {
    for (const auto& name : names_) {
      SCOPED_TRACE(name);
      const fs::path file = dir_ / "modules" / (name + ".gau");
      if (!fs::is_regular_file(file)) {
        ADD_FAILURE() << file << " is missing; " << crosstest::rebuild_hint(GetParam().bits);
        continue;
      }
      try {
        pe::Image image(file);
        check(name, image);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    }
  }

  fs::path dir_;
  std::vector<std::string> names_;
};

TEST_P(WindowsModules, AreRelocatableDllsForTheirMachine) {
  for_each_image([&](const std::string&, const pe::Image& image) {
    EXPECT_EQ(image.machine(), GetParam().machine);
    EXPECT_EQ(image.optional_magic(), GetParam().optional_magic);
    EXPECT_NE(image.characteristics() & pe::FILE_DLL, 0) << "not marked as a DLL";
    // Fourteen modules share one address space: each must be able to move.
    EXPECT_EQ(image.characteristics() & pe::FILE_RELOCS_STRIPPED, 0);
    EXPECT_NE(image.directory(pe::BASERELOC).size, 0u) << "no base relocations";
    // The library entry point is present and lies in code.
    ASSERT_NE(image.entry_point(), 0u);
    const pe::Section* code = image.section_of(image.entry_point());
    ASSERT_NE(code, nullptr);
    EXPECT_NE(code->characteristics & pe::SECTION_EXECUTE, 0u) << "entry point in " << code->name;
  });
}

TEST_P(WindowsModules, ExportDirectoryNamesTheModuleAndExportsBothRecords) {
  const std::set<std::string> allowed_names = {"TARVELO.gau", "tarvelo.gau", "electrical.gau"};
  for_each_image([&](const std::string& name, const pe::Image& image) {
    const std::string exported_as = image.export_name();
    EXPECT_EQ(exported_as, native_module_name(name));
    EXPECT_TRUE(allowed_names.count(exported_as)) << exported_as;
    std::set<std::string> names;
    for (const auto& [n, rva] : image.exports()) names.insert(n);
    EXPECT_EQ(names, (std::set<std::string>{"ImportTable", "Linkage"}));
  });
}

TEST_P(WindowsModules, ExportedRecordsHoldTheirFixedValues) {
  for_each_image([&](const std::string&, const pe::Image& image) {
    const auto exports = image.exports();
    ASSERT_TRUE(exports.count("Linkage") && exports.count("ImportTable"));
    const std::uint32_t ptr = GetParam().bits / 8;
    // Linkage: id, start-up hook, shut-down hook, flags, priority, version.
    const std::uint32_t linkage = exports.at("Linkage");
    EXPECT_EQ(image.u32_at_rva(linkage), GAUGE_MODULE_ID);
    EXPECT_EQ(image.u32_at_rva(linkage + 4 + (ptr - 4) + 2 * ptr + 8), GAUGE_MODULE_VERSION);
    // ImportTable: {0x0F, null}, {0, null}; the host fills in the pointer.
    const std::uint32_t imports = exports.at("ImportTable");
    EXPECT_EQ(image.u32_at_rva(imports), IMPORT_ID_PANELS);
    EXPECT_EQ(ptr == 8 ? image.u64_at_rva(imports + 8) : image.u32_at_rva(imports + 4), 0u);
    EXPECT_EQ(image.u32_at_rva(imports + 2 * ptr), 0u);
  });
}

TEST_P(WindowsModules, NeedOnlySystemLibraries) {
  // The runtimes are linked in: a module that needs libstdc++-6.dll or
  // libwinpthread-1.dll would not load in the simulator.
  const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll", "winmm.dll", "user32.dll"};
  for_each_image([&](const std::string&, const pe::Image& image) {
    for (const auto& [dll, functions] : image.imports()) {
      EXPECT_TRUE(system.count(lower(dll))) << "imports " << dll;
      if (lower(dll) == "winmm.dll") {
        // Only the click sound, imported by name (the host's recorder finds it so).
        EXPECT_EQ(functions, std::vector<std::string>{"PlaySoundA"});
      }
    }
  });
}

TEST_P(WindowsModules, CarryTheNativeBitmapsAsBitmapResources) {
  for_each_image([&](const std::string& name, const pe::Image& image) {
    const auto native = native_bitmaps(name);
    const auto resources = image.resources(pe::RESOURCE_BITMAP);
    std::set<std::uint32_t> native_ids;
    std::set<std::uint32_t> resource_ids;
    for (const auto& [id, bytes] : native) native_ids.insert(id);
    for (const auto& [id, bytes] : resources) resource_ids.insert(id);
    EXPECT_EQ(resource_ids, native_ids);
    for (const auto& [id, bmp] : native) {
      SCOPED_TRACE("bitmap " + std::to_string(id));
      auto it = resources.find(id);
      if (it == resources.end()) continue;
      // A BITMAP resource is the BMP file without its 14-byte file header.
      ASSERT_GT(bmp.size(), 14u);
      ASSERT_EQ(bmp[0], 'B');
      ASSERT_EQ(bmp[1], 'M');
      const std::vector<std::uint8_t> dib(bmp.begin() + 14, bmp.end());
      EXPECT_TRUE(it->second == dib) << "resource bytes differ from the native bitmap";
      const auto a = panelhost::decode_bmp(bmp);
      const auto b = panelhost::decode_bmp(it->second);
      EXPECT_EQ(a.width, b.width);
      EXPECT_EQ(a.height, b.height);
      EXPECT_TRUE(a.pixels == b.pixels) << "decoded pixels differ";
    }
  });
}

// The header check the Windows host runs before LoadLibrary takes every
// module as it is built and refuses copies with one damaged field.
TEST_P(WindowsModules, PassTheLoadCheckThatRefusesDamagedCopies) {
  const int bits = GetParam().bits;
  const int other = bits == 32 ? 64 : 32;
  auto le32 = [](std::vector<std::uint8_t>& b, std::size_t at) -> std::uint32_t {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
  };
  auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  for (const auto& name : names_) {
    SCOPED_TRACE(name);
    std::ifstream in(dir_ / "modules" / (name + ".gau"), std::ios::binary);
    const std::vector<std::uint8_t> good{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    ASSERT_GT(good.size(), 1024u);
    using panelhost::check_module_image;
    using panelhost::ImageFormat;
    EXPECT_EQ(check_module_image(good, ImageFormat::Pe, bits), "");
    EXPECT_EQ(check_module_image(good, ImageFormat::Pe, other), "a " + std::to_string(bits) +
                                                                    "-bit module; this host is " +
                                                                    std::to_string(other) + "-bit");
    EXPECT_EQ(check_module_image(good, ImageFormat::Elf, bits),
              "a Windows DLL; this host loads ELF shared objects");
    auto copy = good;
    const std::size_t pe_at = le32(copy, 0x3C);
    const std::size_t optional = pe_at + 24;
    const std::size_t sections = optional + le32(copy, pe_at + 20) % 0x10000;
    struct Case {
      const char* what;
      std::function<void(std::vector<std::uint8_t>&)> damage;
      const char* reason;
    } cases[] = {
        {"PE header beyond the file", [&](auto& b) { put32(b, 0x3C, b.size()); }, "no PE header"},
        {"image of 1 GiB", [&](auto& b) { put32(b, optional + 56, 1u << 30); },
         "implausible image size"},
        {"first section's data beyond the file",
         [&](auto& b) { put32(b, sections + 20, b.size()); }, "a section lies outside the file"},
        {"export directory beyond the image",
         [&](auto& b) { put32(b, optional + (bits == 64 ? 112 : 96), 0x7FFFFFF0); },
         "a data directory lies outside the image (entry 0)"},
        {"cut short", [&](auto& b) { b.resize(pe_at + 30); }, "outside the file"},
    };
    for (const auto& c : cases) {
      auto bytes = good;
      c.damage(bytes);
      EXPECT_NE(check_module_image(bytes, ImageFormat::Pe, bits).find(c.reason), std::string::npos)
          << c.what << ": " << check_module_image(bytes, ImageFormat::Pe, bits);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Mingw, WindowsModules,
                         ::testing::Values(Arch{32, pe::MACHINE_I386, pe::OPTIONAL_PE32},
                                           Arch{64, pe::MACHINE_AMD64, pe::OPTIONAL_PE32_PLUS}),
                         [](const auto& info) { return "Win" + std::to_string(info.param.bits); });

}  // namespace
