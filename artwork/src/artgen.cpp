// artgen: draws the bitmaps of one deliverable and writes them as BMP files
// plus the sources that put them into the module:
//   artgen --list
//   artgen [--png] <deliverable> <outdir>
//   artgen --click-sound <file.wav>
// <outdir>/<id>.bmp      one 8-bit palettised (or 24-bit) BMP per bitmap, id in
//                        four lower-case hex digits
// <outdir>/bitmaps.cpp   the GaugeBitmaps table of the native build
// <outdir>/bitmaps.rc    BITMAP resources of the Windows build
// <outdir>/<id>.png      with --png: enlarged previews for people to look at
// Output is byte-identical from run to run; files whose contents did not
// change are not rewritten. --click-sound writes the click sound that ships
// beside the modules (artwork/sound.h).
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "artwork/art.h"
#include "artwork/image.h"
#include "artwork/sound.h"

namespace fs = std::filesystem;

namespace {

std::string hex_id(std::uint32_t id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04x", id);
  return buf;
}

// Writes the file unless it already holds `bytes` (and `force` is false);
// sets *changed when it wrote.
bool write_if_changed(const fs::path& path, const std::string& bytes, bool* changed = nullptr,
                      bool force = false) {
  if (!force) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (old == bytes) return true;
    }
  }
  if (changed != nullptr) *changed = true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// The artwork must be drawn with the Liberation fonts, not whatever fontconfig
// would substitute for them.
bool fonts_present() {
  bool ok = true;
  for (const char* family : {"Liberation Sans", "Liberation Sans Narrow"}) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* found = nullptr;
    if (match == nullptr || FcPatternGetString(match, FC_FAMILY, 0, &found) != FcResultMatch ||
        std::strcmp(reinterpret_cast<const char*>(found), family) != 0) {
      std::fprintf(stderr, "artgen: font \"%s\" not found (install fonts-liberation)\n", family);
      ok = false;
    }
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
  }
  return ok;
}

std::string bitmaps_cpp(
    const std::string& deliverable,
    const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& files) {
  std::ostringstream s;
  s << "// Bitmaps of " << deliverable << ", written by artgen. Do not edit.\n"
    << "#include \"frame/host_records.h\"\n\n";
  if (!files.empty()) s << "namespace {\n\n";
  for (const auto& [id, bytes] : files) {
    s << "const unsigned char bmp_" << hex_id(id) << "[" << bytes.size() << "] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i % 24 == 0) s << "\n   ";
      s << ' ' << static_cast<unsigned>(bytes[i]) << ',';
    }
    s << "\n};\n\n";
  }
  if (!files.empty()) s << "}  // namespace\n\n";
  s << "extern \"C\" GAUGE_EXPORT const GAUGE_BITMAP_RESOURCE GaugeBitmaps[] = {\n";
  for (const auto& [id, bytes] : files) {
    s << "    {0x" << hex_id(id) << ", bmp_" << hex_id(id) << ", " << bytes.size() << "},\n";
  }
  s << "    {0, nullptr, 0},\n};\n";
  return s.str();
}

std::string bitmaps_rc(
    const std::string& deliverable, const fs::path& outdir,
    const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& files) {
  std::ostringstream s;
  s << "// Bitmaps of " << deliverable << ", written by artgen. Do not edit.\n";
  for (const auto& [id, bytes] : files) {
    s << id << " BITMAP \"" << (outdir / (hex_id(id) + ".bmp")).generic_string() << "\"\n";
  }
  return s.str();
}

int usage() {
  std::fprintf(stderr,
               "usage: artgen --list\n"
               "       artgen [--png] <deliverable> <outdir>\n"
               "       artgen --click-sound <file.wav>\n");
  return 2;
}

int run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--list") {
    for (const std::string& name : art::deliverables()) {
      std::printf("%-20s", name.c_str());
      for (const art::BitmapDef& d : art::bitmaps_of(name)) {
        std::printf(" 0x%04x(%dx%d)", d.id, d.width, d.height);
      }
      std::printf("\n");
    }
    return 0;
  }
  if (args.size() == 2 && args[0] == "--click-sound") {
    const std::vector<std::uint8_t> wav =
        art::encode_wav(art::click_samples(), art::kClickSampleRate);
    return write_if_changed(args[1], std::string(wav.begin(), wav.end())) ? 0 : 1;
  }
  bool png = false;
  if (!args.empty() && args[0] == "--png") {
    png = true;
    args.erase(args.begin());
  }
  if (args.size() != 2) return usage();
  const std::string deliverable = args[0];
  std::error_code ec;
  const fs::path outdir = fs::absolute(args[1], ec);
  if (ec || (fs::create_directories(outdir, ec), ec)) {
    std::fprintf(stderr, "artgen: cannot create %s\n", args[1].c_str());
    return 1;
  }
  if (!fonts_present()) return 1;

  std::vector<art::BitmapDef> defs = art::bitmaps_of(deliverable);
  if (defs.empty()) {
    std::fprintf(stderr, "artgen: warning: no artwork registered for \"%s\"\n",
                 deliverable.c_str());
  }
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> files;
  bool bmp_changed = false;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    const art::BitmapDef& d = defs[i];
    if (i > 0 && defs[i - 1].id == d.id) {
      std::fprintf(stderr, "artgen: %s registers bitmap 0x%04x twice\n", deliverable.c_str(), d.id);
      return 1;
    }
    art::Image image = art::render(d);
    if (image.pixels.empty()) return 1;
    std::vector<std::uint8_t> bytes;
    if (d.bits == 24) {
      bytes = art::encode_bmp24(image);
    } else {
      art::Palettised p = art::quantise(image, d.keys);
      bytes = art::encode_bmp8(p);
      image = art::expand(p);
    }
    fs::path bmp = outdir / (hex_id(d.id) + ".bmp");
    if (!write_if_changed(bmp, std::string(bytes.begin(), bytes.end()), &bmp_changed)) return 1;
    if (png) {
      int longest = std::max(d.width, d.height);
      int scale = longest <= 64 ? 8 : longest <= 256 ? 4 : 2;
      fs::path preview = outdir / (hex_id(d.id) + ".png");
      if (!art::write_png_preview(image, scale, preview.string())) {
        std::fprintf(stderr, "artgen: cannot write %s\n", preview.c_str());
        return 1;
      }
    }
    files.emplace_back(d.id, std::move(bytes));
  }
  if (!write_if_changed(outdir / "bitmaps.cpp", bitmaps_cpp(deliverable, files))) return 1;
  // The resource compiler does not know that the script reads the BMP files:
  // rewrite the script whenever one of them changed.
  if (!write_if_changed(outdir / "bitmaps.rc", bitmaps_rc(deliverable, outdir, files), nullptr,
                        bmp_changed)) {
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rc = run(argc, argv);
  // Leave no caches behind, so leak checkers see a clean exit.
  art::release_font_caches();
  return rc;
}
