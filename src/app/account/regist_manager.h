#pragma once
// RegistManager: the log-in page that the start-up log-in gate shows when no e-mail is saved.
// One page holds three views (registration, log-in, password reset), the shared alert as its
// result popup and a popup for accepting updated terms. It checks what the user typed and
// sends the registration, log-in, password-reset, device and terms requests: to the family
// backend in every edition but the grown-up app, which goes through the grown-up client
// (OV_AdultAPIHandler) and answers on the page's OVA_* receivers.
//
//   page->Button_SignUp();   // checks, then the sign-up; its answer shows a text or the popup
//   ...                      // the user dismisses the popup: PopupFunction hands over to the
//                            // log-in gate and the page destroys itself
//
// The scene fields are set by the page template. Main thread only: every request is a task
// of the page that waits for its HTTP request, so an answer for a page that has gone is
// dropped with the page.

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/engine/value.h"
#include "platform/http/http_client.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace app {

class RegistManager : public platform::engine::Behaviour {
 public:
  using GameObject = platform::engine::GameObject;
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using InputRef = Ref<platform::ui::InputField>;
  using TextRef = Ref<platform::ui::TextLabel>;
  using ToggleRef = Ref<platform::ui::Toggle>;

  // The brush id sent when none is known.
  static inline const std::string placeholderOVID = "123456789";
  // Brush ids for the family sign-up; the sign-up replaces them with {placeholderOVID}.
  static inline std::vector<std::string> ondaviID;
  // The family backend's refusal of a known address at registration.
  static inline const std::string kAccountExistsReason = "An account already exists for this username.";
  static inline const std::string kResetSuccessBody = R"({"response": "success"})";
  static constexpr const char* kPhoneNumber = "00000000000000";

  // The family backend's REST root and the addresses built on it.
  static std::string apiRoot();
  static std::string registerURL();
  static std::string loginURL();
  static std::string resetURL();
  static std::string deviceCheckURL();

  // ---- request records (keys in this order) ----
  struct signUpJson {
    std::string first_name, last_name, email;
    std::vector<std::string> ondavi_id;
    std::string password_input;
    int languageIndex = 0;
    std::string phoneNumber, device_id, country;
    bool has_agreed_to_terms = false;
    bool has_agreed_to_marketing = false;
    nlohmann::ordered_json ToJson() const;
  };

  // ---- scene fields ----
  Ref<GameObject> registPage, loginPage, resetPasswordPage, successPopup, newTermPopup;
  TextRef formHeaderTMP;
  Ref<platform::ui::Image> companyLogo;
  // The children "HeadBG" and "BackGround", found at start.
  Ref<platform::ui::RectTransform> headerRect, backgroundRect;
  InputRef firstName_inputTMP, lastName_inputTMP, emailAddress_inputTMP, regist_password_inputTMP,
      regist_confirm_password_inputTMP;
  ToggleRef termsAgree, newTermsAgree;
  TextRef agreeTermsTMP, agreePrivacyTMP, marketTermsTMP, signinTipTMP, errorMessageTMP, regist_confirmTMP;
  Ref<platform::ui::Image> displayPassword_regist;
  // The age line under the privacy text, made at start in the grown-up app.
  TextRef agreeAge;
  InputRef login_email_inputTMP, login_password_inputTMP;
  TextRef loginResponseTMP, login_registTMP, login_confirmTMP, login_forgotPasswordTMP;
  Ref<platform::ui::Image> displayPassword;
  // The password icons: shown and hidden.
  platform::ui::SpritePtr pOn, pOff;
  InputRef reset_password_inputTMP;
  TextRef resetResponseTMP, reset_registTMP, reset_confirmTMP;
  TextRef termTitleTMP, termTextTMP, termCheckBoxText1TMP, termCheckBoxText2TMP, marketCheckBoxTextTMP,
      newTermsConfirmTMP, termErrorTMP;
  ToggleRef agreeToTerms, agreeToMarketing;

  // ---- state ----
  bool waitForResponse = false;
  bool isTermsAccopted = false;
  bool internetConnection = false;
  int popupCase = 0;
  std::string m_userID, m_token, m_email;
  int insuranceAttemptsRemaining = 3;
  Ref<GameObject> insurancePage;
  // The top centre, the pivot and anchor of the landscape form header.
  static constexpr platform::ui::Vector2 anchor_TopMiddle{0.5f, 1.0f};

