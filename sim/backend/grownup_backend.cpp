/*
 * Answers HTTP requests from in-memory maps and vectors that are filled both by the requests and
 * by direct calls on the backend object. The constructor binds paths to handlers. A request bound
 * through UserRoute is first resolved from its bearer token to a stored user and then handled with
 * the mutex held, while those bound through Route take the mutex themselves. Bodies pass through a
 * checker that gathers field errors, and a handler refuses before it writes anything. The direct
 * setters and getters take the same mutex and hand out copies, so a caller may run beside live
 * requests.
 */
#include "sim/backend/grownup_backend.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>

namespace sim {

namespace {

using ojson = nlohmann::ordered_json;

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Text made up of blanks alone gives an empty string. The early return matters because substr
// throws when its start is npos.
std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The ordered JSON type keeps the keys as written: loc, msg, type. A missing email comes out with
// loc ["body", "email"].
ojson Entry(const std::string& where, const std::string& field, const std::string& msg,
            const std::string& type) {
  return ojson{{"loc", {where, field}}, {"msg", msg}, {"type", type}};
}

Answer InvalidList(const ojson& entries) { return Answer::Json(422, ojson{{"detail", entries}}); }

// Reads a JSON body field by field and collects what is wrong, as the validation answer lists it.
class BodyCheck {
 public:
  // Parsing runs with exceptions off, so malformed text becomes a discarded value instead of a
  // throw. Either failure here leaves exactly one entry, because the field readers add nothing
  // while the body is unreadable.
  explicit BodyCheck(const RecordedRequest& rq) {
    body_ = nlohmann::json::parse(rq.body, nullptr, false);
    if (body_.is_discarded()) {
      errors_.push_back(
          ojson{{"loc", {"body", 0}}, {"msg", "Expecting value"}, {"type", "value_error.jsondecode"}});
    } else if (!body_.is_object()) {
      errors_.push_back(Entry("body", "__root__", "value is not a valid dict", "type_error.dict"));
    }
  }
  bool Readable() const { return body_.is_object(); }
  // A JSON null counts as absent. The contains test has to come before the lookup, since
  // operator[] on a const object requires the key to exist.
  bool Has(const char* key) const { return Readable() && body_.contains(key) && !body_[key].is_null(); }

  // Returns an empty string on failure and records the reason, so a handler can read all its
  // fields first and test Ok once. An empty string that was really sent is accepted without an
  // error, even for a required field.
  std::string Text(const char* key, bool required = true) {
    if (!Readable()) return "";
    if (!Has(key)) {
      if (required) errors_.push_back(Entry("body", key, "field required", "value_error.missing"));
      return "";
    }
    if (!body_[key].is_string()) {
      errors_.push_back(Entry("body", key, "str type expected", "type_error.str"));
      return "";
    }
    return body_[key].get<std::string>();
  }
  std::string Email(const char* key, bool required = true) {
    // Remembers whether there was text to judge. Without it, a missing or non-string address would
    // get a second entry on top of the one Text records.
    bool had = Has(key) && body_[key].is_string();
    std::string e = Text(key, required);
    auto at = e.find('@');
    if (had && (at == std::string::npos || at == 0 || e.find('.', at) == std::string::npos ||
                e.find(' ') != std::string::npos))
      errors_.push_back(Entry("body", key, "value is not a valid email address", "value_error.email"));
    return e;
  }
  // An empty optional means either absent or refused; Ok tells the two apart. A number with a
  // fraction such as 90.0 and a quoted "90" are both refused as not an integer.
  std::optional<int> Int(const char* key, bool required = true) {
    if (!Readable()) return std::nullopt;
    if (!Has(key)) {
      if (required) errors_.push_back(Entry("body", key, "field required", "value_error.missing"));
      return std::nullopt;
    }
    if (!body_[key].is_number_integer()) {
      errors_.push_back(Entry("body", key, "value is not a valid integer", "type_error.integer"));
      return std::nullopt;
    }
    return body_[key].get<int>();
  }
  bool Ok() const { return errors_.empty(); }
  Answer Refusal() const { return InvalidList(errors_); }
  const nlohmann::json& Body() const { return body_; }

