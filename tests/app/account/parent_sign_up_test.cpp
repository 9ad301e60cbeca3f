// The legacy parent sign-up form: its checks in their order, the phone prefix and number
// rules, the country look-up and the register post played by a local family backend with
// scripted answers, the three answer bodies, the active-profile check, the links, the sprites
// and the form's fields at start.

#include "app/account/parent_sign_up.h"

#include <cmath>
#include <filesystem>

#include "app/shell/game_sound.h"
#include "forms_fixture.h"
#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_clip.h"
#include "platform/engine/resources.h"

namespace accounttest {
namespace {

using app::ParentAppManager;
using platform::audio::AudioClip;
using Answer = sim::Answer;

// Each test gets a form built against a local backend, with a country look-up that finds nothing,
// two serials on the first profile and a recording audio backend. Most tests go through
// OpenAndFill to a valid entry, spoil or keep it, press send and then read the message, the
// recorded requests and the click counts.
class SignUpTest : public FormsEnv {
 protected:
  void SetUp() override {
    FormsEnv::SetUp();
    // This backend records what is played, which is how the tests can count clicks. It is made
    // current before the clips are created.
    audio = std::make_shared<platform::audio::NullAudioBackend>();
    platform::audio::AudioBackend::SetCurrent(audio);
    AudioClip::ResetRegistry();
    // The game system's click player: clip 0 forward, clip 1 back.
    GameObject* system = GameObject::Create("GAMESYSTEM");
    // The object stays off while it is put together, so its components start up at
    // SetActive(true), when the clips are already in the list.
    system->SetActive(false);
    auto* clicks = system->AddComponent<app::ButtonSoundPlayerScript>();
    clicks->Sound = {AudioClip::Create("Click0", 0.2f), AudioClip::Create("Click1", 0.2f)};
    system->AddComponent<app::GAMESOUND>();
    system->SetActive(true);

    // The backend has to be running before its host address can be built into the two addresses
    // below.
    StartBackend();
    ParentAppManager::SetHttpClient(http);
    app::AccountAddresses::SetLegacyRegisterURL(backend->HostURL() + "/api/authenticate/register");
    app::AccountAddresses::SetGeolocationURL(backend->HostURL() + "/json/?fields=2");
    app::AccountAddresses::SetParentDashboard("https://parents.example");
    app::AccountAddresses::SetMakerSite("https://maker.example");
    // No country unless a test scripts one.
    backend->Server().Script("GET", "/json/", Answer::Text(200, "{}"));

    SetGames({4});
    // Both serials are expected in the posted record, in this order. With none on the active
    // profile the form refuses to send.
    store->PROFILE[0].DeviceIDs = {"OV123", "OV456"};
    // Built last, because at its start the form picks up the click player and from then on uses
    // the client and addresses set above.
    form = app::BuildParentSignUp(canvas->gameObject());
    Frame(0);
  }
  // The clips and the audio backend are let go after the base fixture is down, so nothing it still
  // runs can play into a backend that is gone.
  void TearDown() override {
    ParentAppManager::ResetForTesting();
    FormsEnv::TearDown();
    AudioClip::ResetRegistry();
    platform::audio::AudioBackend::SetCurrent(nullptr);
  }

