#pragma once
// Building URLs and form bodies. Every text that comes from outside (a user, a stored value,
// a server) goes through these, so it can never change the shape of a URL or a body.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::text {

using Fields = std::vector<std::pair<std::string, std::string>>;

// RFC 3986: letters, digits and "-._~" stay, every other byte becomes %XX (upper-case hex).
// "a+b@c.d" -> "a%2Bb%40c.d".
std::string PercentEncode(std::string_view text);
// An application/x-www-form-urlencoded body: "k=v&k2=v2", blanks as '+', the rest as above.
std::string FormUrlEncode(const Fields& fields);
// A query string without the leading '?': "k=v&k2=v2", blanks as %20.
std::string BuildQuery(const Fields& params);

}  // namespace platform::text