 private:
  nlohmann::json body_;
  ojson errors_ = ojson::array();
};

// An IBAN: two letters, two digits, then letters and digits, 15 to 34 in all.
bool LooksLikeIban(const std::string& text) {
  std::string s;
  for (char c : text)
    if (c != ' ') s += c;
  if (s.size() < 15 || s.size() > 34) return false;
  if (!std::isalpha(static_cast<unsigned char>(s[0])) || !std::isalpha(static_cast<unsigned char>(s[1])) ||
      !std::isdigit(static_cast<unsigned char>(s[2])) || !std::isdigit(static_cast<unsigned char>(s[3])))
    return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Exactly 8 or 11 letters and digits. Unlike the IBAN test, spaces are not removed first, so a
// grouped code fails.
bool LooksLikeBic(const std::string& s) {
  return (s.size() == 8 || s.size() == 11) &&
         std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

}  // namespace

// The shared store and the request handlers. Register, Login and ResetPassword lock m themselves;
// the other handlers, the lookups and the id makers expect the caller to hold it. The mutex is not
// recursive, so a handler that runs under the lock must not call a method that locks again.
struct GrownUpBackend::Impl {
  ScriptedHttpServer server;
  mutable std::mutex m;
  // ById and ByEmail return pointers into this vector. They hold only while m is held and until
  // the next push_back, which may move the elements.
  std::vector<GrownUpUser> users;
  // One user may own several tokens: each login adds one and leaves the earlier ones valid.
  std::map<std::string, std::string> tokens;  // token -> user id
  std::map<std::string, GrownUpEligibility> eligibility;
  std::map<std::string, InsuranceCustomer> customers;
  std::vector<InsuranceClaim> claims;
  std::vector<ClaimDocument> documents;
  std::vector<GrownUpDevice> devices;
  std::vector<GrownUpReset> resets;
  // Kept in the order they were added. The answer for the last n relies on that order being oldest
  // first.
  std::map<std::string, std::vector<ojson>> sessions;
  std::map<std::string, ojson> recommendations, streaks, benchmarks, reports;
  std::map<std::string, std::pair<int, float>> points;
  std::vector<ojson> quiz;
  // The raw text is kept, not a parsed value, so a reader gets back the same bytes that were
  // stored.
  std::map<std::pair<std::string, std::string>, std::string> gameData;  // user, game name
  std::map<std::string, std::string> currency;
  // Does not advance by itself, so dates in answers stay predictable until SetNow replaces the
  // text.
  std::string now = "2026-01-01T00:00:00";
  // Shared by tokens and every kind of id, so numbers under one prefix can have gaps. On a fresh
  // backend the first registration takes "gu-user-1", its token takes 2, and a customer created
  // next gets QL-3, SUB-4 and POL-5.
  std::uint64_t counter = 0;
  std::mt19937_64 rng{std::random_device{}()};

  // The counter makes each token distinct even if the random part repeats. The longest text is 3 +
  // 20 + 1 + 16 characters plus the terminator, 41 in all, which fits the buffer. The token is
  // valid as soon as this returns.
  std::string NewToken(const std::string& userId) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "gu-%llu-%016llx", static_cast<unsigned long long>(++counter),
                  static_cast<unsigned long long>(rng()));
    tokens[buf] = userId;
    return buf;
  }
  std::string NewId(const char* prefix) { return prefix + std::to_string(++counter); }

  GrownUpUser* ById(const std::string& id) {
    for (auto& u : users)
      if (u.id == id) return &u;
    return nullptr;
  }
  // Addresses are compared without regard to case. Users with a blank address are skipped, so
  // several of them can exist and a blank search finds nobody.
  GrownUpUser* ByEmail(const std::string& email) {
    for (auto& u : users)
      if (!u.email.empty() && Lower(u.email) == Lower(email)) return &u;
    return nullptr;
  }

  // Returns an empty string when the header does not start with "Bearer ", matched with that exact
  // case. Issued tokens begin with "gu-", so the empty result finds no token and ends in a 401.
  static std::string BearerToken(const RecordedRequest& rq) {
    std::string h = rq.Header("Authorization");
    if (h.rfind("Bearer ", 0) != 0) return "";
    return Trim(h.substr(7));
  }

  // All six fields are read before the test, so an empty object is answered with six entries
  // rather than the first one. Parsing needs no shared state and therefore happens before the lock
  // is taken.
  Answer Register(const RecordedRequest& rq) {
    BodyCheck check(rq);
    GrownUpUser u;
    u.email = Trim(check.Email("email"));
    u.password = check.Text("password");
    u.firstName = check.Text("first_name");
    u.familyName = check.Text("family_name");
    u.language = check.Text("language");
    u.country = check.Text("country");
    if (!check.Ok()) return check.Refusal();
    std::lock_guard g(m);
    // The search and the push_back below sit under one lock; otherwise two requests with the same
    // address could both pass the test.
    if (ByEmail(u.email)) return Detail(409, "user already exists with email: " + u.email);
    u.id = NewId("gu-user-");
    u.registeredAt = now;
    // Has to be set here because a GrownUpUser starts out confirmed.
    u.confirmed = false;
    users.push_back(u);
    return Answer::Json(200, UserRecord(u, NewToken(u.id)));
  }

