// The page's files, compiled in from host/serve/assets/ (no request reads a file).
#pragma once

#include <string_view>

namespace panelhost::serve {

struct Asset {
  std::string_view type;
  std::string_view body;
};

// The asset served at `path` ("/app.js"), or null.
const Asset* find_asset(std::string_view path);

}  // namespace panelhost::serve
