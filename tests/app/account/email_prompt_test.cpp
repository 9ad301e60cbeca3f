// The e-mail prompt: its cadence over scene starts (every 3 games, at most four times), the
// stored values, the address check, the texts and terms pages by language, and the buttons
// tapped on the UI layer.

#include "app/account/email_prompt.h"

#include "app/shell/shell_stand_ins.h"
#include "forms_fixture.h"

namespace accounttest {
namespace {

using app::EmailSystem;

class EmailPromptTest : public FormsEnv {
 protected:
  // A scene start with the prompt in it; the component decides at its first frame.
  EmailSystem* StartScene(const std::vector<int>& games) {
    SetGames(games);
    return Restart();
  }
  EmailSystem* Restart() {
    if (prompt) platform::engine::DestroyImmediate(prompt->gameObject());
    prompt = app::BuildEmailPrompt(canvas->gameObject());
    Frame();
    return prompt;
  }
  bool Shown() const {
    return prompt->gameObject()->ActiveSelf() && prompt->PopupPanel->ActiveSelf() &&
           prompt->ReturnPanel->ActiveSelf();
  }
  static int State() { return PlayerPrefs::GetInt(EmailSystem::DataKeyEmailState, -1); }
  static std::string Address() { return PlayerPrefs::GetString(EmailSystem::DataKeyEmailAddress, "?"); }

  EmailSystem* prompt = nullptr;
};

TEST_F(EmailPromptTest, ShowsEveryThreeGamesAtMostFourTimes) {
  // Fresh preferences and 2 games: both keys written, no prompt, the object off.
  StartScene({2});
  EXPECT_TRUE(PlayerPrefs::HasKey("EmailState"));
  EXPECT_TRUE(PlayerPrefs::HasKey("EmailAddress"));
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(Address(), "");
  EXPECT_FALSE(prompt->gameObject()->ActiveSelf());
  EXPECT_FALSE(prompt->PopupPanel->ActiveSelf());

  // 3 games over two profiles: the first prompt.
  StartScene({1, 2});
  ASSERT_TRUE(Shown());
  EXPECT_EQ(State(), 3);
  EXPECT_EQ(Address(), "X");
  EXPECT_EQ(prompt->Placeholder->GetText(), "Enter your Email address");
  EXPECT_EQ(prompt->InputText->GetText(), "");
  prompt->ReturnButton();
  EXPECT_FALSE(prompt->gameObject()->ActiveSelf());
  EXPECT_EQ(State(), 3);  // Return stores nothing
  EXPECT_EQ(Address(), "X");

  StartScene({5});
  EXPECT_FALSE(prompt->gameObject()->ActiveSelf());
  EXPECT_EQ(State(), 3);
  StartScene({6});
  ASSERT_TRUE(Shown());
  EXPECT_EQ(State(), 6);
  EXPECT_EQ(Address(), "XX");

  // A profile that is not alive does not count.
  SetGames({8});
  store->PROFILE[1].Games = 50;
  Restart();
  EXPECT_FALSE(prompt->gameObject()->ActiveSelf());

  StartScene({9});
  EXPECT_TRUE(Shown());
  StartScene({12});
  EXPECT_TRUE(Shown());
  EXPECT_EQ(Address(), "XXXX");
  // Four prompts shown: never again, whatever the games.
  for (int games : {15, 100, 998}) {
    StartScene({games});
    EXPECT_FALSE(prompt->gameObject()->ActiveSelf()) << games;
  }
  EXPECT_EQ(State(), 12);
  EXPECT_EQ(Address(), "XXXX");
}

TEST_F(EmailPromptTest, AnAddressFromTheGameMenuOrTheFormStopsIt) {
  PlayerPrefs::SetInt("EmailState", 1111);
  PlayerPrefs::SetString("EmailAddress", "parent@example.com");
  StartScene({40});
  EXPECT_FALSE(prompt->gameObject()->ActiveSelf());
  EXPECT_EQ(State(), 1111);
  EXPECT_EQ(Address(), "parent@example.com");

  // Entered here: 1000 and the address as typed (blanks and case kept).
  PlayerPrefs::DeleteAll();
  StartScene({3});
  ASSERT_TRUE(Shown());
  prompt->InputText->SetText(" Mum@Example.com");
  prompt->SubmitButton();
  EXPECT_FALSE(prompt->gameObject()->ActiveSelf());
  EXPECT_EQ(State(), 1000);
  EXPECT_EQ(Address(), " Mum@Example.com");
  StartScene({60});
  EXPECT_FALSE(prompt->gameObject()->ActiveSelf());
}

TEST_F(EmailPromptTest, ARefusedAddressOnlyChangesThePlaceholder) {
  StartScene({3});
  ASSERT_TRUE(Shown());
  for (const char* typed : {"parent.example.com", "a@b@c.de", "parent@example", ""}) {
    SCOPED_TRACE(typed);
    prompt->Placeholder->SetText("Enter your Email address");
    prompt->InputText->SetText(typed);
    prompt->SubmitButton();
    EXPECT_TRUE(Shown());
    EXPECT_EQ(prompt->InputText->GetText(), "");
    EXPECT_EQ(prompt->Placeholder->GetText(), "Not Valid");
    EXPECT_EQ(State(), 3);
    EXPECT_EQ(Address(), "X");
  }
}

TEST_F(EmailPromptTest, ValidateSplitsAtTheAtAndTheDot) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"parent@example.com", true},
      {"a@b.c", true},
      {"@b.c", true},  // kept: nothing before "@" is tested
      {"a@.", true},
      {"a@b.", true},
      {"", false},
      {"abc", false},
      {"a@b", false},
      {"a@b@c.d", false},
      {"a.b@c", false},
      {"@", false},
  };
  for (const Case& c : cases) EXPECT_EQ(EmailSystem::Validate(c.text), c.ok) << c.text;
  EXPECT_TRUE(EmailSystem::HasOneAT("x@y"));
  EXPECT_FALSE(EmailSystem::HasDotAfterAT("x.y@z"));
  EXPECT_FALSE(EmailSystem::IsNotEmpty(""));
}