  // The address is read as plain text, not through Email, so a malformed one leads to a 401 for an
  // unknown user instead of a 422.
  Answer Login(const RecordedRequest& rq) {
    BodyCheck check(rq);
    std::string email = Trim(check.Text("email"));
    std::string password = check.Text("password");
    if (!check.Ok()) return check.Refusal();
    std::lock_guard g(m);
    // Comes before the lookup because a blank address would otherwise be reported as an unknown
    // user. With just one of the two blank, the later checks give their own messages.
    if (email.empty() && password.empty()) return Detail(401, "username and password incorrect");
    GrownUpUser* u = ByEmail(email);
    if (!u) return Detail(401, "no user with that email");
    if (u->password != password) return Detail(401, "password incorrect");
    return Answer::Json(200, UserRecord(*u, NewToken(u->id)));
  }

  // Needs no token. An unknown address is still answered with 200, with sent_reset_email false,
  // and is recorded too. The stored password stays as it is.
  Answer ResetPassword(const RecordedRequest& rq) {
    if (!rq.HasQuery("email")) return Invalid("query", "email", "field required", "value_error.missing");
    std::string email = rq.Query("email");
    std::lock_guard g(m);
    bool known = !email.empty() && ByEmail(email);
    resets.push_back({email, known});
    return Answer::Json(200, ojson{{"email", email}, {"sent_reset_email", known}});
  }

  // All refusals come before the first write, so a refused request leaves the user unchanged. A
  // field that is absent or null keeps its old value.
  Answer UpdateUser(GrownUpUser& u, const RecordedRequest& rq) {
    BodyCheck check(rq);
    auto duration = check.Int("target_duration", false);
    // Has is asked first so that an absent address stays blank. An empty string that was sent
    // fails the email check, so the address cannot be cleared this way.
    std::string email = check.Has("email") ? Trim(check.Email("email")) : "";
    std::string first = check.Text("first_name", false), family = check.Text("family_name", false);
    std::string dob = check.Text("DOB", false), language = check.Text("language", false);
    if (!check.Ok()) return check.Refusal();
    if (!email.empty() && Lower(email) != Lower(u.email) && ByEmail(email))
      return Detail(409, "user already exists with email: " + email);
    // A user without profiles gets one, so the duration has somewhere to live. Its name comes from
    // the first name stored before this request, since the new one is written further down.
    if (duration) {
      if (u.profiles.empty())
        u.profiles.push_back({u.firstName.empty() ? "Profile" : u.firstName, *duration});
      for (auto& p : u.profiles) p.targetDuration = *duration;
    }
    if (!email.empty()) u.email = email;
    // Has separates a blank that was sent, which is stored, from an absent field, which is not.
    if (check.Has("first_name")) u.firstName = first;
    if (check.Has("family_name")) u.familyName = family;
    if (check.Has("DOB")) u.dob = dob;
    if (check.Has("language")) u.language = language;
    // Repeats the token the request came with; an update issues no new one.
    return Answer::Json(200, UserRecord(u, BearerToken(rq)));
  }

  Answer StoreDevice(GrownUpUser& u, const RecordedRequest& rq) {
    BodyCheck check(rq);
    // Called for the errors it records; the returned texts are not needed. The whole body is
    // stored afterwards, extra keys included, and sending the same device again adds another
    // entry.
    for (const char* key : {"device_model", "device_id", "device_os", "firebase_token"}) check.Text(key);
    if (!check.Ok()) return check.Refusal();
    devices.push_back({u.id, check.Body()});
    return Answer::Json(200, ojson{{"detail", "device information stored"}});
  }

  Answer EligibilityOf(const GrownUpUser& u) {
    // A user with no record set gets the struct defaults. The count test keeps operator[] from
    // inserting an entry during a read.
    const GrownUpEligibility e = eligibility.count(u.id) ? eligibility[u.id] : GrownUpEligibility{};
    return Answer::Json(200, ojson{{"user_id", u.id},
                                   {"user_email", u.email},
                                   {"user_is_insured", customers.count(u.id) > 0},
                                   {"user_is_fully_registered", e.fullyRegistered},
                                   {"user_is_registered", e.registered},
                                   {"user_is_subscribed", e.subscribed},
                                   {"user_is_old_enough", e.oldEnough},
                                   {"user_residence_eligible", e.residenceEligible},
                                   {"user_is_eligible", e.eligible}});
  }

