/*
 * Gathers bitmap definitions in one process-wide list, filled by Registrar constructors. The
 * queries return copies, so callers can't alter the list, and they see just what was registered
 * before the call.
 */
#include <algorithm>
#include <set>

#include "artwork/art.h"

namespace art {
namespace {

std::vector<BitmapDef>& registry() {
  // Built on first use, so a Registrar constructed during static initialisation finds a live
  // vector whatever the order of source files.
  static std::vector<BitmapDef> defs;
  return defs;
}

bool by_name_then_id(const BitmapDef& a, const BitmapDef& b) {
  if (a.deliverable != b.deliverable) return a.deliverable < b.deliverable;
  return a.id < b.id;
}

}  // namespace

Registrar::Registrar(const char* deliverable, std::uint32_t id, int width, int height, DrawFn draw,
                     std::initializer_list<Rgb> keys, int bits) {
  registry().push_back(BitmapDef{deliverable, id, width, height, draw, keys, bits});
}

std::vector<BitmapDef> registered_bitmaps() {
  std::vector<BitmapDef> all = registry();
  // Entries equal in both name and id may come out in either order.
  std::sort(all.begin(), all.end(), by_name_then_id);
  return all;
}

std::vector<BitmapDef> bitmaps_of(const std::string& deliverable) {
  std::vector<BitmapDef> out;
  // Filtering keeps the sorted order, so matches come out by ascending id; an unknown name gives
  // an empty vector.
  for (const BitmapDef& d : registered_bitmaps()) {
    if (d.deliverable == deliverable) out.push_back(d);
  }
  return out;
}

std::vector<std::string> deliverables() {
  std::set<std::string> names;
  // The set sorts and drops repeats: b, a, b gives a, b.
  for (const BitmapDef& d : registry()) names.insert(d.deliverable);
  return {names.begin(), names.end()};
}

}  // namespace art