TEST_F(EmailPromptTest, TextsAndTermsPageFollowTheGameLanguage) {
  app::AccountAddresses::SetMakerSite("https://maker.example");
  struct Case {
    int index;
    const char* prompt;
    const char* invalid;
    const char* terms;
  };
  const Case cases[] = {
      {1, "Enter your Email address", "Not Valid", "https://maker.example/en/terms/"},
      {2, "E-Mail Adresse eingeben", "Nicht gültig", "https://maker.example/de/agb/"},
      {3, "Entrez une adresse e-mail", "Non valable", "https://maker.example/fr/conditions/"},
      {4, "Introduzca su e-mail", "No válido", "https://maker.example/es/condiciones/"},
      // Outside 1-4 the texts are English; every language past French gets the Spanish page.
      {5, "Enter your Email address", "Not Valid", "https://maker.example/es/condiciones/"},
      {14, "Enter your Email address", "Not Valid", "https://maker.example/es/condiciones/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    language->SetLanguageIndex(c.index);
    EXPECT_EQ(EmailSystem::Text_EnterEmail(), c.prompt);
    EXPECT_EQ(EmailSystem::Text_ValidEmail(), c.invalid);
    EXPECT_EQ(EmailSystem::TermsURL(), c.terms);
  }
}

TEST_F(EmailPromptTest, AThousandGamesDoNotMakeTheRowOfXAnAddress) {
  // The state stays below the "address entered" mark, so the game menu still reads no address.
  PlayerPrefs::SetInt("EmailState", 990);
  PlayerPrefs::SetString("EmailAddress", "XX");
  StartScene({600, 500});
  ASSERT_TRUE(Shown());
  EXPECT_EQ(State(), 999);
  EXPECT_EQ(Address(), "XXX");
  app::MenuEmailStandIn menu;
  EXPECT_EQ(menu.LoadEmailData(), "");
}

TEST_F(EmailPromptTest, TappedOnTheScreen) {
  StartScene({3});
  ASSERT_TRUE(Shown());
  auto* submit = Find<platform::ui::Button>(prompt->PopupPanel.Get(), "SubmitButton");
  auto* field = prompt->InputText.Get();
  ASSERT_NE(submit, nullptr);
  TapOn(field);
  EXPECT_TRUE(field->IsFocused());
  platform::ui::InputInjector::TypeText("nope");
  Frame(1.0 / 60);
  TapOn(submit);
  EXPECT_EQ(prompt->Placeholder->GetText(), "Not Valid");
  TapOn(field);
  platform::ui::InputInjector::TypeText("dad@example.org");
  Frame(1.0 / 60);
  TapOn(submit);
  EXPECT_FALSE(prompt->gameObject()->ActiveSelf());
  EXPECT_EQ(Address(), "dad@example.org");
  EXPECT_EQ(State(), 1000);

  // The terms link opens its page; the dimmed backdrop returns.
  PlayerPrefs::DeleteAll();
  StartScene({3});
  TapOn(Find<platform::ui::Button>(prompt->PopupPanel.Get(), "TermsButton"));
  EXPECT_EQ(Application::OpenedUrls(), std::vector<std::string>{"https://www.ondavi.invalid/en/terms/"});
  platform::ui::InputInjector::Tap({40, 40});
  for (int i = 0; i < 4; ++i) Frame(1.0 / 60);
  EXPECT_FALSE(prompt->gameObject()->ActiveSelf());
  EXPECT_EQ(Address(), "X");
}

}  // namespace
}  // namespace accounttest
