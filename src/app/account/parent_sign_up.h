#pragma once
// ParentAppManager: the older sign-up form for parents of the game editions: first and last
// name, e-mail, password, an optional phone number with its country prefix, and a terms
// toggle. It posts the form as JSON to the maker's older register endpoint, which answers in
// plain text, and prefills the phone prefix from an outside IP-geolocation service (both
// addresses are settings, AccountAddresses). Nothing is stored locally: a successful sign-up
// only shows the success panel.
//
//   form->OpenSignUpPage();   // clears the form and asks for the country
//   ...                       // the user fills it in and ticks the terms
//   form->Button_SignUp();    // checks, then posts; the answer shows a text or the success panel
//
// The form's buttons and toggle are bound in the scene (BuildParentSignUp makes one). The
// brush serials sent are those of the active profile, so a profile that never connected a
// brush cannot sign up. Main thread only.

#include <atomic>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/game_sound.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/http/http_client.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"

namespace app {

class ParentAppManager : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using InputRef = Ref<platform::ui::InputField>;

  // The register endpoint's three answers, compared as exact texts.
  static inline const std::string kBodySuccess = R"({"response": "success"})";
  static inline const std::string kBodyEmailExists = R"({"response": "email exists"})";
  static inline const std::string kBodyFailure = R"({"response": "failure"})";
  static inline const std::string kConnectFirst = "Please connect to your Ondavi first.";
  // Degrees the spinner turns each frame while a sign-up is in flight.
  static constexpr float kSpinnerStep = -2;

  // The request record; keys in this order.
  struct signUpJson {
    std::string first_name;
    std::string last_name;
    std::string email;
    std::vector<std::string> ondavi_id;
    std::string password_input;
    int languageIndex = 0;
    std::string phoneNumber;
    nlohmann::ordered_json ToJson() const;
  };
  // The geolocation answer.
  struct countryCodeJson {
    std::string countryCode;
    // Nothing when the body is not a JSON object with a text "countryCode".
    static std::optional<countryCodeJson> Read(const std::string& body);
  };

  // ---- scene fields ----
  InputRef firstName_input, lastName_input, emailAddress_input, password_input;
  // The masked field whose text is sent (may be the same field as password_input).
  InputRef password;
  InputRef phoneCountryCode, phoneNumber;
  Ref<platform::ui::TextLabel> message;
  Ref<platform::engine::GameObject> signUpObj, registedSuccess, registParentApp, confirmButton;
  Ref<platform::ui::Image> loading;
  Ref<platform::ui::Image> loginImage, signUpImage, signUpImage2;
  // One sprite per game language, in LanguageIndex order.
  std::vector<platform::ui::SpritePtr> loginSprites, signUpSprites, signUpSprites2;

  // ---- state ----
  bool isTermsAccopted = false;
  bool isLoading = false;
  bool emailExistLogin = false;
  Ref<ButtonSoundPlayerScript> ButtonSoundPlayer;

  // ---- bound in the scene ----
  void OpenSignUpPage();
  void Button_SignUp();
  void ConfirmTerms(bool isConfirmed) { isTermsAccopted = isConfirmed; }
  void ReturnToStartMenu();
  void Login();
  void EmailExistLogin();
  void OpenTCLink();
  void OpenPrivacyLink();

  // The first failing check of the form as its message text; nothing when all pass.
  std::optional<std::string> ValidationFailure() const;
  // The prefix for a geolocation country code (the first table entry it contains; "+44").
  static std::string PrefixForCountry(const std::string& countryCode);
  // Prefix and number as sent: the number's first "0" dropped; "0" when either is empty.
  static std::string ComposePhoneNumber(const std::string& prefix, const std::string& number);
  // An empty prefix, or "+" followed by a whole number of at most three characters.
  static bool ValidCountryPrefix(const std::string& prefix);
  // Digits with an optional sign, blanks around allowed, within 64 bits.
  static bool IsWholeNumber(const std::string& text);
  // The record of the form as it stands, for the active profile's brush serials.
  signUpJson BuildRecord(const std::vector<std::string>& serials) const;

  // A country look-up is waiting for its answer.
  bool LookingUpCountry() const { return countryRequest_ != nullptr; }

  // The client of both requests; the process-wide one unless a test sets its own.
  static void SetHttpClient(std::shared_ptr<platform::http::HttpClient> client);
  static void ResetForTesting();

  ~ParentAppManager() override;

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  platform::engine::Coroutine CountryLookUp();
  platform::engine::Coroutine SignUpRequest(std::vector<std::string> serials);
  void PlayButtonSound(int index);
  void SetMessage(const std::string& text);
  // Spinner off, send button back, no request in flight.
  void EndLoading();
  static std::shared_ptr<platform::http::HttpClient> Client();

  platform::http::RequestPtr signUpRequest_;
  platform::http::RequestPtr countryRequest_;
  // Read by the device layer from any thread: which registered field takes typing now.
  std::vector<std::pair<InputRef, std::shared_ptr<std::atomic<bool>>>> focusFlags_;
};

// A ready-made form under `parent`: an object "ParentApp" with the component and its page
// "RegistParentApp" holding the form "SignUp" (fields "FirstName", "LastName", "Email",
// "Password", "CountryCode", "PhoneNumber", the toggle "Terms", the text "Message", the
// buttons "SendButton", "LoginButton", "TermsLink", "PrivacyLink", "BackButton", the spinner
// "Loading" and the images "LoginImage", "SignUpImage", "SignUpImage2") and the success panel
// "Success" with its button "BackButton". The page shows; the form waits for OpenSignUpPage.
ParentAppManager* BuildParentSignUp(platform::engine::GameObject* parent);

}  // namespace app