  static Answer CustomerRecord(const GrownUpUser& u, const InsuranceCustomer& c) {
    return Answer::Json(200, ojson{{"email", u.email},
                                   {"user_id", u.id},
                                   {"ql_customer_id", c.qlCustomerId},
                                   {"subscription_id", c.subscriptionId},
                                   {"policy_id", c.policyId}});
  }

  // The form is checked for completeness, but its values are not stored: the answer takes the
  // address from the user. An existing customer is refused with 409 before eligibility is looked
  // at.
  Answer CreateCustomer(GrownUpUser& u, const RecordedRequest& rq) {
    BodyCheck check(rq);
    for (const char* key : {"first_name", "family_name", "email", "DOB", "country"}) check.Text(key);
    if (!check.Ok()) return check.Refusal();
    if (customers.count(u.id)) return Detail(409, "user is already an insurance customer");
    const GrownUpEligibility e = eligibility.count(u.id) ? eligibility[u.id] : GrownUpEligibility{};
    // Eligibility is text, not a boolean, so anything but the exact "true" is refused, "True"
    // included.
    if (e.eligible != "true") return Detail(403, "user " + u.email + " is not eligible for Quillant");
    // Braced initializers are evaluated left to right, so the three numbers rise in field order.
    InsuranceCustomer c{NewId("QL-"), NewId("SUB-"), NewId("POL-")};
    customers[u.id] = c;
    return CustomerRecord(u, c);
  }

  // Checks run in a fixed order: the query, the form, the policy, the IBAN, then the BIC. The
  // first stage that fails decides the answer.
  Answer Claim(GrownUpUser& u, const RecordedRequest& rq) {
    if (!rq.HasQuery("policy_id"))
      return Invalid("query", "policy_id", "field required", "value_error.missing");
    BodyCheck check(rq);
    ojson answer;
    // Collects the echo and the errors in one pass. Every field must be a string, the amount too:
    // 12.5 is refused and "12.5" is accepted.
    for (const char* key : {"amount", "risk_id", "bank_account_iban", "bank_account_holder",
                            "bank_account_bic", "dentist_name", "dentist_visit_date"})
      answer[key] = check.Text(key);
    if (!check.Ok()) return check.Refusal();
    // A policy of another user gets the same 404 as an unknown one, because the id is compared
    // with the caller's own customer entry alone.
    auto c = customers.find(u.id);
    if (c == customers.end() || c->second.policyId != rq.Query("policy_id"))
      return Detail(404, "no policy with that id");
    if (!LooksLikeIban(answer["bank_account_iban"].get<std::string>())) return Detail(400, "invalid IBAN");
    if (!LooksLikeBic(answer["bank_account_bic"].get<std::string>())) return Detail(400, "invalid BIC");
    // Keeps the whole received form, while the answer repeats just the seven fields read above.
    InsuranceClaim claim{NewId("claim-"), u.id, c->second.policyId, check.Body()};
    claims.push_back(claim);
    answer["claim_id"] = claim.claimId;
    answer["points_amount"] = 0;
    answer["points_amount_date"] = now;
    return Answer::Json(200, answer);
  }

  Answer Sessions(const GrownUpUser& u, const RecordedRequest& rq) {
    auto n = CountQuery(rq, "n");
    if (!n) return Invalid("query", "n", "value is not a valid integer", "type_error.integer");
    const auto& all = sessions[u.id];
    // Capping at the list size keeps the subtraction below from wrapping around. With 5 sessions
    // and n=2 the loop sends indexes 3 and 4; with n=10 it starts at 0 and sends all five.
    const std::size_t take = std::min<std::size_t>(all.size(), static_cast<std::size_t>(*n));
    ojson list = ojson::array();
    for (std::size_t i = all.size() - take; i < all.size(); ++i) list.push_back(all[i]);
    return Answer::Json(200, list);
  }

