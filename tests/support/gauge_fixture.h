// Loading built modules in tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "panelhost/host.h"
#include "panelhost/module.h"

namespace paneltest {

// A host with one gauge loaded from the built module of a deliverable.
struct LoadedGauge {
  // The default options give a host as Host::Options builds it; pass others to change the host
  // before the gauge is loaded into it.
  explicit LoadedGauge(const std::string& deliverable,
                       panelhost::Host::Options options = panelhost::Host::Options{})
      : host(options), gauge(host.load(panelhost::resolve_module(deliverable))) {}

  // Returns the first element with that name, passing over elements that have none. An unknown
  // name records a test failure and yields the first element, so the test runs on; the gauge must
  // therefore have at least one element.
  const panelhost::ElementState& element(const std::string& name) const {
    for (const auto& e : gauge->elements()) {
      if (e.header->name != nullptr && name == e.header->name) return e;
    }
    ADD_FAILURE() << "no element named " << name;
    return gauge->elements().front();
  }
  double value(const std::string& name, int axis = 0) const { return element(name).values[axis]; }
  std::string text(const std::string& name) const { return element(name).text.data(); }
  bool hidden(const std::string& name) const {
    return (element(name).header->image_flags & IMAGE_HIDDEN) != 0;
  }
  bool bright(const std::string& name) const {
    return (element(name).header->image_flags & IMAGE_BRIGHT) != 0;
  }

  // Declared before gauge because the constructor calls host.load to fill gauge; the reverse order
  // of destruction also lets the gauge go while its host still exists.
  panelhost::Host host;
  std::unique_ptr<panelhost::Gauge> gauge;
};

}  // namespace paneltest
