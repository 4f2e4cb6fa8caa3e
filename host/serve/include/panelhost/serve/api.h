// The JSON API of the live panel, as pure functions of a request and the
// panel's published state: what the web server calls, and what tests call
// without a server. Requests that do not hold up are refused with ApiError
// (status and one line).
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "panelhost/serve/inputs.h"
#include "panelhost/serve/panel_loop.h"

namespace panelhost::serve::api {

class ApiError : public std::runtime_error {
 public:
  ApiError(int status, const std::string& what) : std::runtime_error(what), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// The most variables or clicks one request may carry.
inline constexpr std::size_t kMaxWrites = 512;

// Whether `given` is the token, in time that does not depend on where they differ.
bool token_equal(std::string_view given, std::string_view token);
// 32 hex digits from the system's random source.
std::string generate_token();

// A host that needs no token: 127.0.0.1, ::1 or localhost.
bool is_loopback_host(std::string_view host);

// A token a person may give: 16 to 128 letters, digits, '-', '_', '.' or '~'
// (it goes into a cookie and an address as it is).
bool valid_token(std::string_view token);
// The token kept in `file`: read when the file exists (a regular file no other
// user can read), else made up and written to a new file only its owner can
// read, so the next start serves the same token. Throws HostError.
std::string token_from_file(const std::filesystem::path& file);
// The addresses a browser opens for a server on `host`:`port`, token included:
// the host's own, or for any address (0.0.0.0, ::) one for each address of
// this machine's interfaces that are up, loopback first.
std::vector<std::string> open_addresses(const std::string& host, std::uint16_t port,
                                        const std::string& token);

// The parsed JSON body of a request; ApiError 400 when it is not a JSON object.
nlohmann::json parse_body(std::string_view body);

// {"NAME or TOKEN": VALUE, ...}: variable writes as one batch. VALUE is a
// number, or the text "nan", "inf" or "-inf" when such a value is meant; a
// number must be finite.
InputBatch variable_writes(const nlohmann::json& body);
// {"NAME": INTEGER, ...}: named-variable writes as one batch.
InputBatch named_writes(const nlohmann::json& body);
// {"x": X, "y": Y, "button": "left"|"right"|"held"} in panel pixels, or with
// "gauge": "radio_1" in that gauge's pixels.
InputBatch click(const nlohmann::json& body, const PanelLoop& loop);

// The panel's state: frame, rates, scenario, view, gauges, feed counts.
nlohmann::json state(const PanelLoop& loop, const Snapshot& snap, const FeedStatus* feed);
// Every variable the panel reads with its value, and the named variables.
nlohmann::json variables(const PanelLoop& loop, const Snapshot& snap);
// The key events logged after `after` (a sequence number).
nlohmann::json events(const Snapshot& snap, std::uint64_t after);
// What /api/ answers: the routes.
nlohmann::json index();

}  // namespace panelhost::serve::api
