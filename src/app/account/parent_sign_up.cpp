/*
 * Runs the parent sign-up form, from building its controls to reading the server's answer. Opening
 * the page empties the fields and starts a country look-up that fills in the dialling prefix.
 * Pressing send checks the typed values, asks for a device serial on the active profile, then
 * posts a JSON record and turns the answer's text into a message or the success page. Both
 * requests run as coroutines, and each is held in a member while under way, so that switching the
 * form off can abort it. The loading flag, the spinner and the send button change together.
 */
#include "app/account/parent_sign_up.h"

#include <array>
#include <charconv>

#include "app/account/account_addresses.h"
#include "app/games/game_data.h"
#include "app/shell/game_language.h"
#include "app/shell/localization.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/application.h"
#include "platform/text/text.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using Ondavi::OVDebug;
using platform::engine::GameObject;
using platform::ui::InputField;

// The client set through SetHttpClient, empty until then. A function-local static is built on
// first use, so it does not depend on the order in which other globals are initialised.
std::shared_ptr<platform::http::HttpClient>& InstalledClient() {
  static std::shared_ptr<platform::http::HttpClient> client;
  return client;
}

// Counts from 1, and answers 1 when there is no language object. Callers that need a position in a
// list or the value for the server subtract 1 themselves.
int GameLanguageIndex() { return GAMELANGUAGE::instance ? GAMELANGUAGE::instance->LanguageIndex() : 1; }

// An unset field reads as empty text, so in ValidationFailure a missing required field counts as
// one not filled in.
std::string TextOf(const ParentAppManager::InputRef& field) {
  return field ? field->GetText() : std::string();
}

// Leaves an unset field reference alone, which lets OpenSignUpPage run on a form that has not been
// given all of its inputs.
void Clear(const ParentAppManager::InputRef& field) {
  if (InputField* f = field.Get()) f->SetText("");
}

void Show(GameObject* object, bool show) {
  if (object) object->SetActive(show);
}

// The image takes the sprite of its language; a language without one leaves it as it is.
void ShowLanguageSprite(platform::ui::Image* image, const std::vector<platform::ui::SpritePtr>& sprites,
                        int index) {
  // The index counts from 0 here. With two sprites, index 2 stops at this check and the image
  // keeps its picture; so does -1, which must not reach the cast to an unsigned size.
  if (!image || index < 0 || index >= static_cast<int>(sprites.size())) return;
  if (const platform::ui::SpritePtr& sprite = sprites[static_cast<std::size_t>(index)])
    image->SetSprite(sprite);
}

// The country table, tested in this order; the first code part found wins.
constexpr std::array<std::pair<const char*, const char*>, 10> kCountryPrefixes{{
    {"GB", "+44"},
    {"DE", "+49"},
    {"AT", "+43"},
    {"CH", "+41"},
    {"US", "+1"},
    {"SG", "+65"},
    {"IT", "+39"},
    {"FR", "+33"},
    {"ES", "+34"},
    {"IE", "+353"},
}};
// Given for a country that the table does not list.
constexpr const char* kDefaultPrefix = "+44";

}  // namespace

// ---- records ----

nlohmann::ordered_json ParentAppManager::signUpJson::ToJson() const {
  // The ordered JSON type writes the keys as they are inserted, so the order of these lines is the
  // order in the request body. The plain json type would sort them by name.
  nlohmann::ordered_json j;
  j["first_name"] = first_name;
  j["last_name"] = last_name;
  j["email"] = email;
  j["ondavi_id"] = ondavi_id;
  j["password_input"] = password_input;
  j["languageIndex"] = languageIndex;
  j["phoneNumber"] = phoneNumber;
  return j;
}

std::optional<ParentAppManager::countryCodeJson> ParentAppManager::countryCodeJson::Read(
    const std::string& body) {
  // With exceptions switched off, a text that does not parse gives a discarded value. That is not
  // an object either, so the next check turns away broken JSON, arrays and bare values alike.
  const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto it = j.find("countryCode");
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return countryCodeJson{it->get<std::string>()};
}

// ---- rules of the form ----

