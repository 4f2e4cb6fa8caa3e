// A small reader for PE images (Windows DLLs and programs) as files on disk:
// headers, sections, exports, imports and resources. Every read is checked
// against the file; a malformed image throws std::runtime_error naming what is
// wrong.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace pe {

// Loads a PE file whole into memory and answers questions about its contents from that copy. The
// constructor parses the headers once into the machine fields, the data directories and the
// section list. The queries then start at a directory's address, map image addresses to file bytes
// through the section list and decode little-endian fields by fixed offsets. Address lookups go
// through at_rva to at_offset, and a range outside the section's file data or the file ends in an
// exception from fail. Tables are walked afresh on each call; nothing is cached.
inline constexpr std::uint16_t MACHINE_I386 = 0x14C;
inline constexpr std::uint16_t MACHINE_AMD64 = 0x8664;
inline constexpr std::uint16_t FILE_DLL = 0x2000;
inline constexpr std::uint16_t FILE_RELOCS_STRIPPED = 0x0001;
inline constexpr std::uint16_t OPTIONAL_PE32 = 0x10B;
inline constexpr std::uint16_t OPTIONAL_PE32_PLUS = 0x20B;
inline constexpr std::uint32_t SECTION_EXECUTE = 0x20000000;
inline constexpr std::uint32_t RESOURCE_BITMAP = 2;

// The values are slot numbers in the optional header's directory array and index directories_
// directly, so they can't be renumbered.
enum Directory { EXPORT = 0, IMPORT = 1, RESOURCE = 2, BASERELOC = 5 };

// A section has two extents: the virtual one is its place in memory, the raw one its bytes in the
// file. They may differ in size, and at_rva needs both.
struct Section {
  std::string name;
  std::uint32_t virtual_address = 0;
  std::uint32_t virtual_size = 0;
  std::uint32_t raw_offset = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t characteristics = 0;
};

// An rva of zero means the image has no such directory, which is what the queries test for.
struct DataDirectory {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
};

