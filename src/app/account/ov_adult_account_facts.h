#pragma once
// What the grown-up backend client reads of the account object: the log-in token, the user
// id, the last user record answered by registration or log-in, and the insurance policy id.
// Without an account object each of them is empty.

#include <string>

namespace app::adultfacts {

// UserAccount::token, else the token of the last user record.
std::string Token();
// UserAccount::user_id.
std::string UserId();
// The id of the last user record (UserAccount::tempUserResponseData); "" when none.
std::string LastUserRecordId();
// UserAccount::insurance.policy_id.
std::string PolicyId();

}  // namespace app::adultfacts
