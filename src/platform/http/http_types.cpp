/*
 * Builds the values that requests and responses are made of: a header list that ignores the case
 * of names, ready-made requests, and percent-encoded text for form bodies and query strings.
 * Header lookups and removal all go through one name comparison, so they agree on what counts as
 * the same header. The request factories only fill in fields; nothing is encoded or checked until
 * other code calls the encoders. The two encoders share the hex helper but keep different sets of
 * characters, so their outputs are not interchangeable. Nothing here locks, so an object shared
 * between threads needs outside synchronization.
 */
#include "platform/http/http_types.h"

#include <algorithm>
#include <cctype>

namespace platform::http {

namespace {

// The cast to unsigned char is required: std::tolower is undefined for negative values other than
// EOF, which a signed char holds for bytes above 0x7F.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

const char kHex[] = "0123456789ABCDEF";

// The high four bits pick the first digit and the low four the second, so 0xE9 gives "%E9". Taking
// an unsigned char keeps both indexes within 0 to 15.
void AppendPercent(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

// Explicit ASCII ranges keep the result independent of the locale, so bytes of multi-byte
// characters are always escaped.
bool IsAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// The size test must come first, because std::equal is given only the start of b and would read
// past its end if b were shorter.
bool Headers::NameEquals(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

void Headers::Add(std::string name, std::string value) {
  entries_.emplace_back(std::move(name), std::move(value));
}

// The new entry goes to the end of the list, so replacing a header also changes its position.
void Headers::Set(const std::string& name, std::string value) {
  Remove(name);
  entries_.emplace_back(name, std::move(value));
}

void Headers::Remove(const std::string& name) {
  std::erase_if(entries_, [&](const auto& e) { return NameEquals(e.first, name); });
}

bool Headers::Has(const std::string& name) const { return Get(name).has_value(); }

std::optional<std::string> Headers::Get(const std::string& name) const {
  for (const auto& e : entries_)
    if (NameEquals(e.first, name)) return e.second;
  return std::nullopt;
}

// The fallback covers only a missing header; one that is present with an empty value returns that
// empty value.
std::string Headers::GetOr(const std::string& name, std::string fallback) const {
  auto v = Get(name);
  return v ? *v : std::move(fallback);
}

std::vector<std::string> Headers::GetAll(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& e : entries_)
    if (NameEquals(e.first, name)) out.push_back(e.second);
  return out;
}

// Method, body kind and time-out keep the defaults of Request: a GET without a body and
// kDefaultTimeout.
Request Request::Get(std::string url) {
  Request r;
  r.url = std::move(url);
  return r;
}

Request Request::PostForm(std::string url, Fields fields) {
  Request r;
  r.method = Method::Post;
  r.url = std::move(url);
  r.body_kind = BodyKind::Form;
  r.form = std::move(fields);
  return r;
}

Request Request::PostRaw(std::string url, std::vector<std::uint8_t> bytes, std::string content_type) {
  Request r;
  r.method = Method::Post;
  r.url = std::move(url);
  r.body_kind = BodyKind::Raw;
  r.raw = std::move(bytes);
  r.content_type = std::move(content_type);
  return r;
}

// Copies by iterator range, so zero bytes inside the text are kept, then hands over to the byte
// overload.
Request Request::PostRaw(std::string url, const std::string& text, std::string content_type) {
  return PostRaw(std::move(url), std::vector<std::uint8_t>(text.begin(), text.end()),
                 std::move(content_type));
}

Request Request::PostMultipart(std::string url, Fields fields, std::vector<FilePart> files) {
  Request r;
  r.method = Method::Post;
  r.url = std::move(url);
  r.body_kind = BodyKind::Multipart;
  r.form = std::move(fields);
  r.files = std::move(files);
  return r;
}

Request Request::Delete(std::string url) {
  Request r;
  r.method = Method::Delete;
  r.url = std::move(url);
  return r;
}

// Adds rather than replaces, so calling it twice with one name leaves two entries. The returned
// reference is to this same request; when chaining on a temporary, copy the result within the same
// expression.
Request& Request::WithHeader(std::string name, std::string value) {
  headers.Add(std::move(name), std::move(value));
  return *this;
}

Request& Request::WithTimeout(std::chrono::milliseconds t) {
  timeout = t;
  return *this;
}

// Pairs keep their order and duplicates, and an empty value still gets its '='. For example, {"a
// b", "1&2"} becomes "a+b=1%262": separators inside names and values are escaped, so only the real
// ones stay bare.
std::string EncodeForm(const Fields& fields) {
  std::string out;
  auto encode = [&out](const std::string& s) {
    for (unsigned char c : s) {
      if (IsAlnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
        out += static_cast<char>(c);
      else if (c == ' ')
        out += '+';
      else
        AppendPercent(out, c);
    }
  };
  bool first = true;
  for (const auto& [k, v] : fields) {
    if (!first) out += '&';
    first = false;
    encode(k);
    out += '=';
    encode(v);
  }
  return out;
}

// Unlike EncodeForm, this keeps '~', escapes '*' and writes a space as "%20". It works byte by
// byte, so a two-byte UTF-8 character becomes two escapes, such as "%C3%A9".
std::string EncodeQueryComponent(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
      out += static_cast<char>(c);
    else
      AppendPercent(out, c);
  }
  return out;
}

// Expects raw names and values, since text that is already encoded would have its '%' escaped
// again. For example, "/p?x=1#top" with {"a", "b c"} gives "/p?x=1&a=b%20c#top".
std::string WithQuery(const std::string& url, const Fields& params) {
  if (params.empty()) return url;
  // A fragment, if any, stays at the end.
  std::string base = url;
  std::string fragment;
  // The fragment is cut off before the search for '?', because a '?' after '#' does not start a
  // query: "/p#a?b" must get '?' as its separator, not '&'.
  if (auto hash = base.find('#'); hash != std::string::npos) {
    fragment = base.substr(hash);
    base.resize(hash);
  }
  char sep = base.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [k, v] : params) {
    base += sep;
    sep = '&';
    base += EncodeQueryComponent(k);
    base += '=';
    base += EncodeQueryComponent(v);
  }
  return base + fragment;
}

// Returns string literals, so the pointer is never null, stays valid for the whole run and must
// not be freed. A code not listed, such as 418, gives the empty text.
const char* ReasonPhrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

}  // namespace platform::http