bool ParentAppManager::IsWholeNumber(const std::string& text) {
  // Blanks around the number are tolerated. One leading sign is taken off before the digit check,
  // so "+44" passes, while "+", an empty text and "4 4" do not.
  const std::string trimmed = platform::text::Trim(text);
  std::string_view digits = trimmed;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  std::int64_t value = 0;
  // The sign only matters for the range: -9223372036854775808 still fits.
  const bool negative = !trimmed.empty() && trimmed.front() == '-';
  // The text is put together again without a plus, because from_chars accepts a minus sign but no
  // plus: "+44" is read as "44". Its range check then refuses a row of digits too large for 64
  // bits, such as 9223372036854775808.
  const std::string signedText = (negative ? "-" : "") + std::string(digits);
  auto [end, ec] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
  return ec == std::errc() && end == signedText.data() + signedText.size();
}

// An empty prefix is valid because the phone number is optional. Otherwise it needs a plus and a
// number of at most three characters: "+353" passes, "+1234" and "49" do not.
bool ParentAppManager::ValidCountryPrefix(const std::string& prefix) {
  if (prefix.empty()) return true;
  if (prefix.front() != '+') return false;
  const std::string rest = prefix.substr(1);
  return IsWholeNumber(rest) && platform::text::Utf16Length(rest) < 4;
}

// Searches for the code inside the given text instead of comparing the two, with regard to upper
// and lower case. "DE" gives "+49", while "de" matches nothing and gets the default.
std::string ParentAppManager::PrefixForCountry(const std::string& countryCode) {
  for (const auto& [code, prefix] : kCountryPrefixes)
    if (countryCode.find(code) != std::string::npos) return prefix;
  return kDefaultPrefix;
}

// Joins the parts into international form by dropping one leading zero from the number: "+49" and
// "0171234" give "+49171234". If either part is empty the result is "0", which stands for no phone
// number in the record.
std::string ParentAppManager::ComposePhoneNumber(const std::string& prefix, const std::string& number) {
  if (prefix.empty() || number.empty()) return "0";
  return prefix + (number.front() == '0' ? number.substr(1) : number);
}

// Answers with the text for the first rule that fails, or nullopt when the form may be sent. The
// order decides which message is seen: required fields, e-mail, password length, phone number,
// country prefix, then the terms.
std::optional<std::string> ParentAppManager::ValidationFailure() const {
  const GAMELANGUAGE* language = GAMELANGUAGE::instance;
  // Without the language object the texts are the English ones of a fresh one.
  GAMELANGUAGE fallback;
  const GAMELANGUAGE& texts = language ? *language : fallback;
  const std::string email = TextOf(emailAddress_input);
  const std::string pass = TextOf(password_input);
  if (TextOf(firstName_input).empty() || TextOf(lastName_input).empty() || email.empty() || pass.empty())
    return texts._PFIARF();
  if (email.find('@') == std::string::npos) return texts._PEVEA();
  if (email.find(' ') != std::string::npos) return texts._PEVEA();
  // Length is counted in UTF-16 units, not bytes, so "ä" counts as one although it takes two bytes
  // in UTF-8, and a character outside the basic plane counts as two. Both limits, 6 and 20, are
  // allowed.
  const std::size_t length = platform::text::Utf16Length(pass);
  if (length < 6 || length > 20) return texts._YPRM();
  // The number is optional, so it is checked only when something was typed.
  const std::string number = TextOf(phoneNumber);
  if (!number.empty() && !IsWholeNumber(number)) return texts._PEAVPN();
  if (!ValidCountryPrefix(TextOf(phoneCountryCode))) return texts._PEAVCC();
  if (!isTermsAccopted) return texts._PCUATTC();
  return std::nullopt;
}

ParentAppManager::signUpJson ParentAppManager::BuildRecord(const std::vector<std::string>& serials) const {
  signUpJson record;
  record.first_name = TextOf(firstName_input);
  record.last_name = TextOf(lastName_input);
  // Lower-cased as typed; blanks around it are sent too.
  record.email = platform::text::ToLower(TextOf(emailAddress_input));
  record.ondavi_id = serials;
  // Read through the password reference, whereas ValidationFailure measures password_input. The
  // two must point at the same input, as BuildParentSignUp sets them, for the checked text to be
  // the one sent.
  record.password_input = TextOf(password);
  // The server's index starts at 0: language 1 is sent as 0, German (2) as 1.
  record.languageIndex = GameLanguageIndex() - 1;
  record.phoneNumber = ComposePhoneNumber(TextOf(phoneCountryCode), TextOf(phoneNumber));
  return record;
}

// ---- life of the form ----