  // Accepts one to six digits and nothing else, so stoi can neither throw nor overflow: the
  // largest result is 999999. A sign is refused, which keeps the count from being negative; "0" is
  // valid and gives an empty list.
  static std::optional<int> CountQuery(const RecordedRequest& rq, const char* name) {
    const std::string text = rq.Query(name);
    if (text.empty() || text.size() > 6 || !std::all_of(text.begin(), text.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c));
        }))
      return std::nullopt;
    return std::stoi(text);
  }

  static Answer SetOrMissing(const std::map<std::string, ojson>& store, const std::string& id,
                             const char* what) {
    auto it = store.find(id);
    if (it == store.end()) return Detail(404, std::string("no ") + what + " for this user");
    return Answer::Json(200, it->second);
  }

  // The dates are required but do not select anything: the report stored for the user is returned
  // whole. An unreadable body is answered with its own single entry, otherwise each faulty part
  // gets one.
  Answer Report(const GrownUpUser& u, const RecordedRequest& rq) {
    BodyCheck check(rq);
    ojson errors = ojson::array();
    if (check.Readable())
      for (const char* part : {"coverage", "durations", "frequencies", "pressure"}) {
        const auto& body = check.Body();
        auto date = [&](const char* key) {
          return body[part].contains(key) && body[part][key].is_string() &&
                 !body[part][key].get<std::string>().empty();
        };
        // The order matters: the date lambda indexes into the part, so the part must be known to
        // exist and be an object before it runs. A blank date counts as missing.
        const bool ok =
            body.contains(part) && body[part].is_object() && date("start_date") && date("end_date");
        if (!ok) errors.push_back(Entry("body", part, "a start and an end date are required", "value_error"));
      }
    if (!check.Ok()) return check.Refusal();
    if (!errors.empty()) return InvalidList(errors);
    return SetOrMissing(reports, u.id, "report");
  }

  // The caller must hold m. Questions come out in the order they were added, and the limit is
  // tested before each one, so n=0 yields an empty array.
  Answer Quiz(const RecordedRequest& rq) {
    auto n = CountQuery(rq, "n");
    if (!n) return Invalid("query", "n", "value is not a valid integer", "type_error.integer");
    ojson list = ojson::array();
    for (const auto& q : quiz) {
      if (static_cast<int>(list.size()) >= *n) break;
      if (q.value("language", "") == rq.Query("language") && q.value("category", "") == rq.Query("category"))
        list.push_back(q);
    }
    return Answer::Json(200, list);
  }

  // Bare values such as 5 or "x" count as JSON too, not just objects and arrays. An empty text
  // does not.
  static bool IsJson(const std::string& text) {
    return !nlohmann::json::parse(text, nullptr, false).is_discarded();
  }

  Answer GetGameData(const GrownUpUser& u, const RecordedRequest& rq) {
    if (!rq.HasQuery("game_name"))
      return Invalid("query", "game_name", "field required", "value_error.missing");
    auto it = gameData.find({u.id, rq.Query("game_name")});
    if (it == gameData.end()) return Detail(404, "no game data for " + rq.Query("game_name"));
    return Answer::Text(200, it->second, "application/json");
  }

  Answer PostGameData(const GrownUpUser& u, const RecordedRequest& rq) {
    if (!rq.HasQuery("game_name"))
      return Invalid("query", "game_name", "field required", "value_error.missing");
    if (!IsJson(rq.body)) return Invalid("body", "__root__", "Expecting value", "value_error.jsondecode");
    // Replaces earlier text for the same user and game; other games of that user are untouched.
    gameData[{u.id, rq.Query("game_name")}] = rq.body;
    return Answer::Text(201, "", "application/json");
  }

  Answer ClaimDoc(GrownUpUser& u, const RecordedRequest& rq) {
    ojson errors = ojson::array();
    // Every missing part is listed at once. Passing this loop is also what allows the parts to be
    // dereferenced below.
    for (const char* name : {"file", "file_name", "file_type", "claim_id"})
      if (!rq.Part(name)) errors.push_back(Entry("body", name, "field required", "value_error.missing"));
    if (!errors.empty()) return InvalidList(errors);
    const MultipartPart& file = *rq.Part("file");
    // A part without a file name is an ordinary form field, not an upload.
    if (file.fileName.empty()) return Invalid("body", "file", "Expected UploadFile", "value_error");
    const std::string claimId = rq.Part("claim_id")->bytes;
    // The claim must belong to the caller. Another user's claim gives the same 404 as one that
    // does not exist.
    bool own = std::any_of(claims.begin(), claims.end(),
                           [&](const InsuranceClaim& c) { return c.claimId == claimId && c.userId == u.id; });
    if (!own) return Detail(404, "no claim with that id");
    // Filled by position, and all seven members are strings, so reordering the struct would mix
    // them up without a compile error.
    ClaimDocument doc{claimId,
                      NewId("file-"),
                      rq.Part("file_name")->bytes,
                      rq.Part("file_type")->bytes,
                      file.fileName,
                      file.contentType,
                      file.bytes};
    documents.push_back(doc);
    return Answer::Json(200, ojson{{"claim_id", doc.claimId},
                                   {"file_id", doc.fileId},
                                   {"file_name", doc.fileName},
                                   {"file_type", doc.fileType}});
  }
};

Answer GrownUpBackend::Detail(int status, const std::string& detail) {
  return Answer::Json(status, ojson{{"detail", detail}});
}

