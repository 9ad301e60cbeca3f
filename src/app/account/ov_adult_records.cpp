/*
 * Reads the account, eligibility, customer and claim answers from JSON, writes the matching
 * request bodies, and masks secrets in texts meant for the console. The field readers at the top
 * carry the leniency: a missing or wrongly typed member becomes an empty text, 0 or false instead
 * of an exception. The FromJson overloads are built on them and return false only when the JSON is
 * not an object. The brushing records use the same readers, so a change in one of them reaches
 * every record. RedactedForLog stands apart and works on the raw text of a body.
 */
#include "app/account/ov_adult_records.h"

#include <array>
#include <cmath>
#include <limits>

#include "platform/text/json.h"
#include "platform/text/text.h"

namespace app::ovadult {

// ---- field readers ----

std::string TextField(const nlohmann::json& j, const char* key) {
  if (!j.is_object()) return "";
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  // Numbers and booleans are accepted as their JSON text, so an id sent as 42 reads as "42" and
  // true as "true". Objects and arrays fall through to the empty text.
  if (it->is_number() || it->is_boolean()) return platform::text::DumpJson(*it);
  return "";
}

int IntField(const nlohmann::json& j, const char* key) {
  if (!j.is_object()) return 0;
  auto it = j.find(key);
  if (it == j.end()) return 0;
  if (it->is_number_integer()) {
    auto v = it->get<long long>();
    // A number that does not fit an int gives 0 instead of a wrapped value: 3000000000 would
    // otherwise turn into a negative number.
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return 0;
    return static_cast<int>(v);
  }
  if (it->is_number_unsigned()) {
    auto v = it->get<unsigned long long>();
    return v > static_cast<unsigned long long>(std::numeric_limits<int>::max()) ? 0 : static_cast<int>(v);
  }
  if (it->is_number_float()) {
    double d = it->get<double>();
    // The range has to be checked before the cast, since converting a double that an int cannot
    // hold is undefined behaviour. Within range the fraction is cut off towards zero: 2.9 gives 2
    // and -2.9 gives -2.
    if (!std::isfinite(d) || d > std::numeric_limits<int>::max() || d < std::numeric_limits<int>::min())
      return 0;
    return static_cast<int>(d);
  }
  // Texts, booleans and null end here, so "12" in quotes reads as 0, not 12.
  return 0;
}

float FloatField(const nlohmann::json& j, const char* key) {
  if (!j.is_object()) return 0;
  auto it = j.find(key);
  // Whole numbers count too, so 3 reads as 3.0, but the text "3" gives 0.
  if (it == j.end() || !it->is_number()) return 0;
  return it->get<float>();
}

bool FlagField(const nlohmann::json& j, const char* key) {
  if (!j.is_object()) return false;
  auto it = j.find(key);
  // Only a real JSON true counts; 1 and "true" read as false.
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

// ---- bodies ----

ojson ToJson(const RegistrationRequestJSON& r) {
  return ojson{{"email", r.email},           {"password", r.password},
               {"first_name", r.first_name}, {"family_name", r.family_name},
               {"language", r.language},     {"country", r.country}};
}

ojson ToJson(const LoginRequestJSON& r) { return ojson{{"email", r.email}, {"password", r.password}}; }

ojson ToJson(const UserUpdate& r) {
  // A partial update: only fields with a value are written, so a record with just the language
  // "en" gives `{"language":"en"}`. An empty text therefore means "leave out" and cannot be used
  // to blank a field. Starting from an object makes an update with nothing set come out as `{}`
  // and not as null.
  ojson j = ojson::object();
  if (r.target_duration > 0) j["target_duration"] = r.target_duration;
  // Pointers into `r` save copying the texts; they are used only within this call, while `r` is
  // alive.
  const std::array<std::pair<const char*, const std::string*>, 5> texts{{{"email", &r.email},
                                                                         {"first_name", &r.first_name},
                                                                         {"family_name", &r.family_name},
                                                                         {"DOB", &r.DOB},
                                                                         {"language", &r.language}}};
  for (const auto& [key, value] : texts)
    if (!value->empty()) j[key] = *value;
  return j;
}

ojson ToJson(const NameUpdate& r) {
  return ojson{{"first_name", r.first_name}, {"family_name", r.family_name}};
}

// Unlike in UserUpdate, the duration is written whatever its value, 0 included.
ojson ToJson(const TimerUpdate& r) { return ojson{{"target_duration", r.target_duration}}; }

ojson ToJson(const DeviceInfo& r) {
  return ojson{{"device_model", r.device_model},
               {"device_id", r.device_id},
               {"device_os", r.device_os},
               {"firebase_token", r.firebase_token}};
}

ojson ToJson(const CreateCustomerRequest& r) {
  return ojson{{"first_name", r.first_name},
               {"family_name", r.family_name},
               {"email", r.email},
               {"DOB", r.DOB},
               {"country", r.country}};
}

ojson ToJson(const ClaimRequest& r) {
  return ojson{{"risk_id", r.risk_id},
               {"amount", r.amount},
               {"bank_account_iban", r.bank_account_iban},
               {"bank_account_holder", r.bank_account_holder},
               {"bank_account_bic", r.bank_account_bic},
               {"dentist_name", r.dentist_name},
               {"dentist_visit_date", r.dentist_visit_date}};
}

ojson ToJson(const Profile& r) { return ojson{{"name", r.name}, {"target_duration", r.target_duration}}; }

ojson ToJson(const UserInfoResponseJSON& r) {
  // Made an array explicitly, since a default JSON value is null and would stay null for a user
  // without profiles. The keys below are the ones FromJson reads for this record, so renaming one
  // means changing both.
  ojson profiles = ojson::array();
  for (const Profile& p : r.profiles) profiles.push_back(ToJson(p));
  return ojson{{"id", r.id},
               {"email", r.email},
               {"first_name", r.first_name},
               {"family_name", r.family_name},
               {"confirmed", r.confirmed},
               {"registered_at", r.registered_at},
               {"DOB", r.DOB},
               {"language", r.language},
               {"country", r.country},
               {"confirmed_at", r.confirmed_at},
               {"token", r.token},
               {"profiles", profiles}};
}

// ---- answers ----

bool FromJson(const nlohmann::json& j, UnauthorizedErrorJSON& out) {
  if (!j.is_object()) return false;
  out.detail = TextField(j, "detail");
  return true;
}

bool FromJson(const nlohmann::json& j, HTTPValidationErrorJSON& out) {
  if (!j.is_object()) return false;
  // Cleared before the early return, so a reused record keeps no old errors. A "detail" that is
  // missing or not a list, such as a plain text, still returns true with an empty list; callers
  // must look at the list and not just at the result.
  out.detail.clear();
  auto list = j.find("detail");
  if (list == j.end() || !list->is_array()) return true;
  for (const auto& e : *list) {
    HTTPValidationErrorJSON::validationError v;
    if (e.is_object()) {
      if (auto loc = e.find("loc"); loc != e.end() && loc->is_array())
        for (const auto& part : *loc)
          v.loc.push_back(part.is_string() ? part.get<std::string>() : platform::text::DumpJson(part));
      v.msg = TextField(e, "msg");
      v.type = TextField(e, "type");
    }
    // Added even when the element was not an object, so the number of errors matches the answer.
    out.detail.push_back(std::move(v));
  }
  return true;
}

bool FromJson(const nlohmann::json& j, Profile& out) {
  if (!j.is_object()) return false;
  out.name = TextField(j, "name");
  out.target_duration = IntField(j, "target_duration");
  return true;
}

bool FromJson(const nlohmann::json& j, UserInfoResponseJSON& out) {
  if (!j.is_object()) return false;
  out.id = TextField(j, "id");
  out.email = TextField(j, "email");
  out.first_name = TextField(j, "first_name");
  out.family_name = TextField(j, "family_name");
  out.confirmed = FlagField(j, "confirmed");
  out.registered_at = TextField(j, "registered_at");
  out.DOB = TextField(j, "DOB");
  out.language = TextField(j, "language");
  out.country = TextField(j, "country");
  out.confirmed_at = TextField(j, "confirmed_at");
  out.token = TextField(j, "token");
  // A reused record must not keep the profiles of an earlier answer.
  out.profiles.clear();
  if (auto list = j.find("profiles"); list != j.end() && list->is_array())
    for (const auto& e : *list) {
      Profile p;
      // The result is ignored on purpose of the list's shape: an element that is not an object
      // leaves a default Profile, which is still added, so positions stay as answered.
      FromJson(e, p);
      out.profiles.push_back(std::move(p));
    }
  return true;
}

bool FromJson(const nlohmann::json& j, PasswordResetResponse& out) {
  if (!j.is_object()) return false;
  out.email = TextField(j, "email");
  out.sent_reset_email = FlagField(j, "sent_reset_email");
  return true;
}

bool FromJson(const nlohmann::json& j, UserEligibility& out) {
  if (!j.is_object()) return false;
  out.user_id = TextField(j, "user_id");
  out.user_email = TextField(j, "user_email");
  out.user_is_insured = FlagField(j, "user_is_insured");
  out.user_is_fully_registered = FlagField(j, "user_is_fully_registered");
  out.user_is_registered = FlagField(j, "user_is_registered");
  out.user_is_subscribed = FlagField(j, "user_is_subscribed");
  // These last three are kept as texts, unlike the flags above: true reads as "true", false as
  // "false" and a missing one as empty, so "not answered" stays distinct from "no".
  out.user_is_old_enough = TextField(j, "user_is_old_enough");
  out.user_residence_eligible = TextField(j, "user_residence_eligible");
  out.user_is_eligible = TextField(j, "user_is_eligible");
  return true;
}

bool FromJson(const nlohmann::json& j, CreateCustomerResponse& out) {
  if (!j.is_object()) return false;
  out.email = TextField(j, "email");
  out.user_id = TextField(j, "user_id");
  out.ql_customer_id = TextField(j, "ql_customer_id");
  out.subscription_id = TextField(j, "subscription_id");
  out.policy_id = TextField(j, "policy_id");
  return true;
}

bool FromJson(const nlohmann::json& j, ClaimResponse& out) {
  if (!j.is_object()) return false;
  // The amount is held as text, so a number such as 12.5 arrives as "12.5", while `points_amount`
  // below is a whole number.
  out.amount = TextField(j, "amount");
  out.risk_id = TextField(j, "risk_id");
  out.bank_account_iban = TextField(j, "bank_account_iban");
  out.bank_account_holder = TextField(j, "bank_account_holder");
  out.bank_account_bic = TextField(j, "bank_account_bic");
  out.dentist_name = TextField(j, "dentist_name");
  out.dentist_visit_date = TextField(j, "dentist_visit_date");
  out.claim_id = TextField(j, "claim_id");
  out.points_amount = IntField(j, "points_amount");
  out.points_amount_date = TextField(j, "points_amount_date");
  return true;
}

bool FromJson(const nlohmann::json& j, ClaimDocumentResponse& out) {
  if (!j.is_object()) return false;
  out.claim_id = TextField(j, "claim_id");
  out.file_id = TextField(j, "file_id");
  out.file_name = TextField(j, "file_name");
  out.file_type = TextField(j, "file_type");
  return true;
}

// ---- console ----

namespace {

// Entries must be lower case, because NamesSecret lowers the text before searching it. They match
// anywhere inside a name: "iban" covers "bank_account_iban" and "token" covers "firebase_token".
constexpr std::array<std::string_view, 5> kSecretWords{"password", "token", "iban", "bic", "holder"};

bool NamesSecret(std::string_view text) {
  std::string lower = platform::text::ToLower(text);
  for (std::string_view w : kSecretWords)
    if (lower.find(w) != std::string::npos) return true;
  return false;
}

void Redact(nlohmann::ordered_json& j) {
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      // The key decides, and the whole value is replaced, even when it is an object or a list.
      // Null is left as it is, so the log still shows that nothing was there. For example
      // `{"user":{"token":"x","id":"1"}}` becomes `{"user":{"token":"***","id":"1"}}`.
      if (NamesSecret(it.key()) && !it->is_null())
        *it = "***";
      else
        Redact(*it);
    }
  } else if (j.is_array()) {
    for (auto& e : j) Redact(e);
  }
}

}  // namespace

std::string RedactedForLog(std::string_view text) {
  // Parsed as ordered JSON so that the logged text keeps the keys in the order they came in.
  auto parsed = platform::text::ParseJson<nlohmann::ordered_json>(text);
  if (!parsed) {
    // Text that is not JSON has no keys to mask, so it is passed on whole or withheld whole. A
    // 40-byte text containing "Token" gives "(answer withheld: 40 bytes)".
    if (!NamesSecret(text)) return std::string(text);
    return "(answer withheld: " + std::to_string(text.size()) + " bytes)";
  }
  Redact(*parsed);
  return platform::text::DumpJson(*parsed);
}

}  // namespace app::ovadult