// Pointers from section_of and at_rva point into this object's own vectors, so they must not
// outlive it.
class Image {
 public:
  // path_ is set before anything can go wrong, because fail puts it in front of each message.
  explicit Image(const std::filesystem::path& path) : path_(path.string()) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot open");
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    parse_headers();
  }

  std::uint16_t machine() const { return machine_; }
  std::uint16_t characteristics() const { return characteristics_; }
  std::uint16_t optional_magic() const { return optional_magic_; }
  std::uint32_t entry_point() const { return entry_point_; }
  bool is_64bit() const { return optional_magic_ == OPTIONAL_PE32_PLUS; }
  const std::vector<Section>& sections() const { return sections_; }
  DataDirectory directory(int index) const {
    // An image may list fewer directories than the format defines; a slot past the end reads as an
    // absent one instead of an error.
    return index < static_cast<int>(directories_.size()) ? directories_[index] : DataDirectory{};
  }

  // The section holding `rva`, or null.
  const Section* section_of(std::uint32_t rva) const {
    for (const auto& s : sections_) {
      // A virtual size of zero falls back to the raw size, otherwise such a section would hold no
      // address at all.
      std::uint32_t extent = s.virtual_size != 0 ? s.virtual_size : s.raw_size;
      // The first test keeps the unsigned subtraction from wrapping. With a start of 0x1000 and an
      // extent of 0x200, 0x11FF is inside and 0x1200 is not.
      if (rva >= s.virtual_address && rva - s.virtual_address < extent) return &s;
    }
    return nullptr;
  }

  // `size` bytes of the image at `rva` as they stand in the file.
  const std::uint8_t* at_rva(std::uint32_t rva, std::size_t size) const {
    const Section* s = section_of(rva);
    if (s == nullptr) fail("address " + hex(rva) + " lies in no section");
    std::uint64_t within = rva - s->virtual_address;
    // A section can be larger in memory than in the file. With a virtual size of 0x300 and a raw
    // size of 0x200, an address 0x250 into it has a section but no bytes to return. The 64-bit sum
    // can't wrap.
    if (within + size > s->raw_size) fail("address " + hex(rva) + " is not backed by the file");
    return at_offset(s->raw_offset + within, size);
  }
  std::uint32_t u32_at_rva(std::uint32_t rva) const { return read32(at_rva(rva, 4)); }
  std::uint64_t u64_at_rva(std::uint32_t rva) const {
    const std::uint8_t* p = at_rva(rva, 8);
    return read32(p) | (static_cast<std::uint64_t>(read32(p + 4)) << 32);
  }
  std::string string_at_rva(std::uint32_t rva) const {
    std::string s;
    // Each byte is looked up separately, so a string may end on the last byte of its section
    // without a read past it. The length limit stops a run without a terminator.
    for (std::uint32_t i = 0;; ++i) {
      char c = static_cast<char>(*at_rva(rva + i, 1));
      if (c == '\0') return s;
      s.push_back(c);
      if (s.size() > 4096) fail("unterminated string at " + hex(rva));
    }
  }

  // The name the export directory gives the library.
  std::string export_name() const {
    DataDirectory d = directory(EXPORT);
    if (d.rva == 0) fail("no export directory");
    return string_at_rva(u32_at_rva(d.rva + 12));
  }

  // Exported names and the address each stands for.
  std::map<std::string, std::uint32_t> exports() const {
    // Names and ordinals are parallel arrays, and the ordinal is a zero-based index into the
    // function array. For i = 2 the name address is at names + 8 and the index at ordinals + 4; an
    // index of 5 leads to functions + 20. Functions exported without a name don't appear.
    std::map<std::string, std::uint32_t> out;
    DataDirectory d = directory(EXPORT);
    if (d.rva == 0) return out;
    const std::uint32_t function_count = u32_at_rva(d.rva + 20);
    const std::uint32_t name_count = u32_at_rva(d.rva + 24);
    const std::uint32_t functions = u32_at_rva(d.rva + 28);
    const std::uint32_t names = u32_at_rva(d.rva + 32);
    const std::uint32_t ordinals = u32_at_rva(d.rva + 36);
    for (std::uint32_t i = 0; i < name_count; ++i) {
      std::string name = string_at_rva(u32_at_rva(names + 4 * i));
      const std::uint8_t* o = at_rva(ordinals + 2 * i, 2);
      std::uint32_t index = o[0] | (o[1] << 8);
      if (index >= function_count) fail("export " + name + " has no address");
      out[name] = u32_at_rva(functions + 4 * index);
    }
    return out;
  }

  // Imported functions by library name as written in the image ("#N" for
  // imports by ordinal).
  std::map<std::string, std::vector<std::string>> imports() const {
    std::map<std::string, std::vector<std::string>> out;
    DataDirectory d = directory(IMPORT);
    if (d.rva == 0) return out;
    const std::uint32_t thunk_size = is_64bit() ? 8 : 4;
    for (std::uint32_t desc = d.rva;; desc += 20) {
      const std::uint32_t lookup = u32_at_rva(desc);
      const std::uint32_t name = u32_at_rva(desc + 12);
      const std::uint32_t first_thunk = u32_at_rva(desc + 16);
      // The descriptor list has no count; an entry with neither name nor first thunk ends it.
      if (name == 0 && first_thunk == 0) break;
      // Two descriptors with the same library name add to one list.
      auto& functions = out[string_at_rva(name)];
      // The lookup table is preferred because the first thunk table may hold bound addresses in
      // place of names; it serves only when there is no lookup table.
      for (std::uint32_t t = lookup != 0 ? lookup : first_thunk;; t += thunk_size) {
        std::uint64_t v = is_64bit() ? u64_at_rva(t) : u32_at_rva(t);
        if (v == 0) break;
        // The top bit of a thunk, whose width depends on the image, marks an import by ordinal. In
        // a 32-bit image 0x80000010 becomes "#16".
        const std::uint64_t ordinal_flag = is_64bit() ? (1ULL << 63) : (1ULL << 31);
        if ((v & ordinal_flag) != 0) {
          functions.push_back("#" + std::to_string(v & 0xFFFF));
        } else {
          // The two bytes skipped are the hint that stands before the name.
          functions.push_back(string_at_rva(static_cast<std::uint32_t>(v) + 2));
        }
      }
    }
    return out;
  }

  // Resources of one numeric type: id -> bytes (the first language of each).
  std::map<std::uint32_t, std::vector<std::uint8_t>> resources(std::uint32_t type) const {
    std::map<std::uint32_t, std::vector<std::uint8_t>> out;
    DataDirectory d = directory(RESOURCE);
    if (d.rva == 0) return out;
    // The tree has three levels: type, id, language. Offsets to tables and data entries count from
    // the start of the resource directory, so d.rva is added to each.
    for (const auto& [type_id, type_entry] : entries(d.rva)) {
      if (type_id != type || !type_entry.is_directory) continue;
      for (const auto& [id, id_entry] : entries(d.rva + type_entry.offset)) {
        if (!id_entry.is_directory) fail("resource " + std::to_string(id) + " has no languages");
        auto languages = entries(d.rva + id_entry.offset);
        // The third level must lead to data, not to a further table.
        if (languages.empty() || languages.front().second.is_directory) {
          fail("resource " + std::to_string(id) + " has no data");
        }
        const std::uint32_t data_entry = d.rva + languages.front().second.offset;
        // Unlike the offsets above, this is an address in the image, so d.rva is not added.
        const std::uint32_t data_rva = u32_at_rva(data_entry);
        const std::uint32_t data_size = u32_at_rva(data_entry + 4);
        const std::uint8_t* p = at_rva(data_rva, data_size);
        out[id] = std::vector<std::uint8_t>(p, p + data_size);
      }
    }
    return out;
  }

 private:
  struct Entry {
    bool is_directory = false;
    std::uint32_t offset = 0;  // from the start of the resource directory
  };

  // Numeric-id entries of one resource directory table (named ones are
  // skipped: this system uses none).
  std::vector<std::pair<std::uint32_t, Entry>> entries(std::uint32_t table) const {
    std::vector<std::pair<std::uint32_t, Entry>> out;
    const std::uint8_t* h = at_rva(table, 16);
    // Both counts are needed because named and numeric entries share one array, 8 bytes each,
    // after the 16-byte table header.
    const std::uint32_t named = h[12] | (h[13] << 8);
    const std::uint32_t ids = h[14] | (h[15] << 8);
    for (std::uint32_t i = 0; i < named + ids; ++i) {
      const std::uint32_t e = table + 16 + 8 * i;
      const std::uint32_t name = u32_at_rva(e);
      const std::uint32_t target = u32_at_rva(e + 4);
      if ((name & 0x80000000U) != 0) continue;
      // The top bit of the target tells a table from a data entry and is not part of the offset:
      // 0x80000030 is a table at 0x30.
      out.push_back({name, Entry{(target & 0x80000000U) != 0, target & 0x7FFFFFFFU}});
    }
    return out;
  }

  void parse_headers() {
    if (bytes_.size() < 0x40 || bytes_[0] != 'M' || bytes_[1] != 'Z') fail("no MZ header");
    // The field at 0x3C holds the file offset of the PE signature; all later header positions
    // derive from it.
    const std::uint32_t pe = read32(at_offset(0x3C, 4));
    if (std::memcmp(at_offset(pe, 4), "PE\0\0", 4) != 0) fail("no PE signature");
    const std::uint8_t* coff = at_offset(pe + 4, 20);
    machine_ = read16(coff);
    const std::uint16_t section_count = read16(coff + 2);
    const std::uint16_t optional_size = read16(coff + 16);
    characteristics_ = read16(coff + 18);
    // The 4-byte signature and the 20-byte COFF header come first.
    const std::uint32_t opt = pe + 24;
    const std::uint8_t* o = at_offset(opt, optional_size);
    optional_magic_ = read16(o);
    entry_point_ = read32(o + 16);
    std::uint32_t count_at = 0;
    if (optional_magic_ == OPTIONAL_PE32) {
      // Offset of the directory count. It lies 16 bytes further on in the 64-bit form, where
      // several fields are wider.
      count_at = 92;
    } else if (optional_magic_ == OPTIONAL_PE32_PLUS) {
      count_at = 108;
    } else {
      fail("unknown optional header magic " + hex(optional_magic_));
    }
    if (count_at + 4 > optional_size) fail("optional header too short");
    const std::uint32_t dir_count = read32(o + count_at);
    // The 64-bit product keeps a huge count from wrapping past the check. A 32-bit header with 16
    // directories needs 92 + 4 + 128 = 224 bytes.
    if (count_at + 4 + 8ULL * dir_count > optional_size) fail("data directories overrun");
    for (std::uint32_t i = 0; i < dir_count; ++i) {
      directories_.push_back({read32(o + count_at + 4 + 8 * i), read32(o + count_at + 8 + 8 * i)});
    }
    for (std::uint16_t i = 0; i < section_count; ++i) {
      // The section table starts where the optional header ends by its stated size, not after the
      // last directory read.
      const std::uint8_t* s = at_offset(opt + optional_size + 40U * i, 40);
      Section sec;
      // The name field is 8 bytes and has no terminator when all are used, hence the bounded
      // length.
      sec.name.assign(reinterpret_cast<const char*>(s),
                      strnlen(reinterpret_cast<const char*>(s), 8));
      sec.virtual_size = read32(s + 8);
      sec.virtual_address = read32(s + 12);
      sec.raw_size = read32(s + 16);
      sec.raw_offset = read32(s + 20);
      sec.characteristics = read32(s + 36);
      sections_.push_back(sec);
    }
  }

  const std::uint8_t* at_offset(std::uint64_t offset, std::size_t size) const {
    if (offset + size > bytes_.size()) fail("read beyond the end of the file at " + hex(offset));
    return bytes_.data() + offset;
  }
  static std::uint16_t read16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
  }
  static std::uint32_t read32(const std::uint8_t* p) {
    // The top byte is widened to unsigned before the shift, since 0x80 or more shifted by 24
    // doesn't fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
  static std::string hex(std::uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
  }
  // Being noreturn, it lets callers use a pointer or value straight after their check.
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error(path_ + ": " + what);
  }

  std::string path_;
  std::vector<std::uint8_t> bytes_;
  std::uint16_t machine_ = 0;
  std::uint16_t characteristics_ = 0;
  std::uint16_t optional_magic_ = 0;
  std::uint32_t entry_point_ = 0;
  std::vector<DataDirectory> directories_;
  std::vector<Section> sections_;
};

}  // namespace pe