Answer GrownUpBackend::Invalid(const std::string& where, const std::string& field, const std::string& msg,
                               const std::string& type) {
  // The explicit array call keeps detail a list even with a single entry.
  return InvalidList(ojson::array({Entry(where, field, msg, type)}));
}

// The password is left out on purpose of the record's shape: only the fields below are sent. Users
// without profiles get an empty array, not null.
ojson GrownUpBackend::UserRecord(const GrownUpUser& u, const std::string& token) {
  ojson profiles = ojson::array();
  for (const auto& p : u.profiles)
    profiles.push_back({{"name", p.name}, {"target_duration", p.targetDuration}});
  return ojson{{"id", u.id},
               {"email", u.email},
               {"first_name", u.firstName},
               {"family_name", u.familyName},
               {"confirmed", u.confirmed},
               {"registered_at", u.registeredAt},
               {"DOB", u.dob},
               {"language", u.language},
               {"country", u.country},
               {"confirmed_at", u.confirmedAt},
               {"token", token},
               {"profiles", profiles}};
}

// Handlers capture the Impl pointer, which stays the same for the life of the backend. Those given
// to UserRoute run with the mutex already held and may use the store directly.
GrownUpBackend::GrownUpBackend() : impl_(std::make_unique<Impl>()) {
  Impl* impl = impl_.get();
  using RQ = const RecordedRequest&;
  using PP = const PathParams&;
  Route("POST", "/user/register", [impl](RQ rq, PP) { return impl->Register(rq); });
  Route("POST", "/user/login/json", [impl](RQ rq, PP) { return impl->Login(rq); });
  Route("POST", "/user/reset_password", [impl](RQ rq, PP) { return impl->ResetPassword(rq); });
  UserRoute("GET", "/user/", [](GrownUpUser& u, RQ rq, PP) {
    return Answer::Json(200, UserRecord(u, Impl::BearerToken(rq)));
  });
  UserRoute("POST", "/user/", [impl](GrownUpUser& u, RQ rq, PP) { return impl->UpdateUser(u, rq); });
  UserRoute("POST", "/user/device", [impl](GrownUpUser& u, RQ rq, PP) { return impl->StoreDevice(u, rq); });
  UserRoute("GET", "/insurance/eligibility",
            [impl](GrownUpUser& u, RQ, PP) { return impl->EligibilityOf(u); });
  UserRoute("GET", "/insurance/customer/", [impl](GrownUpUser& u, RQ, PP) {
    // Uses find because operator[] would insert a blank customer, and the mere presence of an
    // entry makes the user count as insured.
    auto c = impl->customers.find(u.id);
    if (c == impl->customers.end()) return Detail(404, "no insurance customer for this user");
    return Impl::CustomerRecord(u, c->second);
  });
  UserRoute("POST", "/insurance/customer/",
            [impl](GrownUpUser& u, RQ rq, PP) { return impl->CreateCustomer(u, rq); });
  UserRoute("POST", "/insurance/claim/", [impl](GrownUpUser& u, RQ rq, PP) { return impl->Claim(u, rq); });
  UserRoute("POST", "/insurance/claim/doc",
            [impl](GrownUpUser& u, RQ rq, PP) { return impl->ClaimDoc(u, rq); });

  // Brushing data and game data.
  UserRoute("GET", "/brush_data/", [impl](GrownUpUser& u, RQ rq, PP) { return impl->Sessions(u, rq); });
  // Having no recommendations is a normal result here, an empty array with 200, whereas a streak
  // or benchmark that is not set gives 404.
  UserRoute("GET", "/brush_data/recommendations", [impl](GrownUpUser& u, RQ, PP) {
    auto it = impl->recommendations.find(u.id);
    return Answer::Json(200, it == impl->recommendations.end() ? ojson::array() : it->second);
  });
  UserRoute("GET", "/brush_data/streak",
            [impl](GrownUpUser& u, RQ, PP) { return Impl::SetOrMissing(impl->streaks, u.id, "streak"); });
  UserRoute("GET", "/brush_data/benchmarks", [impl](GrownUpUser& u, RQ, PP) {
    return Impl::SetOrMissing(impl->benchmarks, u.id, "benchmark");
  });
  UserRoute("GET", "/brush_data/rewards", [impl](GrownUpUser& u, RQ, PP) {
    const auto p = impl->points.count(u.id) ? impl->points[u.id] : std::pair<int, float>{0, 0.0f};
    return Answer::Json(200, ojson{{"points", p.first}, {"euros", p.second}});
  });
  UserRoute("POST", "/brush_data/report", [impl](GrownUpUser& u, RQ rq, PP) { return impl->Report(u, rq); });
  // Registered through Route because it is not tied to one user: a token is required but
  // target_user_id is not. It therefore has to lock and check the token itself.
  Route("GET", "/game_data/quiz/questions", [impl](RQ rq, PP) {
    std::lock_guard g(impl->m);
    if (impl->tokens.find(Impl::BearerToken(rq)) == impl->tokens.end())
      return Detail(401, "could not validate API token");
    return impl->Quiz(rq);
  });
  UserRoute("GET", "/game_data/", [impl](GrownUpUser& u, RQ rq, PP) { return impl->GetGameData(u, rq); });
  UserRoute("POST", "/game_data/", [impl](GrownUpUser& u, RQ rq, PP) { return impl->PostGameData(u, rq); });
  UserRoute("GET", "/game_data/shared", [impl](GrownUpUser& u, RQ, PP) {
    auto it = impl->currency.find(u.id);
    return Answer::Text(200, it == impl->currency.end() ? "{}" : it->second, "application/json");
  });
  UserRoute("POST", "/game_data/currency", [impl](GrownUpUser& u, RQ rq, PP) {
    if (!Impl::IsJson(rq.body))
      return Invalid("body", "__root__", "Expecting value", "value_error.jsondecode");
    impl->currency[u.id] = rq.body;
    return Answer::Text(200, rq.body, "application/json");
  });
}

