// The account object's dealings with the grown-up backend (GROWNUPAPP only).

#include "app/account/ov_adult_api_handler.h"
#include "app/account/user_account.h"
#include "app/shell/app_start_hook.h"
#include "app/shell/global_ui_controller.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "platform/engine/application.h"

namespace app {

using Ondavi::OVDebug;
using UserRecord = ovadult::UserInfoResponseJSON;

// Both handlers are registered before the edition check, so their message names are known in every
// edition, while the client component is added for GROWNUPAPP alone.
void UserAccount::AddGrownUpClient() {
  RegisterMessage("OVA_UserInfoResponse", [this](const platform::engine::Value& v) { OVA_UserInfoResponse(v); });
  RegisterMessage("DeviceInfoUpdateResponse",
                  [this](const platform::engine::Value& v) { DeviceInfoUpdateResponse(v); });
  if (AppStartHook::currentApp() != AppStartHook::AppType::GROWNUPAPP) return;
  gameObject()->AddComponent<OV_AdultAPIHandler>();
  apiConnect_OVA = OV_AdultAPIHandler::instance;
}

// False means no client exists and no answer will follow; true means only that the request was
// handed over. The result arrives in OVA_UserInfoResponse, which ends the refresh.
bool UserAccount::RequestGrownUpUserInfo() {
  if (!apiConnect_OVA) return false;
  apiConnect_OVA->GetUserInfo(gameObject(), "OVA_UserInfoResponse");
  return true;
}

// Does nothing without a client. The push token goes out as currently held, so it is empty when
// fcmDeviceToken has not been filled yet.
void UserAccount::SendGrownUpDeviceInfo() {
  if (!apiConnect_OVA) return;
  ovadult::DeviceInfo info;
  info.device_id = platform::engine::SystemInfo::DeviceUniqueIdentifier();
  info.device_model = platform::engine::SystemInfo::DeviceModel();
  info.device_os = platform::engine::SystemInfo::OperatingSystem();
  info.firebase_token = fcmDeviceToken;
  apiConnect_OVA->UpdateDeviceInfo(gameObject(), "DeviceInfoUpdateResponse", info);
}

void UserAccount::DeviceInfoUpdateResponse(const platform::engine::Value& result) {
  if (result.IsNone()) return;
  if (const int* code = result.TryAs<int>())
    OVDebug::Log(std::to_string(*code));
  else if (const std::string* text = result.TryAs<std::string>())
    OVDebug::Log(*text);
  else
    OVDebug::Log(std::string("Device info answer: ") + result.RecordType().name());
}

// Besides building the record, this overwrites tempUserResponseData, so a pointer into its old
// value must not be used afterwards. Input of another type leaves both members alone.
OndaviAPIHandler::AccountInfo UserAccount::ConvertFromOVAUserData(const platform::engine::Value& userDataIn) {
  OndaviAPIHandler::AccountInfo info;
  const UserRecord* user = userDataIn.TryAs<UserRecord>();
  if (!user) return info;
  // An empty date of birth keeps the earlier user_dob.
  if (!user->DOB.empty()) user_dob = OV_AdultAPIHandler::ConvertDateFromString(user->DOB);
  tempUserResponseData = platform::engine::Value::Record(*user);
  info.first_name = user->first_name;
  info.last_name = user->family_name;
  info.token = user->token;
  info.user_id = user->id;
  info.confirmed = user->confirmed;
  info.email = user->email;
  return info;
}

void UserAccount::OVA_UserInfoResponse(const platform::engine::Value& result) {
  GlobalUIController::HideLoadingLayer();
  // An answer of another type keeps the previous accountInfo and its flags.
  if (result.Is<UserRecord>()) {
    accountInfoChanged = false;
    accountInfo = ConvertFromOVAUserData(result);
    accountInfoIsFallback = false;
  }
  // Runs for failed answers too; otherwise the account would go on counting as waiting for its
  // record.
  accountDataRetrievalStatus = -1;
  waitingForAccountInfo = false;
}

void UserAccount::TakeGrownUpLoginData() {
  const UserRecord* user = tempUserResponseData.TryAs<UserRecord>();
  if (!user) {
    OVDebug::LogWarning("No grown-up log-in reply to take over");
    return;
  }
  const UserRecord reply = *user;  // ConvertFromOVAUserData replaces the held value
  SetToken(reply.token);
  SetUser_id(reply.id);
  // An e-mail already saved wins over the one in the reply.
  if (playerEmail().empty()) SetPlayerEmail(reply.email);
  accountInfo = ConvertFromOVAUserData(platform::engine::Value::Record(reply));
  accountInfoIsFallback = false;
}

}  // namespace app