  // The form opened, its country asked and answered, then filled in with a valid entry.
  void OpenAndFill() {
    // Opening empties the prefix and starts the look-up. The wait matters: an answer arriving
    // later could overwrite the +49 set below.
    form->OpenSignUpPage();
    ASSERT_TRUE(Until([&] { return !form->LookingUpCountry(); }));
    // Every field is written again on each call, so a loop can spoil one field per round without
    // carrying it into the next.
    form->firstName_input->SetText("Ann");
    form->lastName_input->SetText("Lee");
    form->emailAddress_input->SetText("Ann@Example.COM");
    form->password_input->SetText("secret1");
    form->phoneCountryCode->SetText("+49");
    form->phoneNumber->SetText("01701234");
    form->ConfirmTerms(true);
  }
  // The count runs over the whole test, so callers take it before an action and compare the
  // difference.
  std::size_t Clicks(int index) { return audio->RecordsOf("Click" + std::to_string(index)).size(); }
  std::string Message() { return form->message->GetText(); }
  std::vector<sim::RecordedRequest> Posts() {
    return backend->Server().Requests("POST", "/api/authenticate/register");
  }
  bool SendShown() { return form->confirmButton->ActiveSelf(); }
  bool SpinnerShown() { return form->loading->gameObject()->ActiveSelf(); }
  // Send, then frames until the form has its answer.
  void SendAndWait() {
    form->Button_SignUp();
    // If the form refuses the entry, isLoading is not raised and the wait ends at once. A caller
    // that expects a post has to check for it itself.
    ASSERT_TRUE(Until([&] { return !form->isLoading; }));
  }