// Stops the server while Impl still exists, since the handlers hold a raw pointer to it.
GrownUpBackend::~GrownUpBackend() { Stop(); }

bool GrownUpBackend::Start() { return impl_->server.Start(); }
void GrownUpBackend::Stop() { impl_->server.Stop(); }
int GrownUpBackend::Port() const { return impl_->server.Port(); }
std::string GrownUpBackend::ApiRoot() const { return impl_->server.Origin() + kRestRoot; }
ScriptedHttpServer& GrownUpBackend::Server() { return impl_->server; }

// Adds no token check and no lock; the handler has to do what it needs. The path "/user/" is
// served as "/api/v1/user/".
void GrownUpBackend::Route(std::string method, std::string apiPath, RouteHandler handler) {
  impl_->server.Route(std::move(method), std::string(kRestRoot) + apiPath, std::move(handler));
}

void GrownUpBackend::UserRoute(std::string method, std::string apiPath, UserHandler handler) {
  Impl* impl = impl_.get();
  impl_->server.Route(std::move(method), std::string(kRestRoot) + apiPath,
                      [impl, handler = std::move(handler)](const RecordedRequest& rq, const PathParams& p) {
                        // Held until the handler returns, so the user reference stays valid and
                        // requests on these routes run one at a time. A handler that called a
                        // locking method such as AddUser would block on itself.
                        std::lock_guard g(impl->m);
                        auto t = impl->tokens.find(Impl::BearerToken(rq));
                        // A token can outlive its user id, for example after an edit that changes
                        // the id. That case ends in the same 401 as an unknown token.
                        GrownUpUser* u = t == impl->tokens.end() ? nullptr : impl->ById(t->second);
                        if (!u) return Detail(401, "could not validate API token");
                        if (!rq.HasQuery("target_user_id"))
                          return Invalid("query", "target_user_id", "field required", "value_error.missing");
                        if (rq.Query("target_user_id") != u->id)
                          return Detail(403, "not allowed to act for another user");
                        return handler(*u, rq, p);
                      });
}

std::string GrownUpBackend::AddUser(GrownUpUser user) {
  std::lock_guard g(impl_->m);
  if (user.id.empty()) user.id = impl_->NewId("gu-user-");
  // Copied before the user is moved from, because the id is needed again for the token. Replacing
  // a user leaves its earlier tokens valid, as they point to the id.
  std::string id = user.id;
  if (GrownUpUser* old = impl_->ById(id))
    *old = std::move(user);
  else
    impl_->users.push_back(std::move(user));
  return impl_->NewToken(id);
}

// Returns a copy, so the result stays usable after the lock is released, but changes to it do not
// reach the store.
std::optional<GrownUpUser> GrownUpBackend::User(const std::string& id) const {
  std::lock_guard g(impl_->m);
  if (GrownUpUser* u = impl_->ById(id)) return *u;
  return std::nullopt;
}

std::optional<GrownUpUser> GrownUpBackend::UserByEmail(const std::string& email) const {
  std::lock_guard g(impl_->m);
  if (GrownUpUser* u = impl_->ByEmail(email)) return *u;
  return std::nullopt;
}

