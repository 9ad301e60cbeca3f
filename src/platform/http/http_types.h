#pragma once
// Requests and responses of the HTTP client.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::http {

enum class Method { Get, Post, Put, Delete, Head };

// Name/value pairs in insertion order; used for forms and query strings.
using Fields = std::vector<std::pair<std::string, std::string>>;

// Header list with case-insensitive names; keeps every value of a repeated header.
class Headers {
 public:
  void Add(std::string name, std::string value);
  // Replaces every header of that name with one value.
  void Set(const std::string& name, std::string value);
  void Remove(const std::string& name);
  bool Has(const std::string& name) const;
  // The first value of the header, if present.
  std::optional<std::string> Get(const std::string& name) const;
  // The first value, or the empty text.
  std::string GetOr(const std::string& name, std::string fallback = {}) const;
  std::vector<std::string> GetAll(const std::string& name) const;

  const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }
  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }
  void Clear() { entries_.clear(); }
  // Appends text to the value of the last header added (no-op when empty).
  void AppendToLast(const std::string& text) {
    if (!entries_.empty()) entries_.back().second += text;
  }

  static bool NameEquals(const std::string& a, const std::string& b);

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// A file part of a multipart form, carried in memory. A part without a file name is sent as a
// plain field (no file name; a content type only when it is not empty), so a caller that
// needs fields and files in a set order puts them all here, in that order.
struct FilePart {
  std::string field;
  std::string file_name;
  std::string content_type = "application/octet-stream";
  std::vector<std::uint8_t> data;
};

enum class BodyKind {
  None,
  Form,       // application/x-www-form-urlencoded from `form`
  Raw,        // `raw` bytes with `content_type`
  Multipart,  // multipart/form-data from `form` (text fields), then `files`
};

inline constexpr std::chrono::milliseconds kDefaultTimeout{60000};

struct Request {
  Method method = Method::Get;
  std::string url;
  Headers headers;
  BodyKind body_kind = BodyKind::None;
  Fields form;
  std::vector<std::uint8_t> raw;
  std::string content_type;
  std::vector<FilePart> files;
  // Measured on the client's clock from the moment the request is sent; zero means none.
  std::chrono::milliseconds timeout = kDefaultTimeout;

  static Request Get(std::string url);
  static Request PostForm(std::string url, Fields fields);
  static Request PostRaw(std::string url, std::vector<std::uint8_t> bytes, std::string content_type);
  static Request PostRaw(std::string url, const std::string& text, std::string content_type);
  static Request PostMultipart(std::string url, Fields fields, std::vector<FilePart> files);
  static Request Delete(std::string url);

  Request& WithHeader(std::string name, std::string value);
  Request& WithTimeout(std::chrono::milliseconds t);
};

enum class ErrorKind {
  None,
  Refused,    // the client would not send it (URL policy, bad header)
  Transport,  // connection, TLS, protocol failures
  Timeout,
  Status,    // the server answered with 400 or above
  TooLarge,  // the response exceeded the client's limit
  Aborted,
};

struct Response {
  ErrorKind error_kind = ErrorKind::None;
  // Empty on success; the status line for an error status; otherwise the failure's text.
  std::string error;
  long status_code = 0;
  // As received, e.g. "HTTP/1.1 413 Payload Too Large".
  std::string status_line;
  Headers headers;
  std::vector<std::uint8_t> body;
  // The address that gave this response, after redirects.
  std::string final_url;

  bool Succeeded() const { return error_kind == ErrorKind::None; }
  std::string Text() const { return std::string(body.begin(), body.end()); }
  const std::vector<std::uint8_t>& Bytes() const { return body; }
};

// "application/x-www-form-urlencoded" body: unreserved bytes kept, space as '+', the rest %XX.
std::string EncodeForm(const Fields& fields);
// Percent-encodes one query component (RFC 3986 unreserved kept, space as %20).
std::string EncodeQueryComponent(const std::string& text);
// Appends `?k=v&...` (or `&...` when the URL already has a query).
std::string WithQuery(const std::string& url, const Fields& params);

// The standard reason phrase of a status code, or the empty text.
const char* ReasonPhrase(long status);

}  // namespace platform::http