  // The grown-up insurance page's resource (its content lies outside the log-in page).
  static inline const std::string InsurancePagePath = "InsuranceRegPage";

  // ---- bound in the template ----
  void Button_SignUp();
  void Button_Login();
  void Button_reset();
  void Button_UpdateTerms();
  void Button_DeviceLookUp();
  void ConfirmTerms(bool isConfirmed) { isTermsAccopted = isConfirmed; }
  void OpenLoginPage();
  void OpenRegistPage();
  void OpenResetPage();
  // The terms or privacy page for the interface language; outside the grown-up app and with
  // `requiresParentChecking` only after the parental age gate has been passed.
  void OpenTCLink(bool requiresParentChecking);
  void OpenPrivacyLink(bool requiresParentChecking);
  // Shows or hides the log-in password, or both registration passwords.
  void SwitchPasswordDisplay();
  void SwitchPasswordDisplay_regist();
  // The address the terms or privacy link opens now.
  static std::string TermsLinkURL();
  static std::string PrivacyLinkURL();

  // False for an empty text; otherwise whether an address appears anywhere in it.
  static bool validateEmail(const std::string& text);
  // The shared alert with `text`; its dismissal calls PopupFunction.
  void ShowResultPopup(const std::string& text);
  void PopupFunction();
  // Sets a message line; the same text again plays the repeat animation.
  void ChangeErrorText(const TextRef& target, const std::string& text);
  void SaveLoginRegisterResponse();

  // ---- grown-up answers (delivered by name by the grown-up client) ----
  void OVA_RegistrationResponse(const platform::engine::Value& answer);
  void OVA_LoginResponse(const platform::engine::Value& answer);
  void OVA_PasswordResetResponse(const platform::engine::Value& answer);
  void OVA_CheckInsuranceResponse(const platform::engine::Value& answer);
  void OVA_RetrieveInsuranceResponse(const platform::engine::Value& answer);
  void OVA_ShowInsurancePage();
  // The page template "UI_Resources/UserLogin_Kids" or "UI_Resources/UserLogin_Adults": the
  // three views, the new-terms popup and every scene field, laid out for a portrait canvas,
  // with the buttons and toggles bound to the operations above. Returns the page's root.
  static GameObject* BuildPage(GameObject* parent, bool grownUp);
  // Registers an empty insurance page resource when the build brings none.
  static void RegisterInsurancePageTemplate();

  // The client of the family requests; the process-wide one unless a test sets its own.
  static void SetHttpClient(std::shared_ptr<platform::http::HttpClient> client);
  static void ResetForTesting();

  ~RegistManager() override;

 protected:
  void Awake() override;
  // The page's set-up at its first activation (see Start in the source).
  void Start() override;
  void Update() override;

 private:
  platform::engine::Coroutine SignUpRequest(signUpJson record);
  platform::engine::Coroutine LoginRequest(std::string username, std::string password);
  platform::engine::Coroutine ResetRequest(std::string email);
  platform::engine::Coroutine TermsRequest(bool terms, bool marketing);
  platform::engine::Coroutine DeviceRequest();
  platform::engine::Coroutine RepeatAnimation(TextRef target);
  // Sends a JSON post; the request is aborted if the page goes first.
  platform::http::RequestPtr Post(const std::string& url, const std::string& body,
                                  const std::string& authToken = "");
  void ShowLoginSuccess();
  // Set-up steps: fonts and colours, the edition's styling, the landscape table, the texts.
  void StyleTexts();
  void StyleForEdition(platform::ui::Color accent);
  void LandscapeLayout();
  void MakeAgeLine();
  void OpenLink(bool terms, bool requiresParentChecking);
  // The grown-up calls of the three buttons, after their checks passed.
  void OVA_Register(const std::string& first, const std::string& last, const std::string& email,
                    const std::string& password);
  void OVA_Login(const std::string& email, const std::string& password);
  void OVA_Reset(const std::string& email);
  // Saves a grown-up user record as the account's log-in.
  void SaveGrownUpUser(const platform::engine::Value& answer);
  void ShowLoginResultPopup();
  static std::shared_ptr<platform::http::HttpClient> Client();

  // Whether an answer that has arrived still belongs to a live page.
  bool Gone() const;

  std::vector<platform::http::RequestPtr> requests_;
  std::vector<std::pair<InputRef, std::shared_ptr<std::atomic<bool>>>> focusFlags_;
};

}  // namespace app
