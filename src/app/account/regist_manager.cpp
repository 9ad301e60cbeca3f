/*
 * Runs the account page with its registration, log-in, password reset and updated-terms forms.
 * Each form's button handler checks the input first, then the grown-up app goes through the OVA_
 * methods while the other editions start a coroutine that posts JSON, waits for the answer and
 * sorts it by status code, reason or body. A failure ends in a message line, a success in a popup,
 * and popupCase carries over what PopupFunction has to do once that popup reports back. The
 * account answer and e-mail are put into UserAccount's temporary fields before
 * SaveLoginRegisterResponse is called, so that order has to stay. Leaving the page destroys its
 * object only at the end of the frame, which is why waiting coroutines test Gone before they touch
 * it.
 */
#include "app/account/regist_manager.h"

#include <atomic>
#include <cmath>
#include <regex>

#include "app/account/account_addresses.h"
#include "app/account/ondavi_api_handler.h"
#include "app/account/server_data_loader.h"
#include "app/account/start_login.h"
#include "app/account/user_account.h"
#include "app/games/games_account_seam.h"
#include "app/shell/app_start_hook.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "device/sensing/ov_input.h"
#include "platform/android/android_bridge.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"
#include "platform/text/text.h"
#include "platform/ui/transform.h"

namespace app {

namespace {

using Ondavi::OVDebug;
using platform::engine::PlayerPrefs;
using platform::ui::InputField;
using A = AppStartHook::AppType;

// Hands out a reference to one static slot, so setting, resetting and reading work on the same
// pointer. An empty slot means the default client is used.
std::shared_ptr<platform::http::HttpClient>& InstalledClient() {
  static std::shared_ptr<platform::http::HttpClient> client;
  return client;
}

std::string L(const std::string& key) { return OVCommonLocalizationDataFile::GetLocalization(key, -1); }
std::string Joined(const std::string& a, const std::string& b) { return L(a) + "\n\n" + L(b); }

bool GrownUp() { return AppStartHook::currentApp() == A::GROWNUPAPP; }
// Anything but the two named apps counts as a game, so a new AppType becomes a game edition unless
// it is excluded here.
bool GameEdition() {
  const A app = AppStartHook::currentApp();
  return app != A::GROWNUPAPP && app != A::ONDAVIAPP;
}

// Falls back to English while no main language is available.
ELanguage CurrentLanguage() {
  LocalizationLanguage* language = OVCommonLocalizationDataFile::mainLanguage();
  return language ? language->Language() : ELanguage::en;
}

// A field that is not set reads as empty text, so the form checks treat it as not filled in.
std::string TextOf(const RegistManager::InputRef& field) { return field ? field->GetText() : std::string(); }
// Trims the field's text in place and returns it.
std::string TrimField(const RegistManager::InputRef& field) {
  if (!field) return {};
  const std::string trimmed = platform::text::Trim(field->GetText());
  // Written back so that the user sees the text that is checked and sent.
  field->SetText(trimmed);
  return trimmed;
}
// Like SetLine and Show below, this does nothing on an empty reference, so callers need not test
// whether the scene has the part.
void Clear(const RegistManager::InputRef& field) {
  if (InputField* f = field.Get()) f->SetText("");
}
void SetLine(const RegistManager::TextRef& line, const std::string& text) {
  if (platform::ui::TextLabel* l = line.Get()) l->SetText(text);
}
void Show(const RegistManager::Ref<platform::engine::GameObject>& object, bool show) {
  if (platform::engine::GameObject* g = object.Get()) g->SetActive(show);
}
bool IsOn(const RegistManager::ToggleRef& toggle) { return toggle && toggle->IsOn(); }
platform::ui::Color UiColor(Color c) { return {c.r, c.g, c.b, c.a}; }

// The status code of an answer: the three characters at index 9 of its status line ("200" of
// "HTTP/1.1 200 OK"); nothing when the answer has no status line.
std::optional<std::string> StatusCode(const platform::http::Response& response) {
  // Nine characters before the code plus its three make twelve, the length of "HTTP/1.1 200". The
  // test also keeps substr from throwing on a shorter or empty line.
  if (response.status_line.size() < 12) return std::nullopt;
  return response.status_line.substr(9, 3);
}

// Gives an empty text when the body cannot be read as a failure record. Callers compare the result
// with known reasons, so an unreadable body lands in their general error message.
std::string ReasonOf(const std::string& body) {
  auto fail = ReadRecordText<OndaviAPIHandler::responseFailJSON>(body);
  return fail ? fail->reason : std::string();
}

}  // namespace

// ---- addresses ----

std::string RegistManager::apiRoot() { return AccountAddresses::FamilyApiRoot(); }
std::string RegistManager::registerURL() { return apiRoot() + "/account/register"; }
std::string RegistManager::loginURL() { return apiRoot() + "/account/login"; }
std::string RegistManager::resetURL() { return AccountAddresses::FamilyHostURL("/passwordreset"); }
std::string RegistManager::deviceCheckURL() { return AccountAddresses::FamilyHostURL("/device"); }

// An ordered_json keeps the keys in the order they are inserted, while the plain json type would
// sort them. The order of these assignments is therefore the order in the request body.
nlohmann::ordered_json RegistManager::signUpJson::ToJson() const {
  nlohmann::ordered_json j;
  j["first_name"] = first_name;
  j["last_name"] = last_name;
  j["email"] = email;
  j["ondavi_id"] = ondavi_id;
  j["password_input"] = password_input;
  j["languageIndex"] = languageIndex;
  j["phoneNumber"] = phoneNumber;
  j["device_id"] = device_id;
  j["country"] = country;
  j["has_agreed_to_terms"] = has_agreed_to_terms;
  j["has_agreed_to_marketing"] = has_agreed_to_marketing;
  return j;
}

bool RegistManager::validateEmail(const std::string& text) {
  if (text.empty()) return false;
  // A search, not a whole-text match. The hyphen of the domain class stands last so that it
  // is a literal hyphen (as intended) and not the start of a range.
  static const std::regex pattern(R"(([\w\.\-_%+]+)?\w+@[\w_-]+(\.\w+){1,})");
  return std::regex_search(text, pattern);
}

// Passing null brings the default client back into use, since Client tests the slot.
void RegistManager::SetHttpClient(std::shared_ptr<platform::http::HttpClient> client) {
  InstalledClient() = std::move(client);
}

void RegistManager::ResetForTesting() {
  InstalledClient().reset();
  ondaviID.clear();
}

// Asked anew for each Post, so a client set in between serves the next request.
std::shared_ptr<platform::http::HttpClient> RegistManager::Client() {
  if (auto& client = InstalledClient()) return client;
  return platform::http::HttpClient::Default();
}

// Aborts what is still listed when the page goes. Post removes finished requests only when it
// sends another, so finished ones can be in the list too.
RegistManager::~RegistManager() {
  for (auto& request : requests_)
    if (request) request->Abort();
}

// Binds the message names under which answers come back to this object. ShowResultPopup passes
// "PopupFunction" as plain text, so that name has to match the one registered here; renaming only
// the method would not break it, renaming one of the strings would.
void RegistManager::Awake() {
  using platform::engine::Value;
  RegisterMessage("PopupFunction", [this](const Value&) { PopupFunction(); });
  RegisterMessage("OVA_RegistrationResponse", [this](const Value& v) { OVA_RegistrationResponse(v); });
  RegisterMessage("OVA_LoginResponse", [this](const Value& v) { OVA_LoginResponse(v); });
  RegisterMessage("OVA_PasswordResetResponse", [this](const Value& v) { OVA_PasswordResetResponse(v); });
  RegisterMessage("OVA_CheckInsuranceResponse", [this](const Value& v) { OVA_CheckInsuranceResponse(v); });
  RegisterMessage("OVA_RetrieveInsuranceResponse", [this](const Value& v) { OVA_RetrieveInsuranceResponse(v); });
}

void RegistManager::Update() {
  // Copies each field's focus into its atomic flag on the main thread, so that other threads read
  // the flag and never the UI object. A field that is gone stores false.
  for (auto& [field, focused] : focusFlags_) focused->store(field && field->IsFocused());
}

// True from the call of Destroy until the object really goes. A request coroutine can still be
// resumed in that span, so each one asks this directly after its wait.
bool RegistManager::Gone() const { return gameObject()->DestroyPending(); }

void RegistManager::Start() {
  // 1. A saved e-mail: the page is not needed. Outside Russian the gate counts as done; the
  //    rest of the set-up still runs in this frame (the object goes at its end).
  if (StartLogin::UserLoggedIn()) {
    OVDebug::LogWarning("USER ALREADY LOGGED IN");
    if (CurrentLanguage() != ELanguage::ru) StartLogin::loginComplete = true;
    platform::engine::Destroy(gameObject());
  }
  // 2. E-mail content types.
  for (const InputRef& field : {emailAddress_inputTMP, login_email_inputTMP, reset_password_inputTMP})
    if (InputField* f = field.Get()) f->contentType = InputField::ContentType::EmailAddress;
  // 3. Fonts and colours of every text; 4. the accent (before the grown-up app's theme
  //    changes); 5. and 6. the edition's styling; 7. the landscape table.
  StyleTexts();
  const platform::ui::Color accent = GlobalUIController::appTheme() == GlobalUIController::UITheme::Light
                                         ? UiColor(CorporateColors::RebrandColours::darkBlue)
                                         : UiColor(GlobalUIController::ThemeColours::darkFormAccent());
  StyleForEdition(accent);
  // The landscape positions are applied after the edition's styling and never for the grown-up
  // app.
  if (!GrownUp() && !AppStartHook::isPortrait()) LandscapeLayout();
  // 8. Texts and placeholders.
  SetLine(agreeTermsTMP, L("_IHATPTAC"));
  SetLine(marketTermsTMP, L("_Term_CheckBox1"));
  if (platform::ui::TextLabel* privacy = agreePrivacyTMP.Get()) {
    // With auto sizing left on, the size copied from the terms line would be recalculated;
    // switched off, both consent lines keep the same size.
    privacy->enableAutoSizing = false;
    if (platform::ui::TextLabel* terms = agreeTermsTMP.Get()) privacy->fontSize = terms->fontSize;
  }
  if (platform::ui::TextLabel* tip = signinTipTMP.Get()) {
    // The tip set further down contains colour, font and bold tags, which would show as plain
    // characters without rich text.
    tip->richText = true;
    tip->enableAutoSizing = true;
    tip->fontSizeMin = 20;
    tip->fontSizeMax = 44;
  }
  for (const TextRef& link : {signinTipTMP, reset_registTMP, login_forgotPasswordTMP, login_registTMP})
    if (platform::ui::TextLabel* l = link.Get()) l->color = UiColor(GlobalUIController::ThemeColours::textColour());
  SetLine(agreePrivacyTMP, L(GrownUp() ? "_PrivacyPolicy_Orbit" : "_PrivacyPolicy"));
  if (GrownUp()) MakeAgeLine();
  {
    // Splits the tip at its first question mark to emphasise the second half. "Registered? Log in"
    // gives "Registered" and " Log in"; the mark itself belongs to neither part, and only the
    // second format below puts it back. Without a mark the first part is the whole text and the
    // second must be set empty by hand, because npos + 1 wraps to 0 and would repeat the whole
    // tip.
    const std::string tip = L("_Login_Button_AlreadyRegistered_Orbit");
    const std::size_t mark = tip.find('?');
    const std::string part1 = tip.substr(0, mark);
    const std::string part2 = mark == std::string::npos ? std::string() : tip.substr(mark + 1);
    SetLine(signinTipTMP, GrownUp() ? "<color=\"white\">" + part1 + "</color> <font=\"" +
                                          GlobalUIController::mainFont() + "\" material=\"" +
                                          GlobalUIController::fontMaterial_Bold() + "\">" + part2 + "</font>"
                                    : part1 + "? <b>" + part2 + "</b>");
  }
  SetLine(errorMessageTMP, "");
  for (const InputRef& field : {regist_password_inputTMP, regist_confirm_password_inputTMP, login_password_inputTMP})
    if (InputField* f = field.Get()) {
      f->contentType = InputField::ContentType::Password;
      // Redraws the label so that the masking of the new content type applies at once.
      f->ForceLabelUpdate();
    }
  const std::pair<InputRef, const char*> placeholders[] = {
      {firstName_inputTMP, "_FN"},          {lastName_inputTMP, "_LN"},
      {emailAddress_inputTMP, "_EMAIL"},    {regist_password_inputTMP, "_PASSWORD"},
      {regist_confirm_password_inputTMP, "_PASSWORDCONF"}, {login_email_inputTMP, "_EMAIL"},
      {login_password_inputTMP, "_PASSWORD"}, {reset_password_inputTMP, "_EMAIL"}};
  // The placeholder may be another kind of graphic than a text; the cast then gives null and the
  // field is passed over.
  for (const auto& [field, key] : placeholders)
    if (InputField* f = field.Get())
      if (auto* placeholder = dynamic_cast<platform::ui::TextLabel*>(f->Placeholder())) placeholder->SetText(L(key));
  for (const TextRef& label : {regist_confirmTMP, login_confirmTMP, reset_confirmTMP}) SetLine(label, L("_CONFIRMBUTTON"));
  SetLine(loginResponseTMP, "");
  const std::string notRegistered = L("_Login_Text_NotRegistered") + " " + L("_Login_Button_ClickHere");
  SetLine(login_registTMP, notRegistered);
  SetLine(reset_registTMP, notRegistered);
  SetLine(login_forgotPasswordTMP, L("_Login_Button_ForgotPassword"));
  // 9. The view.
  if (UserAccount::instance && UserAccount::instance->isDeviceRegisted)
    OpenLoginPage();
  else
    OpenRegistPage();
  // 10. Offline.
  if (!AppStartHook::internetConnection()) {
    ShowResultPopup(L("_YPRAICTL"));
    // Case 3 makes PopupFunction just hide the popup, so the user stays on the page opened in step
    // 9.
    popupCase = 3;
  }
  // 11. Keyboard focus changes must not disconnect the brush.
  if (Ondavi::OVInput* input = Ondavi::OVCore::Input.Get()) {
    for (const InputRef& field : {firstName_inputTMP, lastName_inputTMP, emailAddress_inputTMP,
                                  regist_password_inputTMP, regist_confirm_password_inputTMP,
                                  login_email_inputTMP, login_password_inputTMP, reset_password_inputTMP}) {
      if (!field) continue;
      Ondavi::OVRichTextInputField ref;
      ref.field = platform::engine::ObjectRef<platform::engine::Component>(field.Get());
      // Read by the device layer from any thread: a flag kept by Update.
      auto focused = std::make_shared<std::atomic<bool>>(false);
      focusFlags_.emplace_back(field, focused);
      // The callback owns a share of the flag and holds nothing of this page, so it can still be
      // called after the page is destroyed and then returns the last stored value.
      ref.isFocused = [focused] { return focused->load(); };
      input->RegisterInputField(ref);
    }
  }
}

platform::http::RequestPtr RegistManager::Post(const std::string& url, const std::string& body,
                                               const std::string& authToken) {
  platform::http::Request post = platform::http::Request::PostRaw(url, body, "application/json");
  post.headers.Set("Content-Type", "application/json");
  // An empty token sends no "Auth" header at all. TermsRequest is the caller here that passes one.
  if (!authToken.empty()) post.headers.Set("Auth", authToken);
  platform::http::RequestPtr request = Client()->Send(std::move(post));
  // Clears out finished requests before adding the new one, so the list does not grow with each
  // attempt. The waiting coroutine holds its own pointer and can still read the result of a
  // request removed here.
  std::erase_if(requests_, [](const platform::http::RequestPtr& r) { return !r || r->IsDone(); });
  requests_.push_back(request);
  return request;
}

// ---- message lines and the result popup ----

void RegistManager::ChangeErrorText(const TextRef& target, const std::string& text) {
  platform::ui::TextLabel* line = target.Get();
  if (!line) return;
  // Setting the same text again would change nothing on screen, and a second failed press would
  // look ignored. The line is made to pulse instead, as long as the page is active.
  if (line->GetText() == text) {
    if (gameObject()->ActiveInHierarchy()) StartCoroutine(RepeatAnimation(target));
    OVDebug::LogWarning("Repeat Error : " + text);
    return;
  }
  line->SetText(text);
}

// The reference is taken by value because the coroutine outlives its caller, and the label is
// looked up again at each step because it may vanish between frames. At 60 frames a second t moves
// by 4/60 a frame, so each way takes about 15 frames or a quarter of a second.
platform::engine::Coroutine RegistManager::RepeatAnimation(TextRef target) {
  // Out to 1.05 and back, 4 x the frame time per frame each way, one step at each frame's end.
  auto scaleAt = [&target](float t) {
    if (platform::ui::TextLabel* line = target.Get()) {
      const float s = 1.0f + 0.05f * t;
      platform::ui::Transform::Of(line)->SetLocalScale({s, s, s});
    }
  };
  float t = 0;
  while (t < 1) {
    co_await platform::engine::EndOfFrame();
    scaleAt(t);
    // Capped at 1 so that a long frame cannot push the scale beyond 1.05.
    t = std::min(1.0f, t + 4 * platform::engine::Time::DeltaTime());
  }
  while (t > 0) {
    co_await platform::engine::EndOfFrame();
    scaleAt(t);
    t -= 4 * platform::engine::Time::DeltaTime();
  }
  // The loop above ends once t is zero or less without drawing that value, so the last scale shown
  // is slightly above 1. This puts the line back to exactly its normal size.
  scaleAt(0);
}

// Each caller sets popupCase next to this call; without it the popup's answer would run the action
// of an earlier popup.
void RegistManager::ShowResultPopup(const std::string& text) {
  GlobalUIController::ShowErrorMessage(gameObject(), "PopupFunction", text, "");
}

// Case 0 follows a log-in, 1 a registration, 2 an accepted password reset and 3 the offline
// notice. The first two finish the page, the others keep it.
void RegistManager::PopupFunction() {
  switch (popupCase) {
    case 0:
    case 1: {
      // The log-in flag is set both in the live account and in the saved preferences, so it also
      // holds when no UserAccount exists yet.
      if (UserAccount::instance) UserAccount::instance->isPlayerLogin = 1;
      PlayerPrefs::SetInt("isPlayerLogin", 1);
      if (popupCase == 0) {
        StartLogin::loginComplete = true;
        StartLogin::PostLoginStart(false);
        if (GrownUp() && UserAccount::instance) UserAccount::instance->RefreshAll();
      } else if (GrownUp()) {
        // After a registration in the grown-up app the loading layer stays up and loginComplete is
        // not set in this branch; PostRegistrationSetup takes over from here.
        GlobalUIController::ShowLoadingLayer(true);
        StartLogin::PostRegistrationSetup();
      } else {
        StartLogin::loginComplete = true;
        StartLogin::ShowManual();
      }
      // The object goes only at the end of the frame, so the score request below still runs.
      platform::engine::Destroy(gameObject());
      if (GameEdition()) {
        // The score comes through the ServerDataLoader when there is one, otherwise through the
        // games' account interface.
        if (ServerDataLoader::m_instance)
          ServerDataLoader::m_instance->GetScore();
        else
          GamesAccounts().GetScore();
      }
      break;
    }
    case 2:
      OpenLoginPage();
      break;
    case 3:
      Show(successPopup, false);
      break;
    default:
      break;
  }
}

void RegistManager::SaveLoginRegisterResponse() {
  // The call takes no arguments, so callers fill tempLoginResponseData and tempEmail beforehand.
  if (UserAccount::instance) UserAccount::instance->SetUserAccountLoginData();
}

// ---- views ----

void RegistManager::OpenLoginPage() {
  SetLine(formHeaderTMP, L("_LOGINAPP8"));
  if (platform::ui::TextLabel* header = formHeaderTMP.Get()) header->ForceMeshUpdate();
  Show(loginPage, true);
  Show(successPopup, false);
  Show(resetPasswordPage, false);
  Show(registPage, false);
  // Clears earlier input and messages, so coming here from the reset popup starts with an empty
  // form.
  Clear(login_email_inputTMP);
  Clear(login_password_inputTMP);
  SetLine(loginResponseTMP, "");
}

void RegistManager::OpenRegistPage() {
  SetLine(formHeaderTMP, L(GrownUp() ? "_Login_RegisterHeader_Orbit" : "_Login_RegisterHeader"));
  Show(loginPage, false);
  Show(resetPasswordPage, false);
  Show(registPage, true);
  for (const InputRef& field : {firstName_inputTMP, lastName_inputTMP, emailAddress_inputTMP,
                                regist_password_inputTMP, regist_confirm_password_inputTMP})
    Clear(field);
  SetLine(errorMessageTMP, "");
  // A tick from an earlier visit of the form is not kept. The marketing toggle is left as it
  // stands.
  if (platform::ui::Toggle* toggle = termsAgree.Get()) toggle->SetIsOn(false);
}

void RegistManager::OpenResetPage() {
  SetLine(formHeaderTMP, L("_LOGINAPP5"));
  Show(resetPasswordPage, true);
  Show(loginPage, false);
  Clear(reset_password_inputTMP);
  SetLine(resetResponseTMP, "");
}

// ---- registration ----

void RegistManager::Button_SignUp() {
  internetConnection = AppStartHook::internetConnection();
  const std::string first = TrimField(firstName_inputTMP);
  const std::string last = TrimField(lastName_inputTMP);
  const std::string email = TrimField(emailAddress_inputTMP);
  const std::string password = TrimField(regist_password_inputTMP);
  const std::string confirmation = TextOf(regist_confirm_password_inputTMP);
  // Counts UTF-16 units, not bytes or visible characters: "é" counts as one, an emoji outside the
  // basic plane as two. The limits of 6 and 20 below are in these units.
  const std::size_t length = platform::text::Utf16Length(password);
  // Holds the key of the first check that fails, so one message shows at a time. The network comes
  // last: an offline user with a malformed e-mail is told about the e-mail first.
  const char* failure = nullptr;
  if (first.empty() || last.empty() || email.empty() || password.empty())
    failure = "_PFIARF";
  else if (!validateEmail(email))
    failure = "_Login_Error_InvalidEmail";
  else if (length < 6 || length > 20)
    failure = "_Login_Error_PasswordRequirements";
  else if (password != confirmation)
    failure = "_LOGINAPP10";
  else if (!isTermsAccopted)
    failure = "_PCUATTC";
  else if (!internetConnection)
    failure = "_ICR";
  if (failure) {
    ChangeErrorText(errorMessageTMP, L(failure));
    return;
  }
  // While a registration is waiting for its answer a further press sends nothing. The test stands
  // after the checks, so input errors are still reported meanwhile.
  if (waitForResponse) return;
  if (GrownUp()) {
    OVA_Register(first, last, email, password);
    return;
  }
  // The whole form is copied into the record before the request starts, so edits made during the
  // wait change neither the body nor the e-mail kept afterwards.
  signUpJson record;
  record.first_name = first;
  record.last_name = last;
  record.email = platform::text::ToLower(email);
  // Replaces the list instead of adding to it, so repeated attempts still send a single entry.
  ondaviID = {placeholderOVID};
  record.ondavi_id = ondaviID;
  record.password_input = password;
  // The enum's number is sent, which makes the order of ELanguage part of the request format.
  record.languageIndex = static_cast<int>(CurrentLanguage());
  record.phoneNumber = kPhoneNumber;
  // Stays empty without an Android bridge, and is also empty when the setting has no value.
  if (auto bridge = platform::android::AndroidBridge::Current())
    record.device_id =
        bridge->GetSecureSetting(platform::android::AndroidBridge::kAndroidIdSetting).value_or("");
  record.country = AppStartHook::currentRegion();
  record.has_agreed_to_terms = IsOn(termsAgree);
  record.has_agreed_to_marketing = IsOn(newTermsAgree);
  StartCoroutine(SignUpRequest(std::move(record)));
}

platform::engine::Coroutine RegistManager::SignUpRequest(signUpJson record) {
  GlobalUIController::ShowLoadingLayer(true);
  // The replace handler turns invalid UTF-8 into the replacement character; the default handler
  // would throw on it. The other arguments ask for compact output with non-ASCII characters left
  // as they are.
  const std::string body = record.ToJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  platform::http::RequestPtr request =
      Post(registerURL() + "?game_name=" + OndaviAPIHandler::currentGameID(), body);
  // Blocks further sign-ups in Button_SignUp until the answer is in.
  waitForResponse = true;
  platform::engine::WaitUntil answered([request] { return request->IsDone(); });
  co_await answered;
  if (Gone()) co_return;  // the page goes at the end of this frame: the answer is dropped
  waitForResponse = false;
  const platform::http::Response response = request->Result();
  OVDebug::Log(response.status_line);
  const std::optional<std::string> code = StatusCode(response);
  // Without a status code there is no server verdict to interpret, so the user is asked to try
  // later.
  if (!code) {
    ChangeErrorText(errorMessageTMP, L("_Login_Error_TryAgainLater"));
  } else {
    OVDebug::Log(*code);
    if (!response.Succeeded()) {
      // A 4xx answer is a refusal of this registration: the known reason reports an existing
      // account, another or unreadable reason shows "_REGISTFAIL". A failure such as 500 says
      // nothing about the input and gives the try-later text.
      if ((*code)[0] == '4')
        ChangeErrorText(errorMessageTMP, L(ReasonOf(response.Text()) == kAccountExistsReason
                                               ? "_Login_Message_AccountExists"
                                               : "_REGISTFAIL"));
      else
        ChangeErrorText(errorMessageTMP, L("_Login_Error_TryAgainLater"));
    } else if ((*code)[0] == '2') {
      if (UserAccount* account = UserAccount::instance) {
        // An unreadable body does not undo a registration the server accepted; a default record
        // stands in for it.
        account->tempLoginResponseData =
            ReadRecordText<OndaviAPIHandler::AccountInfoJSON>(response.Text()).value_or(
                OndaviAPIHandler::AccountInfoJSON{});
        account->tempEmail = record.email;
      }
      ShowResultPopup(Joined("_Login_Message_RegistrationComplete", "_Login_Message_ContinueToGame"));
      popupCase = 1;
      SaveLoginRegisterResponse();
    }
  }
  GlobalUIController::HideLoadingLayer();
}

// ---- log-in ----

void RegistManager::Button_Login() {
  const std::string email = TrimField(login_email_inputTMP);
  const std::string password = TextOf(login_password_inputTMP);
  const char* failure = nullptr;
  if (email.empty() || password.empty())
    failure = "_PFIARF";
  else if (!validateEmail(email))
    failure = "_Login_Error_InvalidEmail";
  else if (!AppStartHook::internetConnection())
    failure = "_ICR";
  if (failure) {
    ChangeErrorText(loginResponseTMP, L(failure));
    return;
  }
  if (GrownUp()) {
    OVA_Login(email, password);
    return;
  }
  // Arguments are passed by value into the coroutine, so they stay valid while it waits.
  StartCoroutine(LoginRequest(platform::text::ToLower(email), password));
}

platform::engine::Coroutine RegistManager::LoginRequest(std::string username, std::string password) {
  GlobalUIController::ShowLoadingLayer(true);
  nlohmann::ordered_json j;
  j["username"] = username;
  j["password"] = password;
  const std::string body = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  platform::http::RequestPtr request = Post(loginURL() + "?game_name=" + OndaviAPIHandler::currentGameID(), body);
  platform::engine::WaitUntil answered([request] { return request->IsDone(); });
  co_await answered;
  if (Gone()) co_return;  // the page goes at the end of this frame: the answer is dropped
  const platform::http::Response response = request->Result();
  OVDebug::Log(response.status_line);
  OVDebug::Log(response.Text());
  const std::optional<std::string> code = StatusCode(response);
  // A refusal with a status is decided by its reason below (so that "failed" shows nothing).
  if (!response.Succeeded() && !code) ChangeErrorText(loginResponseTMP, L("_Login_Error_TryAgainLater"));
  if (code) {
    if ((*code)[0] == '2') {
      const OndaviAPIHandler::AccountInfoJSON record =
          ReadRecordText<OndaviAPIHandler::AccountInfoJSON>(response.Text()).value_or(
              OndaviAPIHandler::AccountInfoJSON{});
      // Stored before the terms are looked at, because ShowLoginSuccess saves the account from
      // these fields.
      if (UserAccount* account = UserAccount::instance) {
        account->tempLoginResponseData = record;
        account->tempEmail = username;
      }
      // No recorded agreement holds the log-in back: the terms popup opens, and success is shown
      // and saved only after TermsRequest has gone through.
      if (record.agreed_to_terms_on.empty()) {
        SetLine(termTitleTMP, L("_Term_Title"));
        SetLine(termTextTMP, L("_Term_Text"));
        SetLine(termCheckBoxText1TMP, L("_Term_CheckBox2"));
        SetLine(termCheckBoxText2TMP, L("_Term_CheckBox3"));
        SetLine(marketCheckBoxTextTMP, L("_Term_CheckBox1"));
        SetLine(newTermsConfirmTMP, L("_CONFIRMBUTTON"));
        Show(newTermPopup, true);
        // Kept for TermsRequest, which needs the id for its address, the token for its header and
        // the e-mail for the account.
        m_userID = record.user_id;
        m_token = record.token;
        m_email = username;
      } else {
        ShowLoginSuccess();
      }
    } else if ((*code)[0] == '4') {
      // Reasons are compared as whole texts, full stop included. An empty or unknown reason ends
      // in the try-later message.
      const std::string reason = ReasonOf(response.Text());
      // "failed" shows nothing: the loading layer only goes.
      if (reason == "The username incorrect.")
        ChangeErrorText(loginResponseTMP, L("_Login_Error_IncorrectUsernameLogin"));
      else if (reason == "The password is incorrect.")
        ChangeErrorText(loginResponseTMP, L("_Login_Error_IncorrectPasswordLogin"));
      else if (reason == "Temporary account. The user has not registered in the app.")
        ChangeErrorText(loginResponseTMP, L("_Login_Error_TempAccount"));
      else if (reason != "failed")
        ChangeErrorText(loginResponseTMP, L("_Login_Error_TryAgainLater"));
    } else {
      // Reached by codes outside 2xx and 4xx, for example 500.
      ChangeErrorText(loginResponseTMP, L("_Login_Error_TryAgainLater"));
    }
  }
  GlobalUIController::HideLoadingLayer();
}

// Shared end of a plain log-in and of one that first had to accept the terms; case 0 makes the
// popup's answer start the app.
void RegistManager::ShowLoginSuccess() {
  ShowResultPopup(Joined("_Login_Message_LoginSuccess", "_Login_Message_ContinueToGame"));
  popupCase = 0;
  SaveLoginRegisterResponse();
}

// ---- updated terms ----

void RegistManager::Button_UpdateTerms() {
  // Agreeing to the terms is required, marketing is optional and is just passed on.
  if (!IsOn(agreeToTerms)) {
    SetLine(termErrorTMP, L("_PCUATTC"));
    return;
  }
  StartCoroutine(TermsRequest(true, IsOn(agreeToMarketing)));
}

platform::engine::Coroutine RegistManager::TermsRequest(bool terms, bool marketing) {
  nlohmann::ordered_json j;
  j["has_agreed_to_terms"] = terms;
  j["has_agreed_to_marketing"] = marketing;
  // The id is encoded because it stands in the query: "a&b" would otherwise end the parameter
  // after "a". The body holds two booleans, so it needs no handling of invalid text.
  platform::http::RequestPtr request =
      Post(apiRoot() + "/account/info?user_id=" + platform::http::EncodeQueryComponent(m_userID), j.dump(),
           m_token);
  platform::engine::WaitUntil answered([request] { return request->IsDone(); });
  co_await answered;
  if (Gone()) co_return;  // the page goes at the end of this frame: the answer is dropped
  const platform::http::Response response = request->Result();
  OVDebug::Log(response.status_line);
  const std::optional<std::string> code = StatusCode(response);
  // The code is tested for presence before its first character is read. On failure the popup stays
  // open, so the user can confirm again.
  if (!response.Succeeded() || !code || (*code)[0] != '2') {
    SetLine(termErrorTMP, L("_Login_Error_TryAgainLater"));
    co_return;
  }
  if (UserAccount* account = UserAccount::instance) {
    // The answer to the terms request replaces the record kept at log-in, so the save in
    // ShowLoginSuccess works with the newer one.
    account->tempLoginResponseData =
        ReadRecordText<OndaviAPIHandler::AccountInfoJSON>(response.Text()).value_or(
            OndaviAPIHandler::AccountInfoJSON{});
    account->tempEmail = platform::text::ToLower(platform::text::Trim(m_email));
  }
  Show(newTermPopup, false);
  ShowLoginSuccess();
}

// ---- password reset and device look-up ----

void RegistManager::Button_reset() {
  internetConnection = AppStartHook::internetConnection();
  const std::string email = TrimField(reset_password_inputTMP);
  // Empty text fails this check too, so no separate test for an empty field is needed.
  if (!validateEmail(email)) {
    ChangeErrorText(resetResponseTMP, L("_Login_Error_InvalidEmail"));
    return;
  }
  if (!internetConnection) {
    ChangeErrorText(resetResponseTMP, L("_ICR"));
    return;
  }
  if (GrownUp()) {
    OVA_Reset(email);
    return;
  }
  StartCoroutine(ResetRequest(email));
}

platform::engine::Coroutine RegistManager::ResetRequest(std::string email) {
  nlohmann::ordered_json j;
  j["login_email"] = email;
  OVDebug::Log(email);
  platform::http::RequestPtr request =
      Post(resetURL(), j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  platform::engine::WaitUntil answered([request] { return request->IsDone(); });
  co_await answered;
  if (Gone()) co_return;  // the page goes at the end of this frame: the answer is dropped
  const platform::http::Response response = request->Result();
  OVDebug::Log(response.Text());
  // Once the request has succeeded, the body decides: only the exact success text opens the popup,
  // and any other body is shown as an unknown e-mail.
  if (!response.Succeeded()) {
    ChangeErrorText(resetResponseTMP, L("_Login_Error_TryAgainLater"));
  } else if (response.Text() == kResetSuccessBody) {
    ShowResultPopup(L("_LOGINAPP6"));
    // Case 2 takes the user to the log-in page when the popup reports back.
    popupCase = 2;
  } else {
    ChangeErrorText(resetResponseTMP, L("_Login_Error_EmailNotFound"));
  }
}

void RegistManager::Button_DeviceLookUp() { StartCoroutine(DeviceRequest()); }

// Sends the device's identifier and only logs the answer; nothing on the page changes, whatever
// comes back.
platform::engine::Coroutine RegistManager::DeviceRequest() {
  nlohmann::ordered_json j;
  j["device_id"] = platform::engine::SystemInfo::DeviceUniqueIdentifier();
  platform::http::RequestPtr request = Post(deviceCheckURL(), j.dump());
  platform::engine::WaitUntil answered([request] { return request->IsDone(); });
  co_await answered;
  if (Gone()) co_return;  // the page goes at the end of this frame: the answer is dropped
  OVDebug::Log(request->Result().Text());
}

}  // namespace app