ParentAppManager::~ParentAppManager() {
  // Each pointer is cleared once its answer has been taken, so one that is still set here marks a
  // request whose answer has not been handled.
  if (signUpRequest_) signUpRequest_->Abort();
  if (countryRequest_) countryRequest_->Abort();
}

// Sets up the password masking and announces the text fields to the device input. Each field gets
// its own shared focus flag: Update writes it, and the callback handed to the input reads it.
void ParentAppManager::Start() {
  ButtonSoundPlayer = ButtonSoundPlayerScript::OfGameSound();
  if (InputField* masked = password.Get()) {
    // The content type is assigned as a plain member, so the label is told explicitly to redraw
    // with the new setting.
    masked->contentType = InputField::ContentType::Password;
    masked->ForceLabelUpdate();
  }
  Ondavi::OVInput* input = Ondavi::OVCore::Input.Get();
  for (const InputRef& field :
       {firstName_input, lastName_input, emailAddress_input, password_input, phoneCountryCode, phoneNumber}) {
    if (!field) continue;
    auto focused = std::make_shared<std::atomic<bool>>(false);
    focusFlags_.emplace_back(field, focused);
    if (!input) continue;
    Ondavi::OVTextInputField ref;
    ref.field = platform::engine::ObjectRef<platform::engine::Component>(field.Get());
    // The callback holds the flag and not the field, so it stays valid however long the input
    // keeps it. The flag is atomic, so a reader on another thread would not race with Update. Its
    // value is the focus as of the last Update.
    ref.isFocused = [focused] { return focused->load(); };
    input->RegisterInputField(ref);
  }
}

// Picks the pictures each time the form is enabled, so a language changed while it was off shows
// at the next opening.
void ParentAppManager::OnEnable() {
  const int index = GameLanguageIndex() - 1;
  ShowLanguageSprite(loginImage.Get(), loginSprites, index);
  ShowLanguageSprite(signUpImage.Get(), signUpSprites, index);
  ShowLanguageSprite(signUpImage2.Get(), signUpSprites2, index);
}

void ParentAppManager::OnDisable() {
  // The request task ends with the object; without this the send button would stay hidden
  // for good when the form is switched off while a sign-up is in flight.
  if (isLoading) {
    if (signUpRequest_) signUpRequest_->Abort();
    // Clearing the pointer is what tells a waiting SignUpRequest that it was given up: it compares
    // this member with its own request and returns without touching the form.
    signUpRequest_.reset();
    EndLoading();
  }
  // The look-up task ends too; the next opening asks again.
  if (countryRequest_) countryRequest_->Abort();
  countryRequest_.reset();
}

void ParentAppManager::Update() {
  // A field that no longer exists counts as not focused.
  for (auto& [field, focused] : focusFlags_) focused->store(field && field->IsFocused());
  if (isLoading)
    if (platform::ui::Image* spinner = loading.Get())
      platform::ui::RectTransform::Of(spinner)->Rotate({0, 0, kSpinnerStep});
}

void ParentAppManager::PlayButtonSound(int index) {
  if (ButtonSoundPlayerScript* player = ButtonSoundPlayer.Get()) player->PlaySound(index);
}

void ParentAppManager::SetMessage(const std::string& text) {
  if (platform::ui::TextLabel* label = message.Get()) label->SetText(text);
}

// Undoes the loading state that SignUpRequest sets. Its normal end and OnDisable both come through
// here, so whatever is added to that state needs its counterpart in this method.
void ParentAppManager::EndLoading() {
  if (platform::ui::Image* spinner = loading.Get()) spinner->gameObject()->SetActive(false);
  Show(confirmButton.Get(), true);
  isLoading = false;
}

// ---- buttons ----

void ParentAppManager::OpenSignUpPage() {
  PlayButtonSound(0);
  Show(signUpObj.Get(), true);
  for (const InputRef& field : {firstName_input, lastName_input, emailAddress_input, password_input})
    Clear(field);
  SetMessage("");
  for (const InputRef& field : {password, phoneCountryCode, phoneNumber}) Clear(field);
  // The look-up runs as a coroutine of this object, so it is started only while the object and its
  // parents are active. Without it the prefix stays empty for the user to fill in.
  if (gameObject()->ActiveInHierarchy()) StartCoroutine(CountryLookUp());
}

