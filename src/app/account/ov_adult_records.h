#pragma once
// The records of the grown-up backend: request bodies, answers and error records of its
// account and insurance requests. OV_AdultAPIHandler names each of them as its own nested
// type (OV_AdultAPIHandler::UserInfoResponseJSON, ...); they live here so that the account
// model can hold the last user record without the whole client.
//
// Bodies are written with their keys in field order. Answers are read by field name and
// leniently, as the backend's JSON mapper does: a missing key or one of another type keeps
// the field's default (a number or flag read into a text field gives its JSON text). FromJson
// answers false only when the value is not a JSON object at all.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::ovadult {

using ojson = nlohmann::ordered_json;

// ---- error records ----

// A refusal: {"detail": "..."} (400, 401, 403, 409, 410).
struct UnauthorizedErrorJSON {
  std::string detail;
};

// A validation refusal (422): {"detail": [{"loc": [...], "msg", "type"}, ...]}.
struct HTTPValidationErrorJSON {
  struct validationError {
    std::vector<std::string> loc;  // where the failure lies, e.g. {"body", "email"}
    std::string msg;
    std::string type;
  };
  std::vector<validationError> detail;
};

// ---- account ----

struct RegistrationRequestJSON {
  std::string email;
  std::string password;
  std::string first_name;
  std::string family_name;
  std::string language;  // lower case, e.g. "en"
  std::string country;   // upper case, e.g. "DE"
};

struct LoginRequestJSON {
  std::string email;
  std::string password;
};

struct Profile {
  std::string name;
  int target_duration = 0;  // seconds of brushing
};

// The user record answered by registration, log-in, user info and user update.
struct UserInfoResponseJSON {
  std::string id;
  std::string email;
  std::string first_name;
  std::string family_name;
  bool confirmed = false;
  std::string registered_at;
  std::string DOB;
  std::string language;
  std::string country;
  std::string confirmed_at;
  std::string token;
  std::vector<Profile> profiles;
};

struct PasswordResetResponse {
  std::string email;
  bool sent_reset_email = false;
};

// The three bodies of the user update. A UserUpdate leaves out its empty texts and a target
// time of 0, so that a caller changes only what it fills in.
struct UserUpdate {
  int target_duration = 0;
  std::string email;
  std::string first_name;
  std::string family_name;
  std::string DOB;
  std::string language;
};
struct NameUpdate {
  std::string first_name;
  std::string family_name;
};
struct TimerUpdate {
  int target_duration = 0;
};

struct DeviceInfo {
  std::string device_model;
  std::string device_id;
  std::string device_os;
  std::string firebase_token;
};

// Declared beside the others; no request uses them.
struct loginData {
  std::string grant_type, username, password, scope, client_id, client_secret;
};
struct loginResponseJSON {
  std::string access_token, token_type;
};

// ---- insurance ----

struct UserEligibility {
  std::string user_id;
  std::string user_email;
  bool user_is_insured = false;
  bool user_is_fully_registered = false;
  bool user_is_registered = false;
  bool user_is_subscribed = false;
  // Texts as the backend sends them, not flags.
  std::string user_is_old_enough;
  std::string user_residence_eligible;
  std::string user_is_eligible;
};

struct CreateCustomerRequest {
  std::string first_name;
  std::string family_name;
  std::string email;
  std::string DOB;
  std::string country;
};

struct CreateCustomerResponse {
  std::string email;
  std::string user_id;
  std::string ql_customer_id;
  std::string subscription_id;
  std::string policy_id;
};

struct ClaimRequest {
  std::string risk_id;
  std::string amount;
  std::string bank_account_iban;
  std::string bank_account_holder;
  std::string bank_account_bic;
  std::string dentist_name;
  std::string dentist_visit_date;
};

struct ClaimResponse {
  std::string amount;
  std::string risk_id;
  std::string bank_account_iban;
  std::string bank_account_holder;
  std::string bank_account_bic;
  std::string dentist_name;
  std::string dentist_visit_date;
  std::string claim_id;
  int points_amount = 0;
  std::string points_amount_date;
};

// An image in memory: rows top first, four bytes (R, G, B, A) per pixel.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

struct InsuranceClaimReceiptData {
  std::string file_name;
  std::string file_type;
  std::string claim_id;
  RgbaImage receiptImage;  // the photographed invoice
};

struct ClaimDocumentResponse {
  std::string claim_id;
  std::string file_id;
  std::string file_name;
  std::string file_type;
};

// ---- JSON ----

ojson ToJson(const RegistrationRequestJSON& r);
ojson ToJson(const LoginRequestJSON& r);
ojson ToJson(const UserUpdate& r);
ojson ToJson(const NameUpdate& r);
ojson ToJson(const TimerUpdate& r);
ojson ToJson(const DeviceInfo& r);
ojson ToJson(const CreateCustomerRequest& r);
ojson ToJson(const ClaimRequest& r);
ojson ToJson(const Profile& r);
ojson ToJson(const UserInfoResponseJSON& r);

bool FromJson(const nlohmann::json& j, UnauthorizedErrorJSON& out);
bool FromJson(const nlohmann::json& j, HTTPValidationErrorJSON& out);
bool FromJson(const nlohmann::json& j, Profile& out);
bool FromJson(const nlohmann::json& j, UserInfoResponseJSON& out);
bool FromJson(const nlohmann::json& j, PasswordResetResponse& out);
bool FromJson(const nlohmann::json& j, UserEligibility& out);
bool FromJson(const nlohmann::json& j, CreateCustomerResponse& out);
bool FromJson(const nlohmann::json& j, ClaimResponse& out);
bool FromJson(const nlohmann::json& j, ClaimDocumentResponse& out);

// The record read from a JSON text; nullopt when the text is not a JSON object.
template <class T>
std::optional<T> ReadRecord(std::string_view text) {
  nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  T out{};
  if (j.is_discarded() || !FromJson(j, out)) return std::nullopt;
  return out;
}

// Readers of one field, lenient as described at the top.
std::string TextField(const nlohmann::json& j, const char* key);
int IntField(const nlohmann::json& j, const char* key);
float FloatField(const nlohmann::json& j, const char* key);
bool FlagField(const nlohmann::json& j, const char* key);

// A JSON text fit for the console: the values of keys that name a password, a token or bank
// details are replaced by "***"; a text that does not parse is shown only when it names none
// of them.
std::string RedactedForLog(std::string_view text);

}  // namespace app::ovadult
