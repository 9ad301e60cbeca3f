/*
 * Splits an address with libcurl's URL parser and decides from the parsed parts whether it may be
 * requested. CheckUrl stops at the first failed test, leaving ok false and a reason in error,
 * while the parts read so far stay filled in. The loopback test works on the host text alone and
 * resolves no names.
 */
#include "platform/http/url_policy.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace platform::http {

namespace {

struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// libcurl allocates the string, so it is copied and then freed with curl_free; a missing part and
// a failed query both give "".
std::string Part(CURLU* u, CURLUPart what, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(u, what, &out, flags) != CURLUE_OK || !out) return {};
  std::string s(out);
  curl_free(out);
  return s;
}

std::string LowerAscii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

bool IsLoopbackHost(const std::string& raw_host) {
  std::string host = LowerAscii(raw_host);
  if (host == "localhost") return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    std::string inner = host.substr(1, host.size() - 2);
    in6_addr a6{};
    return inet_pton(AF_INET6, inner.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
  }
  in_addr a4{};
  if (inet_pton(AF_INET, host.c_str(), &a4) != 1) return false;
  return (ntohl(a4.s_addr) >> 24) == 127;
}

UrlCheck CheckUrl(const std::string& url) {
  UrlCheck r;
  std::unique_ptr<CURLU, CurlUrlDeleter> u(curl_url());
  if (!u) {
    r.error = "Out of memory";
    return r;
  }
  if (url.empty() || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    r.error = "Malformed URL";
    return r;
  }
  r.scheme = LowerAscii(Part(u.get(), CURLUPART_SCHEME));
  r.host = Part(u.get(), CURLUPART_HOST);
  // An https URL that names no port gives "443" here.
  r.port = Part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (r.scheme != "http" && r.scheme != "https") {
    r.error = "Unsupported URL scheme \"" + r.scheme + "\"";
    return r;
  }
  if (r.host.empty()) {
    r.error = "URL without a host";
    return r;
  }
  if (r.scheme == "http" && !IsLoopbackHost(r.host)) {
    r.error = "Plain http refused for non-loopback host " + r.host + "; use https";
    return r;
  }
  r.ok = true;
  return r;
}

}  // namespace platform::http
