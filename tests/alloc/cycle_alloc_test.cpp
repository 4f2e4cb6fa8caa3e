// (Replacing operator new with malloc underneath is what this test is for.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Panel cycles allocate nothing: neither the host core nor module code.
//
// operator new is counted in every build; malloc and friends are counted too
// where no sanitizer owns them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "panelhost/host.h"
#include "panelhost/module.h"

namespace {
std::atomic<bool> armed{false};
std::atomic<long> allocations{0};
void note() {
  if (armed.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

void* operator new(std::size_t n) {
  note();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#if !defined(__SANITIZE_ADDRESS__) && defined(__GLIBC__)
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* malloc(std::size_t n) {
  note();
  return __libc_malloc(n);
}
void* calloc(std::size_t a, std::size_t b) {
  note();
  return __libc_calloc(a, b);
}
void* realloc(void* p, std::size_t n) {
  note();
  return __libc_realloc(p, n);
}
}
#define COUNTS_MALLOC 1
#endif

namespace {

TEST(CycleAllocations, NoneInAnyModule) {
  auto modules = panelhost::available_modules();
  ASSERT_FALSE(modules.empty());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const std::string& name : modules) {
    panelhost::Host host;
    auto gauge = host.load(panelhost::resolve_module(name));
    // Give every token a value up front (the store fills outside the cycle).
    for (double v : {0.0, 1.0, 19.6 * 144, 85.05, 16383.0, -50.0, 1e300, -1e300, nan, inf}) {
      for (std::uint32_t token = 0; token < 1024; ++token) host.set_var(token, v);
      host.set_named("display", v == 0.0 ? 0 : 1);
      allocations = 0;
      armed = true;
      gauge->cycle();
      gauge->cycle();
      armed = false;
      EXPECT_EQ(allocations.load(), 0) << name << " with every token at " << v;
    }
  }
#if COUNTS_MALLOC
  // The counter itself works.
  armed = true;
  void* p = std::malloc(16);
  armed = false;
  std::free(p);
  EXPECT_EQ(allocations.load(), 1);
#endif
}

}  // namespace
