// Who may open the live panel, and where: the token kept in a file, and the
// addresses printed for a server that listens on every interface.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "panelhost/error.h"
#include "panelhost/quote.h"
#include "panelhost/serve/api.h"

namespace panelhost::serve::api {

namespace {

// The most a token file may hold: a token and a line end, with room to spare.
constexpr std::size_t kTokenFileBytes = 1024;

std::string reason() { return std::strerror(errno); }

// A host with a colon is an IPv6 address and gets brackets, so its colons cannot run into the
// port: ::1 with port 8080 becomes [::1]:8080. The token goes in unescaped, which works for the
// characters valid_token admits.
std::string url(std::string host, std::uint16_t port, const std::string& token) {
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  std::string out = "http://" + host + ":" + std::to_string(port) + "/";
  if (!token.empty()) out += "?token=" + token;
  return out;
}

}  // namespace

// The characters admitted here need no escaping in a URL query. The 32 hex digits of
// generate_token pass, so a created file can be read back.
bool valid_token(std::string_view token) {
  if (token.size() < 16 || token.size() > 128) return false;
  for (char c : token) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.' || c == '~';
    if (!ok) return false;
  }
  return true;
}

std::string token_from_file(const std::filesystem::path& file) {
  const std::string name = quote(file.string());
  // Opened without following a link and without blocking on a pipe.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // Only an absent file leads to a new token. An empty or damaged one is refused further down and
  // left as it is.
  if (fd < 0 && errno == ENOENT) {
    const std::string token = generate_token();
    // O_EXCL makes this fail if the file has appeared since the first open, so another process's
    // token is not overwritten. Mode 0600 satisfies the permission check on the next start.
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw HostError("cannot create the token file " + name + ": " + reason());
    const std::string line = token + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // Closed whether or not the write succeeded, and before the result is judged, because a write
    // error may show only at close.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
      ::unlink(file.c_str());
      throw HostError("cannot write the token file " + name + ": " + reason());
    }
    return token;
  }
  if (fd < 0) throw HostError("cannot read the token file " + name + ": " + reason());
  struct stat st {};
  // Asks about the open descriptor, not the path, so the file checked is the file read even if the
  // name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw HostError("the token file " + name + " is not a regular file");
  }
  // One bit for group or others is enough to refuse: 0640 leaves 040 under the mask, 0600 leaves
  // 0.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    throw HostError("the token file " + name +
                    " can be read by other users; make it yours alone (chmod 600)");
  }
  std::array<char, kTokenFileBytes> buf{};
  const ssize_t n = ::read(fd, buf.data(), buf.size());
  ::close(fd);
  if (n < 0) throw HostError("cannot read the token file " + name + ": " + reason());
  std::string_view text(buf.data(), static_cast<std::size_t>(n));
  // Line ends and spaces are dropped at the end only; a leading space stays and fails valid_token.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  if (!valid_token(text)) {
    throw HostError("the token file " + name +
                    " does not hold a token (16 to 128 letters, digits, '-', '_', '.' or '~')");
  }
  return std::string(text);
}

std::vector<std::string> open_addresses(const std::string& host, std::uint16_t port,
                                        const std::string& token) {
  const bool any4 = host == "0.0.0.0";
  const bool any6 = host == "::" || host == "[::]";
  if (!any4 && !any6) return {url(host, port, token)};
  std::vector<std::string> loopback;
  std::vector<std::string> others;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) == 0) {
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
      // getifaddrs may list an interface without an address.
      if (a->ifa_addr == nullptr || (a->ifa_flags & IFF_UP) == 0) continue;
      std::array<char, INET6_ADDRSTRLEN> text{};
      const int family = a->ifa_addr->sa_family;
      if (family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text.data(), text.size()) == nullptr) continue;
      } else if (family == AF_INET6 && any6) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
        // A link-local address needs a zone that browsers do not take.
        if (IN6_IS_ADDR_LINKLOCAL(&in->sin6_addr)) continue;
        if (::inet_ntop(AF_INET6, &in->sin6_addr, text.data(), text.size()) == nullptr) continue;
      } else {
        continue;
      }
      auto& into = (a->ifa_flags & IFF_LOOPBACK) != 0 ? loopback : others;
      const std::string u = url(text.data(), port, token);
      // Keeps each address once, in the order the system lists them.
      if (std::find(into.begin(), into.end(), u) == into.end()) into.push_back(u);
    }
    ::freeifaddrs(list);
  }
  // Loopback addresses come first in the result.
  loopback.insert(loopback.end(), others.begin(), others.end());
  // Reached when the interfaces could not be listed or none had a usable address, so the caller
  // gets at least one address.
  if (loopback.empty()) loopback.push_back(url(any4 ? "127.0.0.1" : "::1", port, token));
  return loopback;
}

}  // namespace panelhost::serve::api