void ParentAppManager::Button_SignUp() {
  if (isLoading) return;  // the send button is hidden meanwhile; a bound key must not send twice
  if (std::optional<std::string> failure = ValidationFailure()) {
    SetMessage(*failure);
    PlayButtonSound(1);
    return;
  }
  BrusherProfile* profile = GAMEDATA::instance ? GAMEDATA::instance->GetActiveProfile() : nullptr;
  bool hasSerial = false;
  if (profile)
    for (const std::string& serial : profile->DeviceIDs) hasSerial = hasSerial || !serial.empty();
  // One non-empty serial is enough. Without a profile the flag stays false, so this return also
  // keeps the line below from using a null profile.
  if (!hasSerial) {
    SetMessage(kConnectFirst);
    return;
  }
  // The whole list goes along, empty entries included; it is passed by value, so the coroutine
  // keeps its own copy if the profile changes while it waits.
  StartCoroutine(SignUpRequest(profile->DeviceIDs));
}

void ParentAppManager::ReturnToStartMenu() {
  PlayButtonSound(1);
  Show(registedSuccess.Get(), false);
  Show(signUpObj.Get(), false);
  Show(registParentApp.Get(), false);
}

void ParentAppManager::Login() {
  platform::engine::Application::OpenURL(AccountAddresses::ParentDashboard());
}

// Does nothing until the server has answered that the e-mail address is taken. That answer allows
// one opening of the dashboard; the flag is then cleared until the next such answer.
void ParentAppManager::EmailExistLogin() {
  if (!emailExistLogin) return;
  platform::engine::Application::OpenURL(AccountAddresses::ParentDashboard());
  emailExistLogin = false;
}

void ParentAppManager::OpenTCLink() {
  // Language index 2 is German; the other languages get the English page.
  const bool german = GameLanguageIndex() == 2;
  platform::engine::Application::OpenURL(AccountAddresses::MakerSite() + (german ? "/agb" : "/en/terms"));
}

void ParentAppManager::OpenPrivacyLink() {
  const bool german = GameLanguageIndex() == 2;
  platform::engine::Application::OpenURL(AccountAddresses::MakerSite() +
                                         (german ? "/de/datenschutz/" : "/en/privacypolicy/"));
}

// ---- the two requests ----

void ParentAppManager::SetHttpClient(std::shared_ptr<platform::http::HttpClient> client) {
  InstalledClient() = std::move(client);
}

// Drops the installed client, after which Client falls back to the default one.
void ParentAppManager::ResetForTesting() { InstalledClient().reset(); }

std::shared_ptr<platform::http::HttpClient> ParentAppManager::Client() {
  if (auto& client = InstalledClient()) return client;
  return platform::http::HttpClient::Default();
}

platform::engine::Coroutine ParentAppManager::CountryLookUp() {
  // Opening the page again replaces a look-up still under way, so at most one is held at a time.
  if (countryRequest_) countryRequest_->Abort();
  platform::http::RequestPtr request =
      Client()->Send(platform::http::Request::Get(AccountAddresses::GeolocationURL()));
  countryRequest_ = request;
  platform::engine::WaitUntil answered([request] { return request->IsDone(); });
  co_await answered;
  // A newer look-up may have taken the member over during the wait. Clearing it without this
  // comparison would lose track of that one, and OnDisable could no longer abort it.
  if (countryRequest_ == request) countryRequest_.reset();
  if (request->IsAborted()) co_return;
  const std::optional<countryCodeJson> country = countryCodeJson::Read(request->Result().Text());
  if (!country) {
    OVDebug::Log("Country look-up unreadable.");
    co_return;
  }
  // A body of {"countryCode": "DE"} puts "+49" into the field.
  if (InputField* field = phoneCountryCode.Get()) field->SetText(PrefixForCountry(country->countryCode));
}

