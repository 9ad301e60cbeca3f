/*
 * Reads log-in and policy facts off the shared UserAccount object for the backend client. Nothing
 * is cached here, so a later call sees whatever the account then holds, and Token falls back on
 * the last user record.
 */
#include "app/account/ov_adult_account_facts.h"

#include "app/account/ov_adult_records.h"
#include "app/account/user_account.h"

namespace app::adultfacts {

namespace {
// Null without an account, and also when the stored answer is not a user record.
const ovadult::UserInfoResponseJSON* LastUserRecord() {
  UserAccount* account = UserAccount::instance;
  return account ? account->tempUserResponseData.TryAs<ovadult::UserInfoResponseJSON>() : nullptr;
}
}  // namespace

std::string Token() {
  std::string token = UserAccount::instance ? UserAccount::instance->token() : "";
  if (token.empty())
    if (const auto* record = LastUserRecord()) token = record->token;
  return token;
}

std::string UserId() { return UserAccount::instance ? UserAccount::instance->user_id() : ""; }

std::string LastUserRecordId() {
  const auto* record = LastUserRecord();
  return record ? record->id : "";
}

std::string PolicyId() { return UserAccount::instance ? UserAccount::instance->insurance.policy_id() : ""; }

}  // namespace app::adultfacts
