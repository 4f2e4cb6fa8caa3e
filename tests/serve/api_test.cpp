#include "panelhost/serve/api.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace api = panelhost::serve::api;
using nlohmann::json;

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

TEST(VariableWrites, NamesTokensAndExplicitNonFiniteValues) {
  const auto batch = api::variable_writes(json::parse(
      R"({"indicated_airspeed": 250.5, "0x53": 90, "1000": "nan", "heading_indicated": "-inf"})"));
  ASSERT_EQ(batch.variables.size(), 4u);
  std::map<std::uint32_t, double> got;
  for (const auto& v : batch.variables) got[v.token] = v.value;
  EXPECT_EQ(got.at(0x53), 90);
  EXPECT_TRUE(std::isnan(got.at(1000)));
}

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
  json many = json::object();
  for (int i = 1; i <= 600; ++i) many[std::to_string(i)] = 0;
  try {
    api::variable_writes(many);
    ADD_FAILURE() << "600 writes were taken";
  } catch (const api::ApiError& e) {
    EXPECT_EQ(e.status(), 413);
  }
  EXPECT_THROW(api::parse_body("[1, 2]"), api::ApiError);
  EXPECT_THROW(api::parse_body("{\"a\": "), api::ApiError);
}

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