// Posts the record and waits for the answer. The loading state is set before the wait, so that
// Button_SignUp turns away a second press meanwhile.
platform::engine::Coroutine ParentAppManager::SignUpRequest(std::vector<std::string> serials) {
  const signUpJson record = BuildRecord(serials);
  // Typed text that is not valid UTF-8 is replaced rather than failing the whole form.
  const std::string body = record.ToJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  platform::http::Request post =
      platform::http::Request::PostRaw(AccountAddresses::LegacyRegisterURL(), body, "application/json");
  post.headers.Set("Content-Type", "application/json");
  platform::http::RequestPtr request = Client()->Send(std::move(post));
  signUpRequest_ = request;
  Show(confirmButton.Get(), false);
  if (platform::ui::Image* spinner = loading.Get()) spinner->gameObject()->SetActive(true);
  isLoading = true;

  // The condition holds its own reference to the request, so it can still be asked after OnDisable
  // has cleared the member.
  platform::engine::WaitUntil answered([request] { return request->IsDone(); });
  co_await answered;
  if (signUpRequest_ != request) co_return;  // given up when the form was switched off
  signUpRequest_.reset();
  // Comes before the answer is read, so the send button returns whatever the server said.
  EndLoading();
  const platform::http::Response response = request->Result();
  const std::string answer = response.Text();
  OVDebug::Log(response.error);
  OVDebug::Log(answer);
  // The body text alone selects the outcome and must match a constant exactly. Another text, such
  // as the empty one of a failed connection, leaves the page and its message as they were.
  if (answer == kBodySuccess) {
    PlayButtonSound(0);
    Show(registedSuccess.Get(), true);
  } else if (answer == kBodyEmailExists) {
    PlayButtonSound(1);
    SetMessage(LocalizationDataFile::GetLocalization("_TEAE"));
    // Arms the log-in button, which EmailExistLogin otherwise ignores.
    emailExistLogin = true;
  } else if (answer == kBodyFailure) {
    PlayButtonSound(1);
    SetMessage(LocalizationDataFile::GetLocalization("_REGISTFAIL"));
  }
}

// ---- the ready-made form ----