// The callback runs under the lock, so it must not call back into the locking methods or keep the
// reference. Returns false without calling it when the id is unknown.
bool GrownUpBackend::EditUser(const std::string& id, const std::function<void(GrownUpUser&)>& edit) {
  std::lock_guard g(impl_->m);
  GrownUpUser* u = impl_->ById(id);
  if (!u) return false;
  edit(*u);
  return true;
}

// Removes the tokens, not the user, who can log in again for a new one.
void GrownUpBackend::RevokeTokens(const std::string& id) {
  std::lock_guard g(impl_->m);
  std::erase_if(impl_->tokens, [&id](const auto& t) { return t.second == id; });
}

void GrownUpBackend::SetEligibility(const std::string& userId, GrownUpEligibility eligibility) {
  std::lock_guard g(impl_->m);
  impl_->eligibility[userId] = std::move(eligibility);
}

// Skips the eligibility check that the request path makes and replaces an existing customer.
void GrownUpBackend::SetCustomer(const std::string& userId, InsuranceCustomer customer) {
  std::lock_guard g(impl_->m);
  impl_->customers[userId] = std::move(customer);
}

std::optional<InsuranceCustomer> GrownUpBackend::Customer(const std::string& userId) const {
  std::lock_guard g(impl_->m);
  auto c = impl_->customers.find(userId);
  if (c == impl_->customers.end()) return std::nullopt;
  return c->second;
}

std::vector<InsuranceClaim> GrownUpBackend::Claims() const {
  std::lock_guard g(impl_->m);
  return impl_->claims;
}

std::vector<ClaimDocument> GrownUpBackend::ClaimDocuments() const {
  std::lock_guard g(impl_->m);
  return impl_->documents;
}

std::vector<GrownUpDevice> GrownUpBackend::Devices() const {
  std::lock_guard g(impl_->m);
  return impl_->devices;
}

std::vector<GrownUpReset> GrownUpBackend::PasswordResets() const {
  std::lock_guard g(impl_->m);
  return impl_->resets;
}

// Appends to what is already there, so batches must be added oldest first for the last n to be the
// newest.
void GrownUpBackend::AddBrushSessions(const std::string& userId, std::vector<ojson> sessions) {
  std::lock_guard g(impl_->m);
  auto& list = impl_->sessions[userId];
  for (auto& s : sessions) list.push_back(std::move(s));
}

void GrownUpBackend::SetRecommendations(const std::string& userId, ojson list) {
  std::lock_guard g(impl_->m);
  impl_->recommendations[userId] = std::move(list);
}

void GrownUpBackend::SetStreak(const std::string& userId, ojson streak) {
  std::lock_guard g(impl_->m);
  impl_->streaks[userId] = std::move(streak);
}

void GrownUpBackend::SetBenchmark(const std::string& userId, ojson benchmark) {
  std::lock_guard g(impl_->m);
  impl_->benchmarks[userId] = std::move(benchmark);
}

void GrownUpBackend::SetPoints(const std::string& userId, int points, float euros) {
  std::lock_guard g(impl_->m);
  impl_->points[userId] = {points, euros};
}

void GrownUpBackend::SetBrushReport(const std::string& userId, ojson report) {
  std::lock_guard g(impl_->m);
  impl_->reports[userId] = std::move(report);
}

// Each question must be a JSON object, because the filter reads it with value(), which throws on
// other types.
void GrownUpBackend::AddQuizQuestions(std::vector<ojson> questions) {
  std::lock_guard g(impl_->m);
  for (auto& q : questions) impl_->quiz.push_back(std::move(q));
}

std::optional<std::string> GrownUpBackend::GameData(const std::string& userId,
                                                    const std::string& gameName) const {
  std::lock_guard g(impl_->m);
  auto it = impl_->gameData.find({userId, gameName});
  if (it == impl_->gameData.end()) return std::nullopt;
  return it->second;
}

// Stores the text without the JSON check that a posted body goes through.
void GrownUpBackend::SetGameData(const std::string& userId, const std::string& gameName, std::string text) {
  std::lock_guard g(impl_->m);
  impl_->gameData[{userId, gameName}] = std::move(text);
}

// Gives an empty optional when nothing is stored, where the shared route answers "{}" instead.
std::optional<std::string> GrownUpBackend::CurrencyData(const std::string& userId) const {
  std::lock_guard g(impl_->m);
  auto it = impl_->currency.find(userId);
  if (it == impl_->currency.end()) return std::nullopt;
  return it->second;
}

// Affects later registrations and claims; dates already written keep their old text.
void GrownUpBackend::SetNow(std::string dateText) {
  std::lock_guard g(impl_->m);
  impl_->now = std::move(dateText);
}

}  // namespace sim