  std::shared_ptr<platform::audio::NullAudioBackend> audio;
  // Points at the form built in SetUp until a test builds its own.
  ParentAppManager* form = nullptr;
};

TEST_F(SignUpTest, ChecksInTheirOrderWithTheLanguageTexts) {
  const app::GAMELANGUAGE& t = *language;
  struct Case {
    const char* what;
    std::function<void(ParentAppManager&)> edit;
    std::string text;
  };
  // Makes an edit that writes one value into one field, named by a member pointer. Both are
  // captured by copy, because the edit runs long after this call has returned.
  auto set = [](ParentAppManager::InputRef ParentAppManager::*field, std::string value) {
    return [field, value](ParentAppManager& f) { (f.*field)->SetText(value); };
  };
  // Nearly every case spoils a single thing in a valid entry, so its message can have one cause.
  // The two that spoil more show the order: an empty field is named before a bad address, a bad
  // number before a bad prefix. Password lengths 5 and 21 lie just outside the accepted 6 to 20.
  const Case cases[] = {
      {"no first name", set(&ParentAppManager::firstName_input, ""), t._PFIARF()},
      {"no last name", set(&ParentAppManager::lastName_input, ""), t._PFIARF()},
      {"no password",
       [](ParentAppManager& f) {
         f.password_input->SetText("");
         f.emailAddress_input->SetText("bad");  // the empty field is named first
       },
       t._PFIARF()},
      {"no @", set(&ParentAppManager::emailAddress_input, "ann.example.com"), t._PEVEA()},
      {"a blank inside", set(&ParentAppManager::emailAddress_input, "ann lee@example.com"), t._PEVEA()},
      {"a blank around", set(&ParentAppManager::emailAddress_input, "ann@example.com "), t._PEVEA()},
      {"password of 5", set(&ParentAppManager::password_input, "12345"), t._YPRM()},
      {"password of 21", set(&ParentAppManager::password_input, std::string(21, 'p')), t._YPRM()},
      {"number with a dash", set(&ParentAppManager::phoneNumber, "0170-1234"), t._PEAVPN()},
      {"number past 64 bits", set(&ParentAppManager::phoneNumber, "99999999999999999999"), t._PEAVPN()},
      {"prefix without +", set(&ParentAppManager::phoneCountryCode, "49"), t._PEAVCC()},
      {"prefix with a letter", set(&ParentAppManager::phoneCountryCode, "+4a"), t._PEAVCC()},
      {"prefix of four digits", set(&ParentAppManager::phoneCountryCode, "+4912"), t._PEAVCC()},
      {"a bare +", set(&ParentAppManager::phoneCountryCode, "+"), t._PEAVCC()},
      {"terms not ticked", [](ParentAppManager& f) { f.ConfirmTerms(false); }, t._PCUATTC()},
      {"bad number before bad prefix",
       [](ParentAppManager& f) {
         f.phoneNumber->SetText("x");
         f.phoneCountryCode->SetText("44");
       },
       t._PEAVPN()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenAndFill();
    // Taken after the form is filled, so a click made by opening it is not counted as the
    // refusal's.
    const std::size_t before = Clicks(1);
    c.edit(*form);
    form->Button_SignUp();
    EXPECT_EQ(Message(), c.text);
    EXPECT_EQ(Clicks(1), before + 1);
    EXPECT_FALSE(form->isLoading);
  }
  // Checked once after the loop: none of the refused entries reached the backend.
  EXPECT_TRUE(Posts().empty());
  EXPECT_NE(t._PFIARF(), t._PEVEA());  // the texts differ, so the order shows
}

TEST_F(SignUpTest, PhoneNumberAndPrefixRules) {
  struct Compose {
    const char* prefix;
    const char* number;
    const char* sent;
  };
  // The number loses its leading zeros and goes behind the prefix: 01701234 becomes 1701234 and is
  // sent as +491701234, while 00 shrinks to a single 0. If either part is empty the result is a
  // plain 0.
  for (const Compose& c : std::initializer_list<Compose>{{"+49", "01701234", "+491701234"},
                                                         {"+49", "1701234", "+491701234"},
                                                         {"+44", "00", "+440"},
                                                         {"", "01701234", "0"},
                                                         {"+49", "", "0"},
                                                         {"", "", "0"}})
    EXPECT_EQ(ParentAppManager::ComposePhoneNumber(c.prefix, c.number), c.sent)
        << c.prefix << " " << c.number;
  // A prefix may be empty; otherwise it is a plus and one to three digits. Zeros count as digits,
  // so +007 passes, while a blank in front does not.
  for (const char* ok : {"", "+1", "+44", "+353", "+007"})
    EXPECT_TRUE(ParentAppManager::ValidCountryPrefix(ok)) << ok;
  for (const char* bad : {"49", "+4a", "+4912", "+", " +44"})
    EXPECT_FALSE(ParentAppManager::ValidCountryPrefix(bad)) << bad;
  // The limits are those of a signed 64-bit integer: 9223372036854775807 passes and one more
  // fails, while the lowest value, -9223372036854775808, still passes.
  for (const char* whole : {"0", "01701234", "-5", "9223372036854775807", "-9223372036854775808"})
    EXPECT_TRUE(ParentAppManager::IsWholeNumber(whole)) << whole;
  for (const char* notWhole : {"", "-", "1.5", "12a", "9223372036854775808", "0x10"})
    EXPECT_FALSE(ParentAppManager::IsWholeNumber(notWhole)) << notWhole;
  // Password lengths 6 and 20 pass the length check.
  for (int length : {6, 20}) {
    OpenAndFill();
    form->password_input->SetText(std::string(static_cast<std::size_t>(length), 'p'));
    // With the terms unticked the press stops at a later check. Seeing the terms message proves
    // that the length was accepted, and nothing is sent.
    form->ConfirmTerms(false);
    form->Button_SignUp();
    EXPECT_EQ(Message(), language->_PCUATTC()) << length;
  }
}

TEST_F(SignUpTest, CountryLookUpFillsThePrefix) {
  struct Case {
    sim::Answer answer;
    const char* prefix;
  };
  // A readable country code is searched for the table's entries, so USDE contains DE and gives
  // +49. A code without a match, the empty one included, falls back to +44. An answer that cannot
  // be read leaves the prefix as the opening left it, which is empty.
  const Case cases[] = {
      {Answer::Text(200, R"({"countryCode":"DE"})", "application/json"), "+49"},
      {Answer::Text(200, R"({"countryCode":"IE"})", "application/json"), "+353"},
      {Answer::Text(200, R"({"countryCode":"NZ"})", "application/json"), "+44"},    // not in the table
      {Answer::Text(200, R"({"countryCode":"USDE"})", "application/json"), "+49"},  // first entry that holds
      {Answer::Text(200, R"({"countryCode":""})", "application/json"), "+44"},
      {Answer::Text(200, R"({"status":"fail"})", "application/json"), ""},  // unreadable: unchanged
      {Answer::Text(200, R"({"countryCode":49})", "application/json"), ""},
      {Answer::Html(), ""},
      {Answer::ServerError(), ""},
      {Answer::Drop(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    backend->Server().ClearRequests();
    // The scripted answer is good for one request and is withdrawn at the end of the round, so no
    // case can be answered by the one before.
    const int id = backend->Server().Script("GET", "/json/", c.answer, 1);
    // A value no case expects: finding the field empty after opening proves it was cleared, not
    // that it was empty anyway.
    form->phoneCountryCode->SetText("+99");
    form->OpenSignUpPage();
    EXPECT_EQ(form->phoneCountryCode->GetText(), "");  // cleared on opening
    EXPECT_TRUE(form->LookingUpCountry());
    ASSERT_TRUE(Until([&] { return !form->LookingUpCountry(); }));
    // One opening makes one request, even where the answer was an error or a dropped connection:
    // the form does not ask again by itself.
    EXPECT_EQ(backend->Server().RequestCount(), 1u);
    EXPECT_EQ(form->phoneCountryCode->GetText(), c.prefix);
    EXPECT_EQ(backend->Server().Last()->Query("fields"), "2");
    backend->Server().Unscript(id);
  }
}

TEST_F(SignUpTest, PostsTheRecordAndShowsTheSuccessPanel) {
  // The record carries the language index less one, so 3 is sent as 2 and the first language as 0.
  language->SetLanguageIndex(3);  // fr: languageIndex 2
  backend->Server().Script("POST", "/api/authenticate/register",
                           Answer::Text(200, ParentAppManager::kBodySuccess));
  OpenAndFill();
  const std::size_t forward = Clicks(0);
  SendAndWait();
  const auto posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].Header("Content-Type"), "application/json");
  // Compared as text, which pins the order of the keys as well as the values. The address is in
  // lower case, the serials form a list, and the phone number is already joined to its prefix.
  EXPECT_EQ(
      posts[0].body,
      R"({"first_name":"Ann","last_name":"Lee","email":"ann@example.com","ondavi_id":["OV123","OV456"],)"
      R"("password_input":"secret1","languageIndex":2,"phoneNumber":"+491701234"})");
  EXPECT_TRUE(form->registedSuccess->ActiveSelf());
  EXPECT_EQ(Clicks(0), forward + 1);
  EXPECT_TRUE(SendShown());
  EXPECT_FALSE(SpinnerShown());
  EXPECT_FALSE(Logged("secret1"));  // the password never reaches the console
  EXPECT_TRUE(Logged(ParentAppManager::kBodySuccess));

  // Back to the start menu: click 1, the page gone.
  const std::size_t back = Clicks(1);
  // Leaving plays the back click and switches off the success panel, the sign-up page and the
  // parent object around them.
  form->ReturnToStartMenu();
  EXPECT_EQ(Clicks(1), back + 1);
  EXPECT_FALSE(form->registedSuccess->ActiveSelf());
  EXPECT_FALSE(form->signUpObj->ActiveSelf());
  EXPECT_FALSE(form->registParentApp->ActiveSelf());
}

TEST_F(SignUpTest, TheEmailIsLowerCasedAsTypedAndThePasswordComesFromTheMaskedField) {
  OpenAndFill();
  // The blank check looks for the space character only: other white space is sent as typed.
  form->emailAddress_input->SetText("\u00A0Änn@Example.COM\u00A0");
  auto* masked = platform::ui::CreateInputField("Masked", form->signUpObj.Get());
  masked->SetText("other-secret");
  // The record takes its password from this reference. password_input still holds secret1 from the
  // filling, and the record shows which of the two was read.
  form->password = masked;
  const ParentAppManager::signUpJson record = form->BuildRecord({"OV1"});
  EXPECT_EQ(record.email, "\u00A0änn@example.com\u00A0");
  EXPECT_EQ(record.password_input, "other-secret");
  EXPECT_EQ(record.languageIndex, 0);
  // The same entry also counts as valid, so the form would send it with its no-break spaces.
  EXPECT_FALSE(form->ValidationFailure().has_value());
}

TEST_F(SignUpTest, TheThreeAnswersByTheirExactBody) {
  struct Case {
    sim::Answer answer;
    const char* message;
    int click;  // -1: none
    bool success;
    bool exists;
  };
  // The body must match to the character: without the expected form, or with one newline more, it
  // is treated as unknown. The status plays no part, so a 400 with the failure body gives the same
  // message as a 200. An unknown or absent answer brings no message and no click, but the send
  // button returns.
  const Case cases[] = {
      {Answer::Text(200, ParentAppManager::kBodySuccess), "", 0, true, false},
      {Answer::Text(200, ParentAppManager::kBodyEmailExists), "_TEAE", 1, false, true},
      {Answer::Text(200, ParentAppManager::kBodyFailure), "_REGISTFAIL", 1, false, false},
      {Answer::Text(200, R"({"response":"success"})"), "", -1, false, false},
      {Answer::Text(200, std::string(ParentAppManager::kBodySuccess) + "\n"), "", -1, false, false},
      {Answer::Text(400, ParentAppManager::kBodyFailure), "_REGISTFAIL", 1, false,
       false},  // the body decides
      {Answer::ServerError(), "", -1, false, false},
      {Answer::Drop(), "", -1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.body);
    const int id = backend->Server().Script("POST", "/api/authenticate/register", c.answer, 1);
    OpenAndFill();
    // The panel and the flag keep their state from the previous case, so both are cleared before
    // the answer is judged.
    form->registedSuccess->SetActive(false);
    form->emailExistLogin = false;
    const std::size_t clicks[2] = {Clicks(0), Clicks(1)};
    SendAndWait();
    EXPECT_EQ(Message(), c.message);
    EXPECT_EQ(form->registedSuccess->ActiveSelf(), c.success);
    EXPECT_EQ(form->emailExistLogin, c.exists);
    // The expected click moves up by one and the other stays put. For click 1 the sums are +0 and
    // +1; for -1 neither index matches and both counts must stand still.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Clicks(i), clicks[i] + (c.click == i ? 1 : 0)) << i;
    EXPECT_TRUE(SendShown());
    EXPECT_FALSE(SpinnerShown());
    backend->Server().Unscript(id);
  }
}

TEST_F(SignUpTest, AnExistingEmailOffersTheDashboardOnce) {
  backend->Server().Script("POST", "/api/authenticate/register",
                           Answer::Text(200, ParentAppManager::kBodyEmailExists));
  // Before an answer has reported an existing address the call does nothing.
  form->EmailExistLogin();
  EXPECT_TRUE(Application::OpenedUrls().empty());
  OpenAndFill();
  SendAndWait();
  // The first call opens the dashboard and uses up the offer, so the second opens nothing.
  form->EmailExistLogin();
  form->EmailExistLogin();
  EXPECT_EQ(Application::OpenedUrls(), std::vector<std::string>{"https://parents.example"});
  // Login does not depend on that offer: it opens a second address although the flag is spent.
  form->Login();
  EXPECT_EQ(Application::OpenedUrls().size(), 2u);
}

TEST_F(SignUpTest, WithoutABrushOnTheActiveProfileNothingIsSent) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  // The arrangements are not undone between rounds, and the last one destroys the store the others
  // write to, so it has to stay at the end. A list holding one empty serial counts as having none.
  const Case cases[] = {
      {"no serial", [&] { store->PROFILE[0].DeviceIDs.clear(); }},
      {"only an empty serial", [&] { store->PROFILE[0].DeviceIDs = {""}; }},
      {"active index past the slots", [&] { store->SetActiveProfileIndex(6); }},
      {"no profile store", [&] { platform::engine::DestroyImmediate(store); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenAndFill();
    c.arrange();
    const std::size_t clicks = Clicks(0) + Clicks(1);
    form->Button_SignUp();
    // This text is the same in every language, unlike the refusals of the field checks, and it
    // comes without a click.
    EXPECT_EQ(Message(), "Please connect to your Ondavi first.");
    EXPECT_EQ(Clicks(0) + Clicks(1), clicks);
    EXPECT_FALSE(form->isLoading);
  }
  EXPECT_TRUE(Posts().empty());
}

TEST_F(SignUpTest, WhileSendingTheButtonHidesAndTheSpinnerTurns) {
  // The server keeps the request open without answering, which holds the form in its sending state
  // long enough to look at it.
  backend->Server().Script("POST", "/api/authenticate/register", Answer::Hang());
  OpenAndFill();
  form->Button_SignUp();
  EXPECT_TRUE(form->isLoading);
  EXPECT_FALSE(SendShown());
  EXPECT_TRUE(SpinnerShown());
  auto* spinner = platform::ui::RectTransform::Of(form->loading.Get());
  for (int i = 0; i < 3; ++i) Frame(1.0 / 60);
  const float z = spinner->LocalEulerAngles().z;
  // Three frames of 1/60 s turn the spinner back by 6 degrees, 2 a frame. Adding 360 before the
  // remainder makes the angles -6 and 354 both come out as 354.
  EXPECT_NEAR(std::fmod(z + 360.0f, 360.0f), 354.0f, 0.01f);
  // A second press sends nothing more.
  form->Button_SignUp();
  // The post must have reached the server before it is released, otherwise there would be nothing
  // to let go and the wait below would run out.
  ASSERT_TRUE(backend->Server().WaitForHeld(1, std::chrono::seconds(5)));
  backend->Server().ReleaseHung();
  ASSERT_TRUE(Until([&] { return !form->isLoading; }));
  EXPECT_EQ(Posts().size(), 1u);
  EXPECT_TRUE(SendShown());
  EXPECT_FALSE(SpinnerShown());
  // The released request brings none of the known bodies, so the form becomes usable again without
  // a message or the success panel.
  EXPECT_FALSE(form->registedSuccess->ActiveSelf());
  EXPECT_EQ(Message(), "");
  // The angle is compared over one more frame to show that the turning has stopped, wherever it
  // stood.
  const float stopped = spinner->LocalEulerAngles().z;
  Frame(1.0 / 60);
  EXPECT_EQ(spinner->LocalEulerAngles().z, stopped);
}

TEST_F(SignUpTest, SwitchedOffWhileSendingTheFormComesBackUsable) {
  backend->Server().Script("POST", "/api/authenticate/register", Answer::Hang(), 1);
  OpenAndFill();
  form->Button_SignUp();
  // Makes sure the request is really under way when the form is switched off.
  ASSERT_TRUE(backend->Server().WaitForHeld(1, std::chrono::seconds(5)));
  form->gameObject()->SetActive(false);
  // Switching off ends the sending state at once, although the server has not answered yet.
  EXPECT_FALSE(form->isLoading);
  form->gameObject()->SetActive(true);
  EXPECT_TRUE(SendShown());
  EXPECT_FALSE(SpinnerShown());
  // Released after the form is back on, so that a late end of the old request meets the live form.
  backend->Server().ReleaseHung();
  // A country look-up given up the same way is asked again at the next opening.
  const int held = backend->Server().Script("GET", "/json/", Answer::Hang(), 1);
  form->OpenSignUpPage();
  ASSERT_TRUE(backend->Server().WaitForHeld(1, std::chrono::seconds(5)));
  form->gameObject()->SetActive(false);
  EXPECT_FALSE(form->LookingUpCountry());
  form->gameObject()->SetActive(true);
  backend->Server().ReleaseHung();
  backend->Server().Unscript(held);
  backend->Server().Script("POST", "/api/authenticate/register",
                           Answer::Text(200, ParentAppManager::kBodySuccess));
  // A full round through look-up, filling and sending proves that neither interrupted request left
  // the form stuck.
  OpenAndFill();
  SendAndWait();
  EXPECT_TRUE(form->registedSuccess->ActiveSelf());
}

TEST_F(SignUpTest, LinksByLanguage) {
  struct Case {
    int index;
    const char* terms;
    const char* privacy;
  };
  // Index 2 gets the German pages. The others tried, 1 and 4, share the English ones, so a
  // language without pages of its own still gets a readable address.
  for (const Case& c : std::initializer_list<Case>{
           {2, "https://maker.example/agb", "https://maker.example/de/datenschutz/"},
           {1, "https://maker.example/en/terms", "https://maker.example/en/privacypolicy/"},
           {4, "https://maker.example/en/terms", "https://maker.example/en/privacypolicy/"}}) {
    language->SetLanguageIndex(c.index);
    Application::ClearOpenedUrls();
    form->OpenTCLink();
    form->OpenPrivacyLink();
    // Two calls give exactly two addresses, terms first.
    EXPECT_EQ(Application::OpenedUrls(), (std::vector<std::string>{c.terms, c.privacy})) << c.index;
  }
}

TEST_F(SignUpTest, StartRegistersSixFieldsAndMasksThePassword) {
  // The form from SetUp started without this input probe. Fields are registered at the start, so
  // the form has to be built again once the probe exists.
  platform::engine::DestroyImmediate(form->gameObject());
  InputProbe* input = MakeInput();
  form = app::BuildParentSignUp(canvas->gameObject());
  Frame(0);
  // The six fields go to the list for plain input fields, and the TMP list stays empty.
  EXPECT_EQ(Registered(input->ifList), 6u);
  EXPECT_EQ(Registered(input->ifListTMP), 0u);
  EXPECT_EQ(form->password->contentType, platform::ui::InputField::ContentType::Password);
  EXPECT_EQ(form->ButtonSoundPlayer.Get(), app::ButtonSoundPlayerScript::OfGameSound());
  form->password->SetText("abc");
  // The field keeps abc as its value while three stars are displayed.
  EXPECT_EQ(form->password->DisplayText(), "***");
  form->OpenSignUpPage();
  // The check answers whether a registered field is being edited. It is false after opening and
  // turns true once a field is activated and a frame has run.
  EXPECT_FALSE(input->InputFieldCheck());
  form->phoneNumber->ActivateInputField();
  Frame(0);
  EXPECT_TRUE(input->InputFieldCheck());
}

TEST_F(SignUpTest, SpritesByLanguageOnEachEnable) {
  // Registers a sprite that consists of a name alone, enough for the test to tell which one an
  // image shows.
  auto sprite = [](const std::string& name) {
    platform::ui::Sprite s;
    s.name = name;
    return platform::ui::Sprites::Register(s);
  };
  form->loginSprites = {sprite("login_en"), sprite("login_de")};
  form->signUpSprites = {sprite("signup_en"), sprite("signup_de")};
  // A list with just the English entry: language index 2 looks for the second slot and finds the
  // list too short.
  form->signUpSprites2 = {sprite("signup2_en")};
  language->SetLanguageIndex(2);
  // The sprites are chosen when the form is enabled, so a change of language shows after it has
  // been switched off and on.
  form->gameObject()->SetActive(false);
  form->gameObject()->SetActive(true);
  EXPECT_EQ(form->loginImage->SpriteName(), "login_de");
  EXPECT_EQ(form->signUpImage->SpriteName(), "signup_de");
  EXPECT_EQ(form->signUpImage2->SpriteName(), "");  // no German sprite: left as it was
  language->SetLanguageIndex(1);
  form->gameObject()->SetActive(false);
  form->gameObject()->SetActive(true);
  EXPECT_EQ(form->loginImage->SpriteName(), "login_en");
  EXPECT_EQ(form->signUpImage2->SpriteName(), "signup2_en");
  // No list reaches as far as index 9, so the image keeps the sprite it had.
  language->SetLanguageIndex(9);
  form->gameObject()->SetActive(false);
  form->gameObject()->SetActive(true);
  EXPECT_EQ(form->loginImage->SpriteName(), "login_en");
}

// The same path as the direct tests, but by taps and typed text, so the wiring of fields, toggle
// and buttons to the form is covered as well.
TEST_F(SignUpTest, TheFormTappedThroughOnTheScreen) {
  backend->Server().Script("GET", "/json/", Answer::Text(200, R"({"countryCode":"GB"})", "application/json"),
                           1);
  backend->Server().Script("POST", "/api/authenticate/register",
                           Answer::Text(200, ParentAppManager::kBodySuccess));
  form->OpenSignUpPage();
  // Waiting for the prefix itself makes sure the answer is in before anything is typed. The prefix
  // is not typed in this test.
  ASSERT_TRUE(Until([&] { return form->phoneCountryCode->GetText() == "+44"; }));
  GameObject* page = form->signUpObj.Get();
  // Finds the field by its object's name under the sign-up page and taps it for focus before
  // typing.
  auto type = [&](const char* field, const std::string& text) {
    TapOn(Find<platform::ui::InputField>(page, field));
    platform::ui::InputInjector::TypeText(text);
    Frame(1.0 / 60);
  };
  type("FirstName", "Bo");
  type("LastName", "Ng");
  type("Email", "bo@example.com");
  type("Password", "hunter22");
  type("PhoneNumber", "07700900123");
  TapOn(Find<platform::ui::Toggle>(page, "Terms"));
  EXPECT_TRUE(form->isTermsAccopted);
  TapOn(Find<platform::ui::Button>(page, "SendButton"));
  ASSERT_TRUE(Until([&] { return form->registedSuccess->ActiveSelf(); }));
  const auto posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  const auto sent = nlohmann::json::parse(posts[0].body);
  // The 0 in front of the typed number is dropped and the looked-up +44 put before it.
  EXPECT_EQ(sent["phoneNumber"], "+447700900123");
  EXPECT_EQ(sent["password_input"], "hunter22");
  EXPECT_EQ(sent["ondavi_id"], (nlohmann::json{"OV123", "OV456"}));
  TapOn(Find<platform::ui::Button>(form->registedSuccess.Get(), "BackButton"));
  EXPECT_FALSE(form->registParentApp->ActiveSelf());
}

TEST_F(SignUpTest, TheRefusalsShowTheGameEditionsShippedTexts) {
  // Points the loader at the resources in the source tree. It must happen before the language
  // component is added, so that the shipped texts are the ones found.
  platform::engine::Resources::SetRoot(std::filesystem::path(ONDAVI_SOURCE_DIR) / "resources");
  UseEdition(AppType::VELLORA);
  GameObject::Create("Root")->AddComponent<app::LocalizationLanguage>();
  // The same two answers show as the keys _TEAE and _REGISTFAIL in the test of the answer bodies;
  // with the texts loaded the user reads these sentences.
  const std::pair<std::string, std::string> cases[] = {
      {ParentAppManager::kBodyEmailExists, "This e-mail address is already registered."},
      {ParentAppManager::kBodyFailure, "The registration did not go through. Please try again."},
  };
  for (const auto& [body, text] : cases) {
    const int id = backend->Server().Script("POST", "/api/authenticate/register", Answer::Text(200, body), 1);
    OpenAndFill();
    SendAndWait();
    EXPECT_EQ(Message(), text);
    backend->Server().Unscript(id);
  }
  // The root is shared by the whole process, so it is emptied again for the tests that expect bare
  // keys.
  platform::engine::Resources::SetRoot({});
}

}  // namespace
}  // namespace accounttest
