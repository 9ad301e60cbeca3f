/*
 * Checks the URL rules, the two text encoders and the header list with literal inputs and exact
 * expected results. It needs no server, because each call works on strings alone and no state
 * passes between tests.
 */
#include <gtest/gtest.h>

#include "platform/http/http_types.h"
#include "platform/http/url_policy.h"

namespace {

using namespace platform::http;

TEST(UrlPolicy, PlainHttpOnlyToLoopback) {
  struct Case {
    const char* url;
    bool ok;
  };
  // Loopback covers the whole 127.x.x.x block, localhost in any letter case, and [::1]. Names that
  // merely begin like one, and the IPv4-mapped form, are refused.
  const Case cases[] = {
      {"https://backend.example.com/ovcore/login", true},
      {"http://127.0.0.1:8080/ovcore/", true},
      {"http://127.9.8.7/", true},
      {"http://localhost:1/", true},
      {"http://LOCALHOST/", true},
      {"http://[::1]:5000/", true},
      {"HTTP://127.0.0.1/", true},
      {"http://backend.example.com/", false},
      {"http://128.0.0.1/", false},
      {"http://[::2]/", false},
      {"http://[::ffff:127.0.0.1]/", false},
      {"http://localhost.example.com/", false},
      {"http://127.0.0.1.nip.io/", false},
      {"ftp://127.0.0.1/", false},
      {"//127.0.0.1/", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto check = CheckUrl(c.url);
    EXPECT_EQ(check.ok, c.ok) << c.url << " " << check.error;
    if (!c.ok) {
      EXPECT_FALSE(check.error.empty()) << c.url;
    }
  }
  EXPECT_EQ(CheckUrl("https://h.example/x?token=secret").port, "443");
  // This URL is refused, so an error text exists; it must not repeat the query, which may carry a
  // token.
  EXPECT_EQ(CheckUrl("http://h.example/x?token=secret").error.find("secret"), std::string::npos);
}

TEST(Encoding, FormAndQuery) {
  // Form encoding writes a space as + and escapes ~, while WithQuery below writes %20 and keeps ~.
  EXPECT_EQ(EncodeForm({{"access_key", "a b"}, {"x&y", "1=2+3"}, {"e", "é*~"}}),
            "access_key=a+b&x%26y=1%3D2%2B3&e=%C3%A9*%7E");
  EXPECT_EQ(EncodeForm({}), "");
  EXPECT_EQ(WithQuery("https://h/ovcore/firmware", {{"hw", "OVAV3 rev"}, {"sw", "1.0/2"}, {"fw", "0.0.0"}}),
            "https://h/ovcore/firmware?hw=OVAV3%20rev&sw=1.0%2F2&fw=0.0.0");
  // An existing query is extended with &, and the new pair goes before the fragment.
  EXPECT_EQ(WithQuery("https://h/p?a=1#frag", {{"b", "~"}}), "https://h/p?a=1&b=~#frag");
}

TEST(HeadersTest, CaseInsensitiveWithAllValues) {
  Headers h;
  h.Add("Set-Cookie", "a");
  h.Add("set-cookie", "b");
  h.Add("Content-Type", "text/plain");
  EXPECT_EQ(h.GetAll("SET-COOKIE"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(h.Get("content-type"), "text/plain");
  // Set replaces both earlier values, whatever the case of the name.
  h.Set("SET-cookie", "c");
  EXPECT_EQ(h.GetAll("Set-Cookie"), (std::vector<std::string>{"c"}));
  h.Remove("content-TYPE");
  EXPECT_FALSE(h.Has("Content-Type"));
  EXPECT_EQ(h.GetOr("Missing", "dflt"), "dflt");
}

}  // namespace
