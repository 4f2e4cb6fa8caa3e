#pragma once

#include <stdexcept>
#include <string>

namespace panelhost {

// Every failure the host reports to its user: one clear line.
class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace panelhost