ParentAppManager* BuildParentSignUp(GameObject* parent) {
  using platform::ui::Color;
  using platform::ui::RectTransform;
  using platform::ui::Vector2;
  GameObject* root = platform::ui::CreateUIObject("ParentApp", parent);
  RectTransform* rootRect = RectTransform::Of(root);
  rootRect->anchorMin = {0, 0};
  rootRect->anchorMax = {1, 1};
  rootRect->sizeDelta = {0, 0};
  root->SetActive(false);  // filled before the component first wakes
  auto* form = root->AddComponent<ParentAppManager>();

  platform::ui::Image* page = platform::ui::CreatePanel("RegistParentApp", root, Color::white());
  platform::ui::Image* signUp = platform::ui::CreatePanel("SignUp", page->gameObject(), Color::white());
  GameObject* formObj = signUp->gameObject();
  const Color ink(0.016f, 0.153f, 0.318f, 1);

  // The position of the next row, counted downwards. The field helper lowers it by 130 after each
  // input, so the six calls start at 700 and leave it at -80.
  float y = 700;
  auto field = [&](const char* name, const std::string& placeholder) {
    InputField* f = platform::ui::CreateInputField(name, formObj, placeholder, {800, 100});
    RectTransform::Of(f)->anchoredPosition = {0, y};
    y -= 130;
    return f;
  };
  GAMELANGUAGE fallback;
  const GAMELANGUAGE& texts = GAMELANGUAGE::instance ? *GAMELANGUAGE::instance : fallback;
  form->firstName_input = field("FirstName", texts._FN());
  form->lastName_input = field("LastName", texts._LN());
  form->emailAddress_input = field("Email", texts._EMAIL());
  InputField* pass = field("Password", texts._PASSWORD());
  form->password_input = pass;
  // Both references name one input: one is used for checking and clearing, the other for masking
  // and for the record.
  form->password = pass;
  InputField* prefix = field("CountryCode", texts._COUNTRYCODE());
  form->phoneCountryCode = prefix;
  InputField* number = field("PhoneNumber", texts._PHONE());
  form->phoneNumber = number;
  RectTransform::Of(prefix)->sizeDelta = {220, 100};
  // The helper has already moved on by one row, so y + 130 is the row of the number field, here
  // 50. Prefix and number share it: with centred pivots they span -400 to -180 and -160 to 400,
  // which fills the 800 of the other fields with a gap of 20.
  RectTransform::Of(prefix)->anchoredPosition = {-290, y + 130};
  RectTransform::Of(number)->sizeDelta = {560, 100};
  RectTransform::Of(number)->anchoredPosition = {120, y + 130};

  platform::ui::Toggle* terms = platform::ui::CreateToggle("Terms", formObj, texts._IHATTPTAC(), {800, 60});
  RectTransform::Of(terms)->anchoredPosition = {0, y};
  y -= 100;
  platform::ui::TextLabel* note = platform::ui::CreateText("Message", formObj, "", {800, 80}, 30);
  note->alignment = platform::ui::TextAlignment::Center;
  note->color = Color(0.85f, 0.1f, 0.1f, 1);
  RectTransform::Of(note)->anchoredPosition = {0, y};
  form->message = note;
  y -= 120;

  // Buttons take their position as an argument and leave y alone, which lets two stand side by
  // side in one row, as the two links do.
  auto button = [&](const char* name, GameObject* under, const std::string& label, Vector2 size, Vector2 at) {
    platform::ui::Button* b = platform::ui::CreateButton(name, under, label, size);
    if (auto* image = b->GetComponent<platform::ui::Image>()) image->color = Color(0, 0.737f, 0.894f, 1);
    if (auto* text = b->GetComponentInChildren<platform::ui::TextLabel>(true)) {
      text->fontSize = 36;
      text->alignment = platform::ui::TextAlignment::Center;
      text->color = Color::white();
    }
    RectTransform::Of(b)->anchoredPosition = at;
    return b;
  };
  platform::ui::Button* send = button("SendButton", formObj, texts._SIGNUP(), {500, 110}, {0, y});
  form->confirmButton = send->gameObject();
  platform::ui::Image* spinner = platform::ui::CreateImage("Loading", formObj, {100, 100});
  spinner->color = ink;
  // The spinner has the position of the send button, which is hidden while the spinner shows.
  RectTransform::Of(spinner)->anchoredPosition = {0, y};
  spinner->gameObject()->SetActive(false);
  form->loading = spinner;
  y -= 140;
  platform::ui::Button* login = button("LoginButton", formObj, texts._CYEATAPF(), {500, 90}, {0, y});
  y -= 110;
  platform::ui::Button* tcLink = button("TermsLink", formObj, "T&C", {300, 70}, {-170, y});
  platform::ui::Button* privacy = button("PrivacyLink", formObj, "Privacy", {300, 70}, {170, y});
  platform::ui::Button* back = button("BackButton", formObj, texts._BACKTOMENU(), {300, 90}, {0, -880});

  platform::ui::Image* loginImage = platform::ui::CreateImage("LoginImage", formObj, {200, 80});
  RectTransform::Of(loginImage)->anchoredPosition = {-300, 860};
  platform::ui::Image* signUpImage = platform::ui::CreateImage("SignUpImage", formObj, {200, 80});
  RectTransform::Of(signUpImage)->anchoredPosition = {0, 860};
  platform::ui::Image* signUpImage2 = platform::ui::CreateImage("SignUpImage2", formObj, {200, 80});
  RectTransform::Of(signUpImage2)->anchoredPosition = {300, 860};
  form->loginImage = loginImage;
  form->signUpImage = signUpImage;
  form->signUpImage2 = signUpImage2;
  // The form page stays hidden until OpenSignUpPage shows it.
  formObj->SetActive(false);
  form->signUpObj = formObj;

  platform::ui::Image* success = platform::ui::CreatePanel("Success", page->gameObject(), Color::white());
  platform::ui::TextLabel* done =
      platform::ui::CreateText("Text", success->gameObject(), texts._APTSS(), {800, 300}, 40);
  done->alignment = platform::ui::TextAlignment::Center;
  done->color = ink;
  platform::ui::Button* successBack =
      button("BackButton", success->gameObject(), texts._BACKTOMENU(), {400, 110}, {0, -300});
  success->gameObject()->SetActive(false);
  form->registedSuccess = success->gameObject();
  form->registParentApp = page->gameObject();

  // The button callbacks hold this reference instead of a raw pointer and ask it at each click, so
  // a click that finds no form does nothing.
  platform::engine::ObjectRef<ParentAppManager> ref(form);
  auto bind = [ref](platform::ui::Button* b, void (ParentAppManager::*action)()) {
    b->onClick.AddListener([ref, action] {
      if (auto* f = ref.Get()) (f->*action)();
    });
  };
  bind(send, &ParentAppManager::Button_SignUp);
  bind(login, &ParentAppManager::EmailExistLogin);
  bind(tcLink, &ParentAppManager::OpenTCLink);
  bind(privacy, &ParentAppManager::OpenPrivacyLink);
  bind(back, &ParentAppManager::ReturnToStartMenu);
  bind(successBack, &ParentAppManager::ReturnToStartMenu);
  terms->onValueChanged.AddListener([ref](bool on) {
    if (auto* f = ref.Get()) f->ConfirmTerms(on);
  });
  // Activated last, when the fields, images and callbacks are in place, since Start and OnEnable
  // work on those references.
  root->SetActive(true);
  return form;
}

}  // namespace app
