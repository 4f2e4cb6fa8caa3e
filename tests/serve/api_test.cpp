/*
 * Calls the API's helpers directly, with no server running: tokens, the addresses to open, and the
 * JSON bodies that become variable and named writes. Accepted input is judged by the value
 * returned, refused input by the exception. Token files fail with HostError and bodies with
 * ApiError, which also carries the HTTP status to answer with. The tests share no state, and only
 * the token file test touches the disk.
 */
#include "panelhost/serve/api.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "panelhost/error.h"

namespace {

namespace api = panelhost::serve::api;
using nlohmann::json;

// The near misses differ in the last character, stop one short or run one over, so neither a
// prefix nor a longer string passes. Two empty strings count as unequal: an unset token is not
// matched by sending nothing.
TEST(Token, ComparedWholeAndNeverEmpty) {
  struct Case {
    const char* given;
    const char* token;
    bool equal;
  } cases[] = {
      {"abc123", "abc123", true},   {"abc124", "abc123", false}, {"abc12", "abc123", false},
      {"abc1234", "abc123", false}, {"", "abc123", false},       {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(api::token_equal(c.given, c.token), c.equal) << c.given << " vs " << c.token;
  }
  const auto a = api::generate_token();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, api::generate_token());
}

// The token kept in a file: made up and written (owner only) on the first
// start, the same one read on the next; files that would leak it or that do
// not hold one are refused.
TEST(Token, KeptInAFileOnlyItsOwnerReads) {
  namespace fs = std::filesystem;
  // The process id keeps parallel runs apart. Leftovers are removed first, because an existing
  // token file would be read instead of created.
  const fs::path dir =
      fs::temp_directory_path() / ("panelhost_token_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "token";
  const std::string made = api::token_from_file(file);
  EXPECT_TRUE(api::valid_token(made));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(api::token_from_file(file), made);

  // The message must contain the reason, so a file refused on other grounds fails the test. An
  // exception of another type is not caught here and fails it too.
  auto refused = [&](const std::string& name, const std::string& why) {
    try {
      api::token_from_file(dir / name);
      ADD_FAILURE() << name << " was taken";
    } catch (const panelhost::HostError& e) {
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
    }
  };
  // The content is a valid token, so only the mode, 0644, can be the cause. Setting it explicitly
  // makes the result independent of the umask.
  std::ofstream(dir / "open") << made << "\n";
  fs::permissions(dir / "open", fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read);
  refused("open", "other users");
  std::ofstream(dir / "short") << "abc\n";
  fs::permissions(dir / "short", fs::perms::owner_read | fs::perms::owner_write);
  refused("short", "does not hold a token");
  // The first line alone would pass; the file is judged by all it holds, so a line break cannot
  // carry a second header along.
  std::ofstream(dir / "header") << made << "\r\nSet-Cookie: x=1\n";
  fs::permissions(dir / "header", fs::perms::owner_read | fs::perms::owner_write);
  refused("header", "does not hold a token");
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  refused("pipe", "not a regular file");
  // The target is the good token file from above, so the link itself is what gets refused.
  fs::create_symlink(file, dir / "link");
  refused("link", "cannot read");
  refused("missing/token", "cannot create");
  fs::remove_all(dir);
}

TEST(Token, OnlyWhatGoesIntoACookieAsItIs) {
  EXPECT_TRUE(api::valid_token("0123456789abcdef"));
  EXPECT_TRUE(api::valid_token("My-Cockpit_token.2026~x"));
  // Apart from "short" and the empty string, each is a 16-character token that passes above with
  // something added, so the added character is the cause and not the length.
  for (const char* bad : {"short", "0123456789abcde f", "0123456789abcdef;", "0123456789abcdef\r\n",
                          "0123456789abcdef=", ""}) {
    EXPECT_FALSE(api::valid_token(bad)) << bad;
  }
  EXPECT_FALSE(api::valid_token(std::string(129, 'a')));
}

// One address for a given host; for any address, this machine's, never the
// any-address itself, loopback first.
TEST(OpenAddresses, OnePerInterfaceForAnyAddress) {
  EXPECT_EQ(api::open_addresses("127.0.0.2", 8080, "t"),
            std::vector<std::string>{"http://127.0.0.2:8080/?token=t"});
  // An IPv6 address needs brackets to set its colons apart from the port's, and an empty token
  // leaves out the query.
  EXPECT_EQ(api::open_addresses("::1", 80, ""), std::vector<std::string>{"http://[::1]:80/"});
  const auto any = api::open_addresses("0.0.0.0", 8080, "t");
  ASSERT_FALSE(any.empty());
  EXPECT_EQ(any.front(), "http://127.0.0.1:8080/?token=t");
  for (const auto& url : any) {
    EXPECT_EQ(url.find("0.0.0.0"), std::string::npos) << url;
    EXPECT_TRUE(url.ends_with(":8080/?token=t")) << url;
  }
}

TEST(VariableWrites, NamesTokensAndExplicitNonFiniteValues) {
  // Keys may be names, hex tokens or decimal tokens: "0x53" is token 83 and "1000" is token 1000.
  const auto batch = api::variable_writes(json::parse(
      R"({"indicated_airspeed": 250.5, "0x53": 90, "1000": "nan", "heading_indicated": "-inf"})"));
  ASSERT_EQ(batch.variables.size(), 4u);
  std::map<std::uint32_t, double> got;
  for (const auto& v : batch.variables) got[v.token] = v.value;
  EXPECT_EQ(got.at(0x53), 90);
  EXPECT_TRUE(std::isnan(got.at(1000)));
}

// The spelling of non-finite values is exact: "nan" is taken above, "NaN" is refused here.
TEST(VariableWrites, RefusesWhatDoesNotHoldUp) {
  struct Case {
    const char* body;
    int status;
    const char* says;
  } cases[] = {
      {R"({"no_such_variable": 1})", 400, "no_such_variable"},
      {R"({"indicated_airspeed": "fast"})", 400, "must be a number"},
      {R"({"indicated_airspeed": "NaN"})", 400, "must be a number"},
      {R"({"indicated_airspeed": true})", 400, "must be a number"},
      {R"({"indicated_airspeed": 1e400})", 400, "finite"},
      {R"({"0": 1})", 400, "token 0"},
      {R"({})", 400, "nothing to set"},
  };
  for (const auto& c : cases) {
    try {
      // 1e400 overflows a double, so the parser discards the body. An infinity put in by hand then
      // reaches the check for finite numbers.
      json body = json::parse(c.body, nullptr, false);
      if (body.is_discarded()) body = json::object({{"indicated_airspeed", INFINITY}});
      api::variable_writes(body);
      ADD_FAILURE() << c.body << " was taken";
    } catch (const api::ApiError& e) {
      EXPECT_EQ(e.status(), c.status) << c.body;
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
          << c.body << ": " << e.what();
    }
  }
  // Each key is a different token with a valid value, so only the count can be refused.
  json many = json::object();
  for (int i = 1; i <= 600; ++i) many[std::to_string(i)] = 0;
  try {
    api::variable_writes(many);
    ADD_FAILURE() << "600 writes were taken";
  } catch (const api::ApiError& e) {
    EXPECT_EQ(e.status(), 413);
  }
  // The first body is valid JSON but no object, the second is cut off.
  EXPECT_THROW(api::parse_body("[1, 2]"), api::ApiError);
  EXPECT_THROW(api::parse_body("{\"a\": "), api::ApiError);
}

// -2147483648 is the lowest value that fits, and 2147483648 is one more than the highest.
TEST(NamedWrites, WholeNumbersIn32Bits) {
  EXPECT_EQ(api::named_writes(json::parse(R"({"display": 1})")).named.at(0).value, 1);
  EXPECT_EQ(api::named_writes(json::parse(R"({"display": -2147483648})")).named.at(0).value,
            INT32_MIN);
  for (const char* bad :
       {R"({"display": 1.5})", R"({"display": 2147483648})", R"({"display": "1"})"}) {
    EXPECT_THROW(api::named_writes(json::parse(bad)), api::ApiError) << bad;
  }
}

}  // namespace
