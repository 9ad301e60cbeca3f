#pragma once
// Which addresses the HTTP client will talk to: https anywhere (with the peer's certificate
// and host name verified), plain http only to this machine's loopback addresses.

#include <string>

namespace platform::http {

struct UrlCheck {
  bool ok = false;
  std::string error;   // why the address is refused (names the host, never the query)
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // as parsed; IPv6 literals keep their brackets
  std::string port;    // explicit or the scheme's default
};

// Parses and checks one absolute URL.
UrlCheck CheckUrl(const std::string& url);

// "localhost", 127.0.0.0/8 and [::1].
bool IsLoopbackHost(const std::string& host);

}  // namespace platform::http
