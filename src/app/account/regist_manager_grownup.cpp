// The log-in page in the grown-up app: its three buttons call the grown-up client, which
// answers on the receivers below; a log-in in the regions with the dental-insurance offer
// first looks the insurance up (three attempts shared by both look-ups).

#include <array>

#include "app/account/ov_adult_api_handler.h"
#include "app/account/ov_adult_records.h"
#include "app/account/regist_manager.h"
#include "app/account/user_account.h"
#include "app/shell/app_start_hook.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "device/core/ov_debug.h"
#include "platform/text/text.h"
#include "platform/ui/templates.h"
#include "platform/ui/transform.h"

namespace app {

namespace {

using Ondavi::OVDebug;
using platform::engine::Value;
namespace ova = ovadult;

std::string L(const std::string& key) { return OVCommonLocalizationDataFile::GetLocalization(key, -1); }

// Reads the region anew on each call. The registration answer uses the result to choose the
// insurance page over the result popup, and the log-in answer uses it to start the status look-up.
bool InsuranceOffered() {
  const std::string region = AppStartHook::currentRegion();
  return region == "DE" || region == "AT";
}

// The language's name as the grown-up backend wants it ("de").
std::string LanguageName() {
  // Indexed by the numeric value of ELanguage, so the order here has to follow that enum; a
  // language inserted in the middle of one list but not the other would send wrong names without
  // any error.
  static constexpr std::array<const char*, 14> kNames{"en", "de", "fr", "es", "ru", "nl", "pl",
                                                      "ja", "ko", "it", "uk", "hr", "hu", "debug"};
  LocalizationLanguage* language = OVCommonLocalizationDataFile::mainLanguage();
  // A missing main language counts as English. A value outside the table, 14 or more, ends as "en"
  // too; a negative one becomes a huge index in the cast and takes the same way out.
  const auto index = static_cast<std::size_t>(language ? language->Language() : ELanguage::en);
  return index < kNames.size() ? kNames[index] : "en";
}

// What the console gets for an answer of any kind.
std::string Describe(const Value& answer) {
  // TryAs gives null for another type, so the kinds are tried in turn; what is left after the None
  // check is taken for a record and named by its type.
  if (const int* code = answer.TryAs<int>()) return std::to_string(*code);
  if (const std::string* text = answer.TryAs<std::string>()) return *text;
  if (answer.IsNone()) return "none";
  return answer.RecordType().name();
}

}  // namespace

// ---- the three calls ----

void RegistManager::OVA_Register(const std::string& first, const std::string& last, const std::string& email,
                                 const std::string& password) {
  // Without a client the call ends before the wait flag and the loading layer are set, since no
  // answer would come to clear them.
  OV_AdultAPIHandler* client = UserAccount::apiConnect_OVA;
  if (!client) {
    OVDebug::LogError("No grown-up client for the registration");
    ChangeErrorText(errorMessageTMP, L("_Login_Error_TryAgainLater"));
    return;
  }
  // Set together with the loading layer and undone by OVA_RegistrationResponse, which clears both
  // before it looks at the kind of answer.
  waitForResponse = true;
  GlobalUIController::ShowLoadingLayer(true);
  ova::RegistrationRequestJSON record;
  record.first_name = first;
  record.family_name = last;
  record.password = password;
  record.country = platform::text::ToUpper(AppStartHook::currentRegion());
  record.language = LanguageName();
  record.email = platform::text::Trim(platform::text::ToLower(email));
  // The receiver is given by its method name as a string, so renaming the method means changing
  // this text as well; the compiler won't notice a mismatch.
  client->RegisterNewUser(gameObject(), "OVA_RegistrationResponse", record);
}

void RegistManager::OVA_Login(const std::string& email, const std::string& password) {
  OV_AdultAPIHandler* client = UserAccount::apiConnect_OVA;
  if (!client) {
    OVDebug::LogError("No grown-up client for the log-in");
    ChangeErrorText(loginResponseTMP, L("_Login_Error_TryAgainLater"));
    return;
  }
  // Each log-in starts with a full count; otherwise a second log-in on the same page would inherit
  // what the look-ups of the first had used up.
  insuranceAttemptsRemaining = 3;
  GlobalUIController::ShowLoadingLayer(true);
  ova::LoginRequestJSON record;
  record.email = platform::text::Trim(platform::text::ToLower(email));
  record.password = password;
  client->LoginUser(gameObject(), "OVA_LoginResponse", record);
}

// Shows no loading layer, which is why OVA_PasswordResetResponse, unlike the other receivers,
// hides none.
void RegistManager::OVA_Reset(const std::string& email) {
  OV_AdultAPIHandler* client = UserAccount::apiConnect_OVA;
  if (!client) {
    ChangeErrorText(resetResponseTMP, L("_Login_Error_TryAgainLater"));
    return;
  }
  client->ResetPassword(gameObject(), "OVA_PasswordResetResponse", platform::text::Trim(email));
}

// ---- receivers ----

void RegistManager::SaveGrownUpUser(const Value& answer) {
  // The answer must hold a user record; both callers test this with Is before they come here.
  const ova::UserInfoResponseJSON& user = answer.As<ova::UserInfoResponseJSON>();
  // With no account instance the record and token are not kept, but SaveLoginRegisterResponse
  // still runs.
  if (UserAccount* account = UserAccount::instance) {
    account->tempUserResponseData = Value::Record(user);
    account->SetToken(user.token);
  }
  SaveLoginRegisterResponse();
}

// The common end of the log-in: reached when no insurance look-up is made, when the policy is
// stored and when the attempts run out, so a failed look-up doesn't undo a log-in that is already
// saved.
void RegistManager::ShowLoginResultPopup() {
  popupCase = 0;
  ShowResultPopup(L("_Login_Message_LoginSuccess") + "\n\n" + L("_Login_Message_ContinueToGame"));
}

void RegistManager::OVA_RegistrationResponse(const Value& answer) {
  GlobalUIController::HideLoadingLayer();
  OVDebug::Log(Describe(answer));
  waitForResponse = false;
  if (answer.Is<ova::UserInfoResponseJSON>()) {
    SaveGrownUpUser(answer);
    // Set ahead of the branch, so the page is marked as registered (1, against 0 for a log-in)
    // even when the insurance page takes the place of the popup.
    popupCase = 1;
    if (InsuranceOffered())
      OVA_ShowInsurancePage();
    else
      ShowResultPopup(L("_Login_Message_RegistrationComplete") + "\n\n" + L("_Login_Message_ContinueToGame"));
  } else if (const auto* refusal = answer.TryAs<ova::UnauthorizedErrorJSON>()) {
    // Looks for the known text anywhere in the detail, whereas OVA_LoginResponse compares whole
    // details.
    const bool exists = refusal->detail.find(OV_AdultAPIHandler::unauthorized_error_userExists) != std::string::npos;
    ChangeErrorText(errorMessageTMP, L(exists ? "_Login_Message_AccountExists" : "_REGISTFAIL"));
  } else {
    ChangeErrorText(errorMessageTMP, L("_Login_Error_TryAgainLater"));
  }
}

void RegistManager::OVA_LoginResponse(const Value& answer) {
  GlobalUIController::HideLoadingLayer();
  OVDebug::Log(Describe(answer));
  if (answer.Is<ova::UserInfoResponseJSON>()) {
    SaveGrownUpUser(answer);
    popupCase = 0;
    if (InsuranceOffered() && UserAccount::apiConnect_OVA) {
      GlobalUIController::ShowLoadingLayer(true);
      // The first status request counts as well: 3 becomes 2 here, and two failed answers bring it
      // to 0, so the third failure ends in the result popup.
      --insuranceAttemptsRemaining;
      UserAccount::apiConnect_OVA->GetInsuranceStatus(gameObject(), "OVA_CheckInsuranceResponse");
    } else {
      ShowLoginResultPopup();
    }
  } else if (const auto* invalid = answer.TryAs<ova::HTTPValidationErrorJSON>()) {
    bool serverError = false;
    // One matching entry among several is enough to count the whole answer as a server error.
    for (const auto& entry : invalid->detail)
      serverError = serverError || entry.type.find(OV_AdultAPIHandler::servererror) != std::string::npos;
    if (serverError) ChangeErrorText(loginResponseTMP, L("_Login_Error_TryAgainLater"));
  } else if (const auto* refusal = answer.TryAs<ova::UnauthorizedErrorJSON>()) {
    const std::string& detail = refusal->detail;
    // Stays in force for a detail that equals none of the three known texts.
    const char* key = "_Login_Error_TryAgainLater";
    if (detail == OV_AdultAPIHandler::unauthorized_error_userNotFound)
      key = "_Login_Error_IncorrectUsernameLogin";
    else if (detail == OV_AdultAPIHandler::unauthorized_error_passwordIncorrect)
      key = "_Login_Error_IncorrectPasswordLogin";
    else if (detail == OV_AdultAPIHandler::unauthorized_error_userOrPasswordIncorrect)
      key = "_Login_Error_IncorrectLogin";
    ChangeErrorText(loginResponseTMP, L(key));
  } else {
    ChangeErrorText(loginResponseTMP, L("_Login_Error_TryAgainLater"));
  }
}

void RegistManager::OVA_PasswordResetResponse(const Value& answer) {
  if (const auto* reset = answer.TryAs<ova::PasswordResetResponse>()) {
    if (reset->sent_reset_email) {
      ShowResultPopup(L("_LOGINAPP6"));
      popupCase = 2;
    } else {
      ChangeErrorText(resetResponseTMP, L("_Login_Error_EmailNotFound"));
    }
    return;
  }
  ChangeErrorText(resetResponseTMP, L("_Login_Error_TryAgainLater"));
}

// A status record decides at once between the insurance page and the policy request; any other
// answer is a failed attempt and repeats the status request while the count lasts.
void RegistManager::OVA_CheckInsuranceResponse(const Value& answer) {
  GlobalUIController::HideLoadingLayer();
  OVDebug::Log(Describe(answer));
  OV_AdultAPIHandler* client = UserAccount::apiConnect_OVA;
  if (const auto* eligibility = answer.TryAs<ova::UserEligibility>()) {
    if (!eligibility->user_is_insured) {
      OVA_ShowInsurancePage();
    } else if (client) {
      GlobalUIController::ShowLoadingLayer(true);
      // This first policy request takes nothing from the count, only its repeats do. If the status
      // came at the first try, 2 are left and the policy can be requested three times.
      client->GetInsurancePolicyDetails(gameObject(), "OVA_RetrieveInsuranceResponse");
    } else {
      // Insured, but the client has gone: the log-in finishes without policy details.
      ShowLoginResultPopup();
    }
    return;
  }
  if (insuranceAttemptsRemaining > 0 && client) {
    GlobalUIController::ShowLoadingLayer(true);
    --insuranceAttemptsRemaining;
    client->GetInsuranceStatus(gameObject(), "OVA_CheckInsuranceResponse");
    return;
  }
  ShowLoginResultPopup();
}

void RegistManager::OVA_RetrieveInsuranceResponse(const Value& answer) {
  GlobalUIController::HideLoadingLayer();
  OV_AdultAPIHandler* client = UserAccount::apiConnect_OVA;
  if (const auto* customer = answer.TryAs<ova::CreateCustomerResponse>()) {
    if (UserAccount* account = UserAccount::instance) {
      // Starts from an empty record so that nothing of an earlier policy remains beside the three
      // ids set below.
      account->insurance = UserAccount::InsuranceDetails();
      account->insurance.SetQl_customer_id(customer->ql_customer_id);
      account->insurance.SetPolicy_id(customer->policy_id);
      account->insurance.SetSubscription_id(customer->subscription_id);
    }
    ShowLoginResultPopup();
    return;
  }
  // Draws on what the status look-up left: if that needed all three attempts, the count is 0 and a
  // failed policy answer is not repeated.
  if (insuranceAttemptsRemaining > 0 && client) {
    GlobalUIController::ShowLoadingLayer(true);
    --insuranceAttemptsRemaining;
    client->GetInsurancePolicyDetails(gameObject(), "OVA_RetrieveInsuranceResponse");
    return;
  }
  ShowLoginResultPopup();
}

void RegistManager::RegisterInsurancePageTemplate() {
  // A page already registered under this path is kept, which also makes repeated calls harmless.
  if (platform::ui::Templates::Exists(InsurancePagePath)) return;
  platform::ui::Templates::Register(InsurancePagePath, [](platform::engine::GameObject* parent) {
    platform::engine::GameObject* page = platform::engine::GameObject::Create("InsuranceRegPage", parent);
    page->AddComponent<platform::ui::RectTransform>();
    return page;
  });
}

void RegistManager::OVA_ShowInsurancePage() {
  // The page is built once and kept in insurancePage; later calls only activate it again.
  if (!insurancePage) {
    // Has to come before the Load below, so that the path has at least the empty page behind it.
    RegisterInsurancePageTemplate();
    // Placed beside the log-in view, not inside it, so that hiding that view doesn't hide the
    // insurance page; without a view or parent it goes under the page's own object.
    platform::engine::GameObject* parent = loginPage && loginPage->Parent() ? loginPage->Parent() : gameObject();
    const platform::ui::Vector3 position = platform::ui::Transform::Of(gameObject())->Position();
    insurancePage = Ref<GameObject>(platform::ui::Instantiate(platform::ui::Templates::Load(InsurancePagePath),
                                                              position, platform::ui::Quaternion::identity(),
                                                              parent));
  }
  if (insurancePage) insurancePage->SetActive(true);
}

}  // namespace app
