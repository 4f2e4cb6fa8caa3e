/*
 * Checks the headers of an ELF shared object or a Windows DLL held in memory, before a system
 * loader acts on them. The entry point rejects the other platform's format by its signature, then
 * hands the bytes to the checker for the wanted one. Both checkers work from the outside in: fixed
 * header, tables, then the ranges those tables name, with each bound tested before bytes behind it
 * are read. The answer is a text naming the first problem found, or an empty string when none was
 * found.
 */
#include "panelhost/module_image.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace panelhost {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Reads a little-endian number from its top byte down: the bytes 34 12 give 0x1234. It does no
// bounds check, so callers must have tested the range.
std::uint64_t le(Bytes b, std::size_t at, int size) {
  std::uint64_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

// [at, at + size) inside [0, limit), without overflow.
bool inside(std::uint64_t at, std::uint64_t size, std::uint64_t limit) {
  // Testing at first keeps limit - at from wrapping below zero, and at + size is never formed. An
  // empty range exactly at the limit passes.
  return at <= limit && size <= limit - at;
}

// v & (v - 1) clears the lowest set bit, so it leaves zero for 0x1000 and 0x1000 for 0x1800. Zero
// itself is excluded, as it would pass the bit test.
bool power_of_two(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// ELF ----------------------------------------------------------------------------

constexpr std::uint16_t kEtDyn = 3;
constexpr std::uint32_t kPtLoad = 1;
constexpr std::uint32_t kPtDynamic = 2;

// The ELF machine of a host of `bits` on this processor family.
std::optional<std::uint16_t> elf_machine(int bits) {
#if defined(__x86_64__) || defined(__i386__)
  return bits == 64 ? 62 : 3;  // x86-64, i386
#elif defined(__aarch64__) || defined(__arm__)
  return bits == 64 ? 183 : 40;
#else
  (void)bits;
  // With no known machine number, check_elf skips the machine test.
  return std::nullopt;
#endif
}

// One program header, widened to 64 bits so that both ELF classes share the checks after parsing.
struct Segment {
  std::uint32_t type;
  std::uint64_t offset, vaddr, filesz, memsz, align;
};

// Dynamic tags whose value is an address inside the loaded image.
bool is_address_tag(std::int64_t tag) {
  switch (tag) {
    case 3:           // PLTGOT
    case 4:           // HASH
    case 5:           // STRTAB
    case 6:           // SYMTAB
    case 7:           // RELA
    case 12:          // INIT
    case 13:          // FINI
    case 17:          // REL
    case 23:          // JMPREL
    case 25:          // INIT_ARRAY
    case 26:          // FINI_ARRAY
    case 32:          // PREINIT_ARRAY
    case 36:          // RELR
    case 0x6ffffef5:  // GNU_HASH
    case 0x6ffffff0:  // VERSYM
    case 0x6ffffffc:  // VERDEF
    case 0x6ffffffe:  // VERNEED
      return true;
    default:
      return false;
  }
}

// The size tag that goes with an address tag, or 0.
std::int64_t size_tag_of(std::int64_t tag) {
  // Tags without a partner here, such as SYMTAB or the hash tables, give 0, and check_elf then
  // tests only their first byte.
  switch (tag) {
    case 5:
      return 10;  // STRTAB / STRSZ
    case 7:
      return 8;  // RELA / RELASZ
    case 17:
      return 18;  // REL / RELSZ
    case 23:
      return 2;  // JMPREL / PLTRELSZ
    case 25:
      return 27;  // INIT_ARRAY / INIT_ARRAYSZ
    case 26:
      return 28;  // FINI_ARRAY / FINI_ARRAYSZ
    case 32:
      return 33;  // PREINIT_ARRAY / PREINIT_ARRAYSZ
    case 36:
      return 35;  // RELR / RELRSZ
    default:
      return 0;
  }
}

std::string check_elf(Bytes b, int bits) {
  if (b.size() < 16 || std::memcmp(b.data(),
                                   "\x7f"
                                   "ELF",
                                   4) != 0) {
    return "not an ELF shared object";
  }
  // Byte 4 is the ELF class, 2 for 64-bit and 1 for 32-bit. It decides the field offsets and
  // widths used from here on.
  const bool is64 = b[4] == 2;
  if (b[4] != 1 && b[4] != 2) return "unknown ELF class";
  if (is64 != (bits == 64)) {
    return std::string("a ") + (is64 ? "64" : "32") + "-bit module; this host is " +
           std::to_string(bits) + "-bit";
  }
  if (b[5] != 1) return "not a little-endian ELF file";
  if (b[6] != 1) return "unknown ELF version";
  // The fixed header fields read below lie within these 64 or 52 bytes, so this one size test
  // covers them.
  const std::size_t ehsize = is64 ? 64 : 52;
  if (b.size() < ehsize) return "the ELF header is cut short";
  if (le(b, 16, 2) != kEtDyn) return "not a shared object";
  if (auto m = elf_machine(bits); m && le(b, 18, 2) != *m) {
    return "built for another machine (ELF machine " + std::to_string(le(b, 18, 2)) + ")";
  }
  const int word = is64 ? 8 : 4;
  const std::uint64_t phoff = le(b, is64 ? 32 : 28, word);
  const std::uint64_t phentsize = le(b, is64 ? 54 : 42, 2);
  const std::uint64_t phnum = le(b, is64 ? 56 : 44, 2);
  const std::uint64_t want_phentsize = is64 ? 56 : 32;
  // The exact entry size and the cap of 256 bound the table at 256 * 56 = 14336 bytes, so the
  // product below cannot overflow.
  if (phentsize != want_phentsize || phnum == 0 || phnum > 256) {
    return "malformed program header table";
  }
  if (!inside(phoff, phnum * phentsize, b.size())) {
    return "the program header table lies outside the file";
  }
  std::vector<Segment> segments;
  for (std::uint64_t i = 0; i < phnum; ++i) {
    const std::size_t p = static_cast<std::size_t>(phoff + i * phentsize);
    Segment s{};
    s.type = static_cast<std::uint32_t>(le(b, p, 4));
    // The two layouts differ in more than width: the 64-bit entry keeps its flags at offset 4,
    // which moves the fields after them.
    if (is64) {
      s.offset = le(b, p + 8, 8);
      s.vaddr = le(b, p + 16, 8);
      s.filesz = le(b, p + 32, 8);
      s.memsz = le(b, p + 40, 8);
      s.align = le(b, p + 48, 8);
    } else {
      s.offset = le(b, p + 4, 4);
      s.vaddr = le(b, p + 8, 4);
      s.filesz = le(b, p + 16, 4);
      s.memsz = le(b, p + 20, 4);
      s.align = le(b, p + 28, 4);
    }
    segments.push_back(s);
  }
  std::uint64_t low = UINT64_MAX;
  std::uint64_t high = 0;
  int loads = 0;
  for (const Segment& s : segments) {
    if (s.type != kPtLoad) continue;
    ++loads;
    if (!inside(s.offset, s.filesz, b.size())) return "a loaded segment lies outside the file";
    // Memory beyond the file part is filled with zeros, so memsz may be larger than filesz but not
    // smaller.
    if (s.filesz > s.memsz) return "a loaded segment is larger in the file than in memory";
    // The second test makes vaddr + memsz representable, which the span computed below relies on.
    if (s.memsz > MAX_MODULE_IMAGE_BYTES || s.vaddr > UINT64_MAX - s.memsz) {
      return "a loaded segment is implausibly large";
    }
    // Pages can be mapped only if address and file offset agree modulo the alignment: 0x3E10 and
    // 0x2E10 with 0x1000 differ by 0x1000 and pass. The subtraction may wrap, but as the alignment
    // is a power of two the remainder is still right.
    if (s.align > 1 && (!power_of_two(s.align) || (s.vaddr - s.offset) % s.align != 0)) {
      return "a loaded segment is misaligned";
    }
    low = std::min(low, s.vaddr);
    high = std::max(high, s.vaddr + s.memsz);
  }
  // Must come before the span test: with no loaded segment, low is still UINT64_MAX and high 0,
  // and high - low would wrap to 1 and pass.
  if (loads == 0) return "no loaded segments";
  if (high - low > MAX_MODULE_IMAGE_BYTES) return "the loaded segments span implausibly far";
  // The whole range has to fit in one loaded segment; a range running from one segment into the
  // next is refused. It is measured against memsz, so zero-filled memory counts.
  auto loaded = [&](std::uint64_t addr, std::uint64_t size) {
    for (const Segment& s : segments) {
      if (s.type == kPtLoad && addr >= s.vaddr && inside(addr - s.vaddr, size, s.memsz)) {
        return true;
      }
    }
    return false;
  };
  const Segment* dynamic = nullptr;
  for (const Segment& s : segments) {
    if (s.type != kPtDynamic) continue;
    if (dynamic != nullptr) return "more than one dynamic segment";
    dynamic = &s;
  }
  if (dynamic == nullptr) return "no dynamic segment";
  const std::uint64_t dyn_size = is64 ? 16 : 8;
  // At least one entry has to fit, and the file range is tested here because the table is read
  // from the file bytes below.
  if (!inside(dynamic->offset, dynamic->filesz, b.size()) || dynamic->filesz < dyn_size) {
    return "the dynamic segment lies outside the file";
  }
  if (!loaded(dynamic->vaddr, dynamic->memsz)) {
    return "the dynamic segment lies outside the loaded segments";
  }
  // The loader follows the addresses in the dynamic table without checking.
  std::vector<std::pair<std::int64_t, std::uint64_t>> entries;
  bool ended = false;
  // A partial entry at the end is not read; the table has to reach its zero tag within the whole
  // entries.
  for (std::uint64_t at = 0; at + dyn_size <= dynamic->filesz; at += dyn_size) {
    const std::size_t p = static_cast<std::size_t>(dynamic->offset + at);
    // Tags are signed, so a 32-bit tag is sign-extended to compare like a 64-bit one.
    const auto tag = static_cast<std::int64_t>(
        is64 ? le(b, p, 8) : static_cast<std::uint64_t>(static_cast<std::int32_t>(le(b, p, 4))));
    const std::uint64_t value = le(b, p + static_cast<std::size_t>(word), word);
    if (tag == 0) {
      ended = true;
      break;
    }
    entries.emplace_back(tag, value);
  }
  if (!ended) return "the dynamic table does not end";
  // Gives the first entry with the tag. The optional tells an absent tag from one whose value is
  // zero.
  auto value_of = [&](std::int64_t tag) -> std::optional<std::uint64_t> {
    for (const auto& [t, v] : entries) {
      if (t == tag) return v;
    }
    return std::nullopt;
  };
  for (const auto& [tag, value] : entries) {
    if (!is_address_tag(tag)) continue;
    // At least one byte is required. With a segment at 0x1000 of size 0x200, the address 0x1200
    // would pass with size 0 but fails with size 1.
    std::uint64_t size = 1;
    if (const std::int64_t st = size_tag_of(tag); st != 0) {
      const auto sz = value_of(st);
      if (sz) size = std::max<std::uint64_t>(*sz, 1);
    }
    if (!loaded(value, size)) {
      return "the dynamic table points outside the loaded segments (tag " + std::to_string(tag) +
             ")";
    }
  }
  const auto strsz = value_of(10);
  // Tag 5 is the string table's address and tag 10 its size; the size is needed for the name
  // offsets below.
  if (!value_of(5) || !strsz) return "the dynamic table has no string table";
  for (const auto& [tag, value] : entries) {
    // NEEDED, SONAME, RPATH, RUNPATH: offsets into the string table.
    if ((tag == 1 || tag == 14 || tag == 15 || tag == 29) && value >= *strsz) {
      return "a name in the dynamic table lies outside the string table";
    }
  }
  return {};
}

// PE -----------------------------------------------------------------------------

std::string check_pe(Bytes b, int bits) {
  // 64 bytes is the length of the DOS header, whose last field, at 0x3C, holds the offset of the
  // PE header.
  if (b.size() < 64 || b[0] != 'M' || b[1] != 'Z') return "not a Windows DLL";
  const std::uint64_t pe = le(b, 0x3C, 4);
  // 24 bytes are the 4-byte signature and the 20-byte COFF header, so the COFF fields below can be
  // read without another test.
  if (!inside(pe, 24, b.size()) || std::memcmp(b.data() + pe, "PE\0\0", 4) != 0) {
    return "not a Windows DLL (no PE header)";
  }
  const std::size_t coff = static_cast<std::size_t>(pe + 4);
  const auto machine = static_cast<std::uint16_t>(le(b, coff, 2));
  const std::uint64_t sections = le(b, coff + 2, 2);
  const std::uint64_t optional_size = le(b, coff + 16, 2);
  const std::uint64_t characteristics = le(b, coff + 18, 2);
  const std::uint16_t native_machine = bits == 64 ? 0x8664 : 0x14C;
  if (machine != native_machine) {
    // The other x86 width gets a message about bits, which tells a user more than a machine
    // number.
    if (machine == 0x14C || machine == 0x8664) {
      return std::string("a ") + (machine == 0x14C ? "32" : "64") + "-bit module; this host is " +
             std::to_string(bits) + "-bit";
    }
    return "built for another machine (PE machine " + std::to_string(machine) + ")";
  }
  if ((characteristics & 0x2000) == 0) return "not a DLL";
  if (sections == 0 || sections > 96) return "malformed section table";
  const std::size_t opt = coff + 20;
  if (!inside(opt, optional_size, b.size())) return "the optional header lies outside the file";
  const bool plus = machine == 0x8664;
  // The length of the optional header before its data directories, longer in the 64-bit form
  // because some fields take 8 bytes. The last field read below, the directory count at 108 or 92,
  // ends exactly at this length.
  const std::uint64_t min_optional = plus ? 112 : 96;
  if (optional_size < min_optional || le(b, opt, 2) != (plus ? 0x20Bu : 0x10Bu)) {
    return "malformed optional header";
  }
  const std::uint64_t section_alignment = le(b, opt + 32, 4);
  const std::uint64_t file_alignment = le(b, opt + 36, 4);
  const std::uint64_t image_size = le(b, opt + 56, 4);
  const std::uint64_t headers_size = le(b, opt + 60, 4);
  const std::uint64_t directories = le(b, opt + (plus ? 108 : 92), 4);
  if (!power_of_two(section_alignment) || !power_of_two(file_alignment)) {
    return "misaligned sections";
  }
  if (image_size == 0 || image_size > MAX_MODULE_IMAGE_BYTES) return "implausible image size";
  if (headers_size > b.size() || headers_size > image_size) return "implausible header size";
  // The directories must fit in the declared optional header, already known to lie in the file: 16
  // of them in the 64-bit form need 112 + 128 = 240 bytes.
  if (directories > 16 || min_optional + directories * 8 > optional_size) {
    return "malformed data directories";
  }
  for (std::uint64_t i = 0; i < directories; ++i) {
    const std::size_t d = static_cast<std::size_t>(opt + min_optional + i * 8);
    const std::uint64_t rva = le(b, d, 4);
    const std::uint64_t size = le(b, d + 4, 4);
    // The certificate table (4) holds a file offset, not an address.
    if (i == 4 || (rva == 0 && size == 0)) continue;
    if (!inside(rva, size, image_size)) {
      return "a data directory lies outside the image (entry " + std::to_string(i) + ")";
    }
  }
  const std::uint64_t table = opt + optional_size;
  // The section count was capped at 96, so the table takes at most 3840 bytes.
  if (!inside(table, sections * 40, b.size())) return "the section table lies outside the file";
  for (std::uint64_t i = 0; i < sections; ++i) {
    const std::size_t s = static_cast<std::size_t>(table + i * 40);
    const std::uint64_t virtual_size = le(b, s + 8, 4);
    const std::uint64_t rva = le(b, s + 12, 4);
    const std::uint64_t raw_size = le(b, s + 16, 4);
    const std::uint64_t raw_at = le(b, s + 20, 4);
    // A section with only uninitialised data has no bytes in the file, so its file offset is not
    // looked at.
    if (raw_size != 0 && !inside(raw_at, raw_size, b.size())) {
      return "a section lies outside the file";
    }
    // Either size can be the larger one: file data is padded to the file alignment, and memory can
    // go on past the file data. The larger one has to fit.
    if (!inside(rva, std::max(virtual_size, raw_size), image_size)) {
      return "a section lies outside the image";
    }
  }
  return {};
}

}  // namespace

std::string check_module_image(std::span<const std::uint8_t> bytes, ImageFormat format, int bits) {
  // The signatures are tested here for the sake of a clear message about a module built for the
  // other platform. Bytes with neither signature go on to the checker, which refuses them.
  const bool elf = bytes.size() >= 4 && std::memcmp(bytes.data(),
                                                    "\x7f"
                                                    "ELF",
                                                    4) == 0;
  const bool mz = bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
  if (format == ImageFormat::Elf) {
    if (mz) return "a Windows DLL; this host loads ELF shared objects";
    return check_elf(bytes, bits);
  }
  if (elf) return "an ELF shared object; this host loads Windows DLLs";
  return check_pe(bytes, bits);
}

}  // namespace panelhost
