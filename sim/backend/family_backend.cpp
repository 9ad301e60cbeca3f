/*
 * Plays the family account service from one in-memory store of accounts, reports, rewards and
 * puzzles, and records what clients send. The constructor registers the routes. Those made with
 * AccountRoute run in a wrapper that locks the store, finds the account by the token in the "Auth"
 * header and hands it to the handler, so such a handler must not lock again. Handlers made with
 * plain Route get no lock and take it themselves, mostly after parsing the body. Tokens come from
 * Register, Login or AddAccount, and the public setters and readers work on the same store under
 * the same mutex.
 */
#include "sim/backend/family_backend.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <tuple>

namespace sim {

namespace {

using ojson = nlohmann::ordered_json;

// Used for comparing e-mails and brush ids; the stored spelling is left alone. The cast is needed
// because tolower is undefined for negative char values.
std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The body as a JSON object, or nothing.
std::optional<nlohmann::json> ObjectBody(const RecordedRequest& rq) {
  // With exceptions turned off, broken JSON comes back as a discarded value, which ends as a 400
  // instead of a throw.
  auto j = nlohmann::json::parse(rq.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// A text member: "" when absent; false when present with another type.
bool ReadText(const nlohmann::json& j, const char* key, std::string& out) {
  // A null counts as absent. In both cases "out" is left as it was, so callers pass in an empty
  // string.
  if (!j.contains(key) || j[key].is_null()) return true;
  if (!j[key].is_string()) return false;
  out = j[key].get<std::string>();
  return true;
}

// Appends to "out", which may hold part of the list when the result is false. Callers therefore
// read into a local list and drop it on failure.
bool ReadTexts(const nlohmann::json& j, const char* key, std::vector<std::string>& out) {
  if (!j.contains(key) || j[key].is_null()) return true;
  if (!j[key].is_array()) return false;
  for (const auto& e : j[key]) {
    if (!e.is_string()) return false;
    out.push_back(e.get<std::string>());
  }
  return true;
}

// A flag member that is true; anything else (absent, false, another type) reads false.
bool Flag(const nlohmann::json& j, const char* key) {
  // The type is tested first because get<bool>() throws on any other type.
  return j.contains(key) && j[key].is_boolean() && j[key].get<bool>();
}

Answer Success() { return Answer::Text(200, R"({"response": "success"})", "application/json"); }
Answer BadBody() { return FamilyBackend::Fail(400, "Invalid body"); }

}  // namespace

struct FamilyBackend::Impl {
  ScriptedHttpServer server;
  // Not recursive: code that runs under it, such as an account handler, must not call a method
  // that locks it again.
  mutable std::mutex m;
  // Pointers from the By... lookups point into this vector, and adding an account may move its
  // elements. Use them only while the lock is held.
  std::vector<FamilyAccount> accounts;
  std::vector<std::string> knownDevices;
  std::vector<std::string> resets;
  std::vector<nlohmann::json> heartbeats;
  std::vector<FamilySerialUpload> uploads;
  std::map<std::tuple<std::string, std::string, std::string>, ojson> reports;  // user, path, profile
  std::vector<nlohmann::json> recommendationLogs;
  std::vector<FamilyRedemption> redemptions;
  std::vector<FamilyCampaign> campaigns;
  std::optional<ojson> featuredGame;
  std::vector<FamilyPuzzle> puzzles;
  int puzzleBonuses = 0;
  int solvaneTotal = 0;
  // A test's own handlers of the score paths, in place of the built-in ones.
  bool scoresBuiltIn = false;
  AccountHandler scoresGet;
  AccountHandler scoresPost;
  std::string now = "2026-01-01T00:00:00";
  // Shared by tokens and user ids. In a new backend the first registration gives "user-1" and a
  // token starting "fam-2-", the next one "user-3" and "fam-4-".
  std::uint64_t counter = 0;
  std::mt19937_64 rng{std::random_device{}()};

  std::string NewToken() {
    char buf[48];
    std::snprintf(buf, sizeof buf, "fam-%llu-%016llx", static_cast<unsigned long long>(++counter),
                  static_cast<unsigned long long>(rng()));
    return buf;
  }
  std::string NewUserId() { return "user-" + std::to_string(++counter); }

  FamilyAccount* ByToken(const std::string& token) {
    // A revoked account has an empty token, so without this test an empty "Auth" value would match
    // it.
    if (token.empty()) return nullptr;
    for (auto& a : accounts)
      if (a.token == token) return &a;
    return nullptr;
  }
  FamilyAccount* ByUserId(const std::string& id) {
    for (auto& a : accounts)
      if (a.userId == id) return &a;
    return nullptr;
  }
  // Ignores case. Accounts without an e-mail are passed over, so an empty address finds none of
  // them.
  FamilyAccount* ByEmail(const std::string& email) {
    for (auto& a : accounts)
      if (!a.email.empty() && Lower(a.email) == Lower(email)) return &a;
    return nullptr;
  }

  // The "user_id" query of an account path must name the token's own account.
  static std::optional<Answer> CheckUser(const FamilyAccount& account, const RecordedRequest& rq) {
    // By now AccountRoute has answered unknown tokens with 401; what remains is a missing id (400)
    // or the id of another account (403).
    if (!rq.HasQuery("user_id")) return Fail(400, "user_id is missing");
    if (rq.Query("user_id") != account.userId) return Fail(403, "Forbidden");
    return std::nullopt;
  }

  // Score requests name the token's account and a game.
  static std::optional<Answer> CheckScoresQuery(const FamilyAccount& account, const RecordedRequest& rq) {
    if (auto refusal = CheckUser(account, rq)) return refusal;
    if (rq.Query("game_id").empty()) return Fail(400, "game_id is missing");
    return std::nullopt;
  }

  // The account's sets of a game (of one display name when `profile` is set), each with the
  // account's target time and the profile's age.
  static ojson ScoreSets(const FamilyAccount& a, const std::string& game, const std::string& profile) {
    ojson out = ojson::array();
    auto it = a.scoreSets.find(game);
    if (it == a.scoreSets.end()) return out;
    // Works on a copy, so the target time and age added below go into the answer and not into the
    // store. They follow later changes of the account for that reason.
    for (ojson set : it->second) {
      // A set without a text name counts as "", so it is listed when no profile is asked for and
      // left out otherwise.
      const std::string name =
          set.contains("display_name") && set["display_name"].is_string() ? set["display_name"].get<std::string>() : "";
      if (!profile.empty() && name != profile) continue;
      set["target_duration"] = a.targetDuration;
      // The age is filled in where a profile has exactly this name; without one the set goes out
      // as it was stored.
      for (const auto& p : a.profiles)
        if (p.name == name) set["age"] = p.age;
      out.push_back(std::move(set));
    }
    return out;
  }

  // Keeps one set per display name and game. The answer lists the game's sets of the whole
  // account, not just the posted ones.
  static Answer PostScores(FamilyAccount& a, const RecordedRequest& rq) {
    if (auto refusal = CheckScoresQuery(a, rq)) return *refusal;
    auto body = ojson::parse(rq.body, nullptr, false);
    if (body.is_discarded() || !body.is_array()) return BadBody();
    // The whole list is checked before anything is stored, so one bad set leaves the account
    // unchanged.
    for (const auto& set : body)
      if (!set.is_object() || !set.contains("display_name") || !set["display_name"].is_string() ||
          (set.contains("scores_data") && !set["scores_data"].is_object()))
        return BadBody();
    // Creates the list on the first post for a game.
    auto& kept = a.scoreSets[rq.Query("game_id")];
    for (const auto& set : body) {
      // A posted set replaces the earlier one of that name entirely; nothing is merged. If one
      // body holds a name twice, the later set wins.
      auto same = std::find_if(kept.begin(), kept.end(),
                               [&](const ojson& k) { return k["display_name"] == set["display_name"]; });
      if (same != kept.end())
        *same = set;
      else
        kept.push_back(set);
    }
    return Answer::Json(200, ScoreSets(a, rq.Query("game_id"), ""));
  }

  Answer Register(const RecordedRequest& rq) {
    auto body = ObjectBody(rq);
    FamilyAccount a;
    std::vector<std::string> ids;
    // Reads straight into a local account, so a body refused halfway leaves no trace in the store.
    if (!body || !ReadText(*body, "first_name", a.firstName) || !ReadText(*body, "last_name", a.lastName) ||
        !ReadText(*body, "email", a.email) || !ReadText(*body, "password_input", a.password) ||
        !ReadText(*body, "device_id", a.deviceId) || !ReadTexts(*body, "ondavi_id", ids))
      return BadBody();
    if (a.email.empty() || a.password.empty()) return Fail(400, "failed");
    // Held from the e-mail check to the insertion; otherwise two registrations at the same time
    // could both find the address free.
    std::lock_guard g(m);
    if (ByEmail(a.email)) return Fail(400, "An account already exists for this username.");
    a.userId = NewUserId();
    a.token = NewToken();
    a.registrationStart = now;
    if (Flag(*body, "has_agreed_to_terms")) a.agreedToTermsOn = now;
    if (Flag(*body, "has_agreed_to_marketing")) a.agreedToMarketingOn = now;
    if (!a.deviceId.empty()) knownDevices.push_back(a.deviceId);
    // Stores a copy, as the answer below is still built from the local account.
    accounts.push_back(a);
    return Answer::Json(200, AccountRecord(a));
  }

  Answer Login(const RecordedRequest& rq) {
    auto body = ObjectBody(rq);
    std::string username, password;
    if (!body || !ReadText(*body, "username", username) || !ReadText(*body, "password", password))
      return BadBody();
    std::lock_guard g(m);
    FamilyAccount* a = ByEmail(username);
    // The order of the refusals decides the text: a temporary account is reported as such whatever
    // password was sent.
    if (!a) return Fail(400, "The username incorrect.");
    if (a->temporary) return Fail(400, "Temporary account. The user has not registered in the app.");
    if (a->password != password) return Fail(400, "The password is incorrect.");
    // A new token is made just for an account whose token was revoked. Otherwise the old one is
    // returned, so a second log-in does not end the first.
    if (a->token.empty()) a->token = NewToken();
    return Answer::Json(200, AccountRecord(*a));
  }

  Answer UpdateInfo(FamilyAccount& a, const RecordedRequest& rq) {
    if (auto refusal = CheckUser(a, rq)) return *refusal;
    auto body = ObjectBody(rq);
    if (!body) return BadBody();
    if (body->contains("target_duration") && !(*body)["target_duration"].is_number_integer())
      return BadBody();
    // Collected aside and moved in after all checks, so a bad entry in the middle leaves both the
    // brushes and the target time as they were.
    std::vector<FamilyBrush> brushes;
    // A list in the body replaces all brushes, and an empty list removes them; a body without the
    // member leaves them alone.
    const bool full = body->contains("named_ondavis");
    if (full) {
      if (!(*body)["named_ondavis"].is_array()) return BadBody();
      for (const auto& e : (*body)["named_ondavis"]) {
        FamilyBrush b;
        if (!e.is_object() || !ReadText(e, "ondavi_id", b.ondaviId) || !ReadText(e, "name", b.name) ||
            !ReadText(e, "colour", b.colour))
          return BadBody();
        brushes.push_back(std::move(b));
      }
    }
    if (body->contains("target_duration")) a.targetDuration = (*body)["target_duration"].get<int>();
    // A body with nothing but the target time gets the short success text; any other accepted body
    // gets the full account record.
    if (body->size() == 1 && body->contains("target_duration")) return Success();
    if (full) a.brushes = std::move(brushes);
    // An agreement given is dated now; a "false" leaves an earlier agreement standing.
    if (Flag(*body, "has_agreed_to_terms")) a.agreedToTermsOn = now;
    if (Flag(*body, "has_agreed_to_marketing")) a.agreedToMarketingOn = now;
    return Answer::Json(200, AccountRecord(a));
  }

  // Creates, renames or extends a profile, depending on what is found. Brush ids are added to
  // those already linked: leaving one out of the body does not unlink it.
  static Answer EditProfile(FamilyAccount& a, const RecordedRequest& rq, const std::string& name) {
    if (auto refusal = CheckUser(a, rq)) return *refusal;
    auto body = ObjectBody(rq);
    std::vector<std::string> previous, ids;
    if (!body || !ReadTexts(*body, "previous_names", previous) || !ReadTexts(*body, "profile_ids", ids))
      return BadBody();
    if (body->contains("age") && !(*body)["age"].is_number_integer()) return BadBody();
    auto find = [&a](const std::string& n) {
      return std::find_if(a.profiles.begin(), a.profiles.end(),
                          [&n](const FamilyProfile& p) { return p.name == n; });
    };
    // The exact name is tried first, then the previous names in the order sent, and at last a new
    // profile is made. For "Blue" with previous names "Sky" and "Sea", an existing "Sky" becomes
    // "Blue" and keeps its ids and age.
    auto target = find(name);
    if (target == a.profiles.end()) {
      for (const auto& old : previous) {
        target = find(old);
        if (target != a.profiles.end()) break;
      }
      if (target != a.profiles.end()) {
        target->name = name;
      } else {
        a.profiles.push_back({name, {}, 0});
        // Looked up again because push_back may have moved the profiles, which would leave older
        // iterators dangling.
        target = a.profiles.end() - 1;
      }
    }
    // A brush id belongs to one profile: linking it here takes it from any other.
    for (const auto& id : ids) {
      // Compares addresses to leave out the target itself, so that its own link and spelling
      // survive.
      for (auto& p : a.profiles)
        if (&p != &*target)
          std::erase_if(p.profileIds, [&id](const std::string& x) { return Lower(x) == Lower(id); });
      // An id that differs only in case counts as linked already and is not added twice.
      if (std::none_of(target->profileIds.begin(), target->profileIds.end(),
                       [&id](const std::string& x) { return Lower(x) == Lower(id); }))
        target->profileIds.push_back(id);
    }
    // The type was checked above, since value() throws when the member has the wrong type. An
    // absent, zero or negative age leaves the stored one.
    int age = body->value("age", 0);
    if (age >= 1) target->age = age;
    return Answer::Json(200, ProfileList(a));
  }

  static Answer DeleteProfile(FamilyAccount& a, const RecordedRequest& rq, const std::string& name) {
    if (auto refusal = CheckUser(a, rq)) return *refusal;
    // The change in size tells whether a name matched; names are compared exactly, including case.
    auto before = a.profiles.size();
    std::erase_if(a.profiles, [&name](const FamilyProfile& p) { return p.name == name; });
    if (a.profiles.size() == before) return Fail(404, "Profile not found");
    return Answer::Json(200, ProfileList(a));
  }

  static Answer SetCurrentBrush(FamilyAccount& a, const RecordedRequest& rq) {
    auto body = ObjectBody(rq);
    std::string id, name;
    // The name may be missing but the id may not: the GET route takes an empty id to mean that
    // there is no current brush.
    if (!body || !ReadText(*body, "ondavi_id", id) || !ReadText(*body, "ondavi_name", name) || id.empty())
      return BadBody();
    a.currentOndaviId = id;
    a.currentOndaviName = name;
    return Answer::Json(200, ojson{{"ondavi_id", id}, {"ondavi_name", name}});
  }

  Answer PasswordReset(const RecordedRequest& rq) {
    auto body = ObjectBody(rq);
    std::string email;
    if (!body || !ReadText(*body, "login_email", email)) return BadBody();
    std::lock_guard g(m);
    // Recorded before the lookup, so PasswordResets() also lists addresses without an account.
    // Both outcomes are answered 200 and differ in the text alone.
    resets.push_back(email);
    if (!email.empty() && ByEmail(email)) return Success();
    return Answer::Text(200, R"({"response": "email not found"})", "application/json");
  }

  Answer Device(const RecordedRequest& rq) {
    auto body = ObjectBody(rq);
    std::string id;
    if (!body || !ReadText(*body, "device_id", id)) return BadBody();
    std::lock_guard g(m);
    // Ids are compared exactly. An empty id is reported as not found whatever the list holds.
    bool known = !id.empty() && std::find(knownDevices.begin(), knownDevices.end(), id) != knownDevices.end();
    return Answer::Text(200,
                        known ? R"({"response": "device exists"})" : R"({"response": "device not found"})",
                        "application/json");
  }

  Answer Heartbeat(const RecordedRequest& rq) {
    auto body = ObjectBody(rq);
    if (!body) return BadBody();
    std::lock_guard g(m);
    // Any JSON object is accepted and kept as it came.
    heartbeats.push_back(*body);
    return Success();
  }

  // Called with the store locked (account routes).
  Answer Report(const FamilyAccount& a, const RecordedRequest& rq) {
    if (auto refusal = CheckUser(a, rq)) return *refusal;
    // Cuts the root off the requested path, which leaves for example "/report/summary/week/3".
    // That has to equal the path given to SetReport, and the profile must match as well; there is
    // no fallback to another week or profile.
    const std::string path = rq.path.substr(std::string(kRestRoot).size());
    auto it = reports.find({a.userId, path, rq.Query("profile")});
    if (it == reports.end()) return Fail(404, "No report");
    return Answer::Json(200, it->second);
  }

  static Answer Statement(const FamilyAccount& a, const RecordedRequest& rq) {
    if (auto refusal = CheckUser(a, rq)) return *refusal;
    const FamilyRewards& r = a.rewards;
    // Created as an array so that an account without options answers [] and not null.
    ojson options = ojson::array();
    for (const auto& o : r.options)
      options.push_back({{"name", o.name}, {"amount", o.amount}, {"currency", o.currency}});
    return Answer::Json(200, ojson{{"earned", r.earned},
                                   {"requested", r.requested},
                                   {"received", r.received},
                                   {"available", r.available},
                                   {"minimum_points_for_paypal", r.minimumPointsForPaypal},
                                   {"redeem_options", options}});
  }

  // Redeems all available points at once. With 100 requested and 250 available, it records 250,
  // leaves 350 requested and 0 available, and a second call is refused for lack of points.
  Answer Redeem(FamilyAccount& a, const RecordedRequest& rq) {
    if (auto refusal = CheckUser(a, rq)) return *refusal;
    const std::string method = rq.Query("redeem_method");
    const std::string email = rq.Query("redeem_email");
    if (method != "ondavi" && method != "paypal") return Fail(400, "Unknown redeem method");
    FamilyRewards& r = a.rewards;
    if (r.available <= 0) return Fail(400, "No points to redeem");
    if (method == "paypal") {
      if (email.empty()) return Fail(400, "An e-mail is needed for paypal");
      // The minimum applies to paypal alone; the other method takes any amount above zero.
      if (r.available < r.minimumPointsForPaypal) return Fail(400, "Not enough points for paypal");
    }
    // Recorded before the balance is cleared, as the entry holds the amount. The e-mail is kept
    // for paypal only.
    redemptions.push_back({a.userId, method, method == "paypal" ? email : "", r.available});
    r.requested += r.available;
    r.available = 0;
    return Success();
  }

  // Here the user is named in the body and not in the query, so CheckUser does not fit.
  static Answer Flags(FamilyAccount& a, const RecordedRequest& rq) {
    if (!rq.HasQuery("flag")) return Fail(400, "flag is missing");
    auto body = ObjectBody(rq);
    std::string userId, email, flag;
    if (!body || !ReadText(*body, "user_id", userId) || !ReadText(*body, "user_email", email) ||
        !ReadText(*body, "flag", flag))
      return BadBody();
    if (userId != a.userId) return Fail(403, "Forbidden");
    const std::string queried = rq.Query("flag");
    // The flag from the query is added once. An empty one adds nothing, which makes the call a
    // plain reading of the flags.
    if (!queried.empty() && std::find(a.flags.begin(), a.flags.end(), queried) == a.flags.end())
      a.flags.push_back(queried);
    return Answer::Json(200, ojson{{"flags", a.flags}});
  }

  // Locks the store itself, so it must be called without the lock. With "pic_name" it sends that
  // picture, otherwise the list of puzzles without their pictures.
  Answer Puzzles(const RecordedRequest& rq) {
    std::lock_guard g(m);
    if (rq.HasQuery("pic_name")) {
      for (const auto& p : puzzles)
        if (p.name == rq.Query("pic_name")) return Answer::Text(200, p.picture, "image/png");
      return Fail(404, "Picture not found");
    }
    ojson list = ojson::array();
    for (const auto& p : puzzles)
      list.push_back({{"n_pieces", p.pieces},
                      {"name", p.name},
                      {"season_end", p.seasonEnd},
                      {"season_start", p.seasonStart}});
    return Answer::Json(200, list);
  }

  Answer SerialUpload(const RecordedRequest& rq) {
    auto body = ObjectBody(rq);
    FamilySerialUpload up;
    if (!body || !ReadText(*body, "login_email", up.loginEmail) ||
        !ReadTexts(*body, "ondavi_id", up.ondaviIds))
      return BadBody();
    // Taken after parsing, so a slow or refused body does not hold up other requests.
    std::lock_guard g(m);
    uploads.push_back(std::move(up));
    return Success();
  }
};

Answer FamilyBackend::Fail(int status, const std::string& reason) {
  return Answer::Json(status, ojson{{"reason", reason}});
}

// Leaves out the password, the device id and the profiles, which have an answer of their own in
// ProfileList. The ordered json keeps the members in the order written here.
ojson FamilyBackend::AccountRecord(const FamilyAccount& a) {
  ojson brushes = ojson::array();
  for (const auto& b : a.brushes)
    brushes.push_back({{"ondavi_id", b.ondaviId}, {"name", b.name}, {"colour", b.colour}});
  return ojson{{"token", a.token},
               {"user_id", a.userId},
               {"email", a.email},
               {"first_name", a.firstName},
               {"last_name", a.lastName},
               {"temporary", a.temporary},
               {"confirmed", a.confirmed},
               {"agreed_to_terms_on", a.agreedToTermsOn},
               {"agreed_to_marketing_on", a.agreedToMarketingOn},
               {"times_declined_marketing", a.timesDeclinedMarketing},
               {"targed_duration", a.targetDuration},
               {"registration_start", a.registrationStart},
               {"named_ondavis", brushes}};
}

// Ages are not part of this list; they reach the client through the score sets.
ojson FamilyBackend::ProfileList(const FamilyAccount& a) {
  ojson profiles = ojson::array();
  for (const auto& p : a.profiles) profiles.push_back({{"name", p.name}, {"profile_ids", p.profileIds}});
  return ojson{{"profiles", profiles}};
}

FamilyBackend::FamilyBackend() : impl_(std::make_unique<Impl>()) {
  // The handlers keep this pointer, so it has to stay valid for as long as the server can call
  // them.
  Impl* impl = impl_.get();
  impl->server.SetFallback([](const RecordedRequest&, const PathParams&) { return Fail(404, "Not found"); });
  Route("POST", std::string(kRestRoot) + "/account/register",
        [impl](const RecordedRequest& rq, const PathParams&) { return impl->Register(rq); });
  Route("POST", std::string(kRestRoot) + "/account/login",
        [impl](const RecordedRequest& rq, const PathParams&) { return impl->Login(rq); });
  AccountRoute("GET", "/account/info", [](FamilyAccount& a, const RecordedRequest& rq, const PathParams&) {
    if (auto refusal = Impl::CheckUser(a, rq)) return *refusal;
    // The same record that register and log-in answer, so it carries the token too.
    return Answer::Json(200, AccountRecord(a));
  });
  AccountRoute("POST", "/account/info",
               [impl](FamilyAccount& a, const RecordedRequest& rq, const PathParams&) {
                 return impl->UpdateInfo(a, rq);
               });
  AccountRoute("GET", "/account/profiles",
               [](FamilyAccount& a, const RecordedRequest& rq, const PathParams&) {
                 if (auto refusal = Impl::CheckUser(a, rq)) return *refusal;
                 return Answer::Json(200, ProfileList(a));
               });
  AccountRoute("POST", "/account/profiles/{name}",
               [](FamilyAccount& a, const RecordedRequest& rq, const PathParams& p) {
                 return Impl::EditProfile(a, rq, p.at("name"));
               });
  AccountRoute("DELETE", "/account/profiles/{name}",
               [](FamilyAccount& a, const RecordedRequest& rq, const PathParams& p) {
                 return Impl::DeleteProfile(a, rq, p.at("name"));
               });
  AccountRoute("POST", "/account/current_ondavi_id",
               [](FamilyAccount& a, const RecordedRequest& rq, const PathParams&) {
                 return Impl::SetCurrentBrush(a, rq);
               });
  AccountRoute("GET", "/account/current_ondavi_id",
               [](FamilyAccount& a, const RecordedRequest&, const PathParams&) {
                 if (a.currentOndaviId.empty()) return Fail(404, "No current brush");
                 return Answer::Json(
                     200, ojson{{"ondavi_id", a.currentOndaviId}, {"ondavi_name", a.currentOndaviName}});
               });
  Route("POST", "/passwordreset",
        [impl](const RecordedRequest& rq, const PathParams&) { return impl->PasswordReset(rq); });
  Route("POST", "/device", [impl](const RecordedRequest& rq, const PathParams&) { return impl->Device(rq); });
  Route("POST", "/heartbeat",
        [impl](const RecordedRequest& rq, const PathParams&) { return impl->Heartbeat(rq); });
  Route("POST", "/update",
        [impl](const RecordedRequest& rq, const PathParams&) { return impl->SerialUpload(rq); });

  // Reports, rewards, recommendations, campaigns, flags and extras.
  AccountRoute("POST", "/recommendations/given",
               [impl](FamilyAccount&, const RecordedRequest& rq, const PathParams&) {
                 auto body = ObjectBody(rq);
                 if (!body || !body->contains("recommendations") || !(*body)["recommendations"].is_array())
                   return BadBody();
                 impl->recommendationLogs.push_back(*body);
                 return Success();
               });
  for (const char* report : {"/report/summary/week/{n}", "/report/durations/week/{n}",
                             "/report/frequencies/month/{n}", "/report/surfaces/{range}/{n}"})
    AccountRoute("GET", report, [impl](FamilyAccount& a, const RecordedRequest& rq, const PathParams&) {
      // The pattern's parameters are not read: Report looks the report up by the path as it was
      // requested.
      return impl->Report(a, rq);
    });
  AccountRoute(
      "GET", "/rewards/statement",
      [](FamilyAccount& a, const RecordedRequest& rq, const PathParams&) { return Impl::Statement(a, rq); });
  AccountRoute(
      "POST", "/rewards/redeem",
      [impl](FamilyAccount& a, const RecordedRequest& rq, const PathParams&) { return impl->Redeem(a, rq); });
  AccountRoute("GET", "/campaigns", [impl](FamilyAccount&, const RecordedRequest&, const PathParams&) {
    ojson list = ojson::array();
    for (const auto& c : impl->campaigns)
      list.push_back({{"end", c.end}, {"name", c.name}, {"start", c.start}});
    return Answer::Json(200, ojson{{"campaigns", list}});
  });
  AccountRoute("POST", "/account/flags", [](FamilyAccount& a, const RecordedRequest& rq, const PathParams&) {
    return Impl::Flags(a, rq);
  });
  AccountRoute("GET", "/data/featured_game",
               [impl](FamilyAccount&, const RecordedRequest&, const PathParams&) {
                 if (!impl->featuredGame) return Fail(404, "No featured game");
                 return Answer::Json(200, *impl->featuredGame);
               });
  // The puzzle pictures are read outside the account lock (a picture may be large).
  Route("GET", std::string(kRestRoot) + "/data/puzzle_pics",
        [impl](const RecordedRequest& rq, const PathParams&) {
          {
            // The inner block ends the lock before Puzzles takes the same mutex; held across that
            // call, it would be locked twice by one thread.
            std::lock_guard g(impl->m);
            if (!impl->ByToken(rq.Header("Auth"))) return Fail(401, "Unauthorised");
          }
          return impl->Puzzles(rq);
        });
  AccountRoute("GET", "/data/puzzle_reward",
               [impl](FamilyAccount&, const RecordedRequest&, const PathParams&) {
                 // Counts requests, not accounts: an account that asks twice adds two.
                 ++impl->puzzleBonuses;
                 return Answer::Text(200, "Bonus recorded");
               });
  // The score paths: a test's own AccountRoute of the same method and path takes their place.
  AccountRoute("POST", "/data/scores", [impl](FamilyAccount& a, const RecordedRequest& rq, const PathParams& p) {
    // Looked up at each request, so a test can put its handler in after the server has started. It
    // then does the query checks itself, because the built-in ones are skipped.
    if (impl->scoresPost) return impl->scoresPost(a, rq, p);
    return Impl::PostScores(a, rq);
  });
  AccountRoute("GET", "/data/scores", [impl](FamilyAccount& a, const RecordedRequest& rq, const PathParams& p) {
    if (impl->scoresGet) return impl->scoresGet(a, rq, p);
    if (auto refusal = Impl::CheckScoresQuery(a, rq)) return *refusal;
    return Answer::Json(200, Impl::ScoreSets(a, rq.Query("game_id"), rq.Query("profile_name")));
  });
  // Set after both score routes exist. Set earlier, AccountRoute would put the built-in handlers
  // into the tests' slots and register no route for them.
  impl->scoresBuiltIn = true;
  AccountRoute("GET", "/data/solvane", [impl](FamilyAccount&, const RecordedRequest&, const PathParams&) {
    return Answer::Json(200, ojson{{"total", impl->solvaneTotal}});
  });
}

// The handlers use impl_, so serving has to end before it is destroyed.
FamilyBackend::~FamilyBackend() { Stop(); }

bool FamilyBackend::Start() { return impl_->server.Start(); }
void FamilyBackend::Stop() { impl_->server.Stop(); }
int FamilyBackend::Port() const { return impl_->server.Port(); }
std::string FamilyBackend::HostURL() const { return impl_->server.Origin(); }
std::string FamilyBackend::ApiRoot() const { return HostURL() + kRestRoot; }
ScriptedHttpServer& FamilyBackend::Server() { return impl_->server; }

// Takes the full path, without adding the root, and gives the handler neither a token check nor
// the lock.
void FamilyBackend::Route(std::string method, std::string path, RouteHandler handler) {
  impl_->server.Route(std::move(method), std::move(path), std::move(handler));
}

// Adds the root to the path and wraps the handler in the lock and the token check. The two score
// paths are the exception: their routes exist already, so the handler goes into a slot that those
// routes read.
void FamilyBackend::AccountRoute(std::string method, std::string apiPath, AccountHandler handler) {
  Impl* impl = impl_.get();
  if (impl->scoresBuiltIn && apiPath == "/data/scores" && (method == "GET" || method == "POST")) {
    // Requests read the slots under this lock. Storing an empty handler brings the built-in one
    // back.
    std::lock_guard g(impl->m);
    (method == "GET" ? impl->scoresGet : impl->scoresPost) = std::move(handler);
    return;
  }
  impl_->server.Route(std::move(method), std::string(kRestRoot) + apiPath,
                      [impl, handler = std::move(handler)](const RecordedRequest& rq, const PathParams& p) {
                        // Held while the handler runs, which keeps the account pointer valid. A
                        // handler that calls Account() or another locking method of the backend
                        // would lock the mutex twice.
                        std::lock_guard g(impl->m);
                        FamilyAccount* a = impl->ByToken(rq.Header("Auth"));
                        if (!a) return Fail(401, "Unauthorised");
                        return handler(*a, rq, p);
                      });
}

// Missing ids and tokens are made up here. An account with a known user id is replaced as a whole,
// so its former token stops working unless the new account carries the same one.
std::string FamilyBackend::AddAccount(FamilyAccount account) {
  std::lock_guard g(impl_->m);
  if (account.userId.empty()) account.userId = impl_->NewUserId();
  if (account.token.empty()) account.token = impl_->NewToken();
  if (!account.deviceId.empty()) impl_->knownDevices.push_back(account.deviceId);
  // Copied before the account is moved into the store, since it is the return value.
  std::string token = account.token;
  if (FamilyAccount* old = impl_->ByUserId(account.userId))
    *old = std::move(account);
  else
    impl_->accounts.push_back(std::move(account));
  return token;
}

std::optional<FamilyAccount> FamilyBackend::Account(const std::string& userId) const {
  std::lock_guard g(impl_->m);
  // Returns a copy, which later requests do not change; use EditAccount to alter the stored one.
  if (FamilyAccount* a = impl_->ByUserId(userId)) return *a;
  return std::nullopt;
}

std::optional<FamilyAccount> FamilyBackend::AccountByToken(const std::string& token) const {
  std::lock_guard g(impl_->m);
  if (FamilyAccount* a = impl_->ByToken(token)) return *a;
  return std::nullopt;
}

bool FamilyBackend::EditAccount(const std::string& userId, const std::function<void(FamilyAccount&)>& edit) {
  std::lock_guard g(impl_->m);
  FamilyAccount* a = impl_->ByUserId(userId);
  if (!a) return false;
  // Runs under the lock, so the callback must not call locking methods of the backend or keep the
  // reference after it returns.
  edit(*a);
  return true;
}

void FamilyBackend::RevokeToken(const std::string& userId) {
  std::lock_guard g(impl_->m);
  // Requests with the old token now get 401; the next log-in makes a new token.
  if (FamilyAccount* a = impl_->ByUserId(userId)) a->token.clear();
}

void FamilyBackend::AddKnownDevice(const std::string& deviceId) {
  std::lock_guard g(impl_->m);
  impl_->knownDevices.push_back(deviceId);
}

std::vector<std::string> FamilyBackend::PasswordResets() const {
  std::lock_guard g(impl_->m);
  return impl_->resets;
}

std::vector<nlohmann::json> FamilyBackend::Heartbeats() const {
  std::lock_guard g(impl_->m);
  return impl_->heartbeats;
}

std::vector<FamilySerialUpload> FamilyBackend::SerialUploads() const {
  std::lock_guard g(impl_->m);
  return impl_->uploads;
}

// Dates set from now on use this text as it is; those already stored keep theirs.
void FamilyBackend::SetNow(std::string dateText) {
  std::lock_guard g(impl_->m);
  impl_->now = std::move(dateText);
}

// The path starts after the API root, for example "/report/durations/week/2". A second report for
// the same user, path and profile replaces the first.
void FamilyBackend::SetReport(const std::string& userId, const std::string& reportPath,
                              const std::string& profile, nlohmann::ordered_json report) {
  std::lock_guard g(impl_->m);
  impl_->reports[{userId, reportPath, profile}] = std::move(report);
}

std::vector<nlohmann::json> FamilyBackend::RecommendationLogs() const {
  std::lock_guard g(impl_->m);
  return impl_->recommendationLogs;
}

std::vector<FamilyRedemption> FamilyBackend::Redemptions() const {
  std::lock_guard g(impl_->m);
  return impl_->redemptions;
}

void FamilyBackend::SetCampaigns(std::vector<FamilyCampaign> campaigns) {
  std::lock_guard g(impl_->m);
  impl_->campaigns = std::move(campaigns);
}

// Until this has been called, the featured game route answers 404.
void FamilyBackend::SetFeaturedGame(std::string game, int week, int year) {
  std::lock_guard g(impl_->m);
  impl_->featuredGame = ojson{{"featured_game", std::move(game)}, {"week", week}, {"year", year}};
}

void FamilyBackend::SetPuzzles(std::vector<FamilyPuzzle> puzzles) {
  std::lock_guard g(impl_->m);
  impl_->puzzles = std::move(puzzles);
}

int FamilyBackend::PuzzleBonuses() const {
  std::lock_guard g(impl_->m);
  return impl_->puzzleBonuses;
}

// One total for the whole backend, so every account is given the same number.
void FamilyBackend::SetSolvaneTotal(int total) {
  std::lock_guard g(impl_->m);
  impl_->solvaneTotal = total;
}

}  // namespace sim
