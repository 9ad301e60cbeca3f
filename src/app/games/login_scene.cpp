// "Login Scene": the profile selection screen's objects, placeholder art and control bindings.

#include "app/games/game_system.h"
#include "app/games/scene_parts.h"
#include "app/games/games_ui_seam.h"
#include "app/games/login_manager_script.h"
#include "app/games/menu_pages.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/sprite.h"
#include "platform/ui/templates.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"

namespace app {

using platform::engine::GameObject;
using UiColor = platform::ui::Color;
using platform::ui::RectTransform;
using platform::ui::TextLabel;
using platform::ui::Vector2;

namespace {

using scene_parts::Label;
using scene_parts::Picture;
using scene_parts::Place;

// Drops the script that BuildLoginScene returns, because the builder list takes a plain function
// without arguments or result.
void BuildLoginSceneEntry() { BuildLoginScene(); }

// Returns the button component rather than its object, so a caller can chain a listener straight
// onto the call, as the log-out and exit buttons do.
platform::ui::Button* Button(const char* name, GameObject* parent, const std::string& text, Vector2 size,
                             Vector2 position) {
  platform::ui::Button* b = platform::ui::CreateButton(name, parent, text, size);
  Place(b, position);
  return b;
}

// The text and placeholder are styled only when the factory made them. The placeholder is reached
// through a cast because the field hands it out as a more general graphic; one that is not a
// TextLabel keeps its own look.
platform::ui::InputField* Field(const char* name, GameObject* parent, Vector2 size, Vector2 position) {
  platform::ui::InputField* field = platform::ui::CreateInputField(name, parent, "", size);
  Place(field, position);
  if (auto* text = field->TextComponent()) {
    text->fontSize = 56;
    text->alignment = platform::ui::TextAlignment::Center;
  }
  if (auto* placeholder = dynamic_cast<TextLabel*>(field->Placeholder())) {
    placeholder->fontSize = 44;
    placeholder->alignment = platform::ui::TextAlignment::Center;
  }
  return field;
}

// The log-in page the log-out opens: the account room's page when it is registered, else a
// plain page.
platform::ui::Template LoginPageTemplate() {
  static const std::string path = "UI_Resources/LoginPage";
  // Looked up while the scene is built, since the result is stored in loginObj then. A page
  // registered after that is not picked up by a script that already holds the plain one.
  if (platform::ui::Templates::Exists(path)) return platform::ui::Templates::Load(path);
  return platform::ui::Template(path, [](GameObject* parent) {
    platform::ui::Image* page = platform::ui::CreatePanel("LoginPage", parent, UiColor::white());
    Label("LoginText", page->gameObject(), "_LOGIN", {800, 120}, 56, {0, 0});
    return page->gameObject();
  });
}

}  // namespace

// The host is switched off before the script is added and on again as the last step, so the
// script's start-up finds its objects, art and lists already in place. A new field that the script
// needs at start-up must therefore be filled before that last step.
LoginManagerScript* BuildLoginScene() {
  GameObject* host = GameObject::Create("LoginManager");
  host->SetActive(false);
  // The listeners below capture this raw pointer, while the controls live under the canvas and not
  // under the host. The controls must not fire once the script has been destroyed.
  auto* login = host->AddComponent<LoginManagerScript>();

  platform::ui::Canvas* canvas = platform::ui::CreateCanvas("LoginCanvas", {1080, 1920}, 0, 0);
  GameObject* ui = canvas->gameObject();
  login->targetCanvas = ui;
  login->loginObj = LoginPageTemplate();

  // Art (placeholders unless the build has pictures of these names).
  login->CreateProfileSprite = Picture("CreateProfile", {360, 360});
  // The four avatar lists share one order, boy at 0 and girl at 1, so a single image index picks
  // matching pictures in each. The avatar buttons further down follow the same order.
  login->CharacterImages = {Picture("ProfileBoy", {360, 360}), Picture("ProfileGirl", {360, 360})};
  login->CharacterIconImage = {Picture("CharacterIconBoy", {420, 420}), Picture("CharacterIconGirl", {420, 420})};
  login->CharacterImageOn = {Picture("AvatarBoyOn", {240, 240}), Picture("AvatarGirlOn", {240, 240})};
  login->CharacterImageOff = {Picture("AvatarBoyOff", {240, 240}), Picture("AvatarGirlOff", {240, 240})};
  login->MusicClip = platform::audio::AudioClip::Create("LoginMusic", 60.0f);
  login->MusicVolume = 1.0f;

  // The profile page: six slots in three rows, the log-out below.
  platform::ui::Image* profilePage =
      platform::ui::CreatePanel("ProfilePage", ui, gseam::CorporateColors::RebrandColours::lightBlue());
  login->ProfilePage = profilePage->gameObject();
  Label("ProfileHeader", login->ProfilePage, "", {900, 100}, 60, {0, 800});
  // Slot centres from left to right, then downwards, so index 3 is the right slot of the middle
  // row. Centres lie 460 apart both ways and the buttons are 360 wide and high, which leaves gaps
  // of 100.
  const Vector2 slots[6] = {{-230, 480}, {230, 480}, {-230, 20}, {230, 20}, {-230, -440}, {230, -440}};
  for (int i = 0; i < 6; ++i) {
    const std::string name = "ProfileButton0" + std::to_string(i + 1);
    platform::ui::Button* b = Button(name.c_str(), login->ProfilePage, "", {360, 360}, slots[i]);
    // The button's own label is the name; a second one below carries the score.
    if (GameObject* text = b->gameObject()->FindChild("Text")) {
      // The tags tell the two labels of one button apart. They have to stay the same as the ones
      // the script's header names for ProfileButton.
      text->SetTag("NText");
      if (auto* label = text->GetComponent<TextLabel>()) {
        label->fontSize = 44;
        label->color = gseam::CorporateColors::signalBlue();
        label->alignment = platform::ui::TextAlignment::Center;
      }
    }
    // Centred 150 below the middle and 60 high, the label spans -120 to -180, so it ends exactly
    // at the lower edge of the 360 high button.
    TextLabel* score = Label("Score", b->gameObject(), "", {340, 60}, 36, {0, -150});
    score->gameObject()->SetTag("SText");
    // The position in this list is the slot index, the same i that the listener below passes on,
    // so the buttons have to be added in slot order.
    login->ProfileButton.push_back(b);
    // The index is captured by value because the loop variable is gone when a tap arrives. For
    // example, i = 2 runs Button03Action, which handles slot 2; the default branch is reached only
    // for i = 5.
    b->onClick.AddListener([login, i] {
      switch (i) {
        case 0: login->Button01Action(); break;
        case 1: login->Button02Action(); break;
        case 2: login->Button03Action(); break;
        case 3: login->Button04Action(); break;
        case 4: login->Button05Action(); break;
        default: login->Button06Action(); break;
      }
    });
  }
  Button("LogOutButton", login->ProfilePage, "Log out", {300, 90}, {0, -820})->onClick.AddListener([login] {
    login->LogOut();
  });

  // The edit page: the level behind, the large avatar, two avatar buttons, name, age, Done.
  platform::ui::Image* editPage = platform::ui::CreatePanel("EditPage", ui, UiColor::white());
  login->EditPage = editPage->gameObject();
  platform::ui::Image* background = platform::ui::CreatePanel("EditBackground", login->EditPage, UiColor::white());
  // The backdrop fills the page, so it is kept out of touch handling and leaves taps to the
  // controls.
  background->raycastTarget = false;
  // Switched off while the component is added and its levels are assigned, for the same reason as
  // the host: the manager must not start before it has its levels. The canvas is already active,
  // so the host's own switch does not cover it.
  background->gameObject()->SetActive(false);
  login->EditBGManager = background->gameObject()->AddComponent<UILevelBGManager>();
  login->EditBGManager->BGLevels = UILevelBGManager::DefaultLevels();
  login->EditBGManager->XmasLevel = UILevelBGManager::DefaultSeasonalLevel();
  background->gameObject()->SetActive(true);
  login->EditImage = platform::ui::CreateImage("EditImage", login->EditPage, {420, 420});
  login->EditImage->raycastTarget = false;
  Place(login->EditImage, {0, 500});
  for (int j = 0; j < 2; ++j) {
    platform::ui::Button* avatar =
        Button(j == 0 ? "EditImageButton01" : "EditImageButton02", login->EditPage, "", {240, 240},
               {j == 0 ? -180.0f : 180.0f, 120});
    // The list keeps the button's picture, not the button, because choosing an avatar swaps the on
    // and off sprites.
    login->EditImageButton.push_back(avatar->GetComponent<platform::ui::Image>());
    avatar->onClick.AddListener([login, j] {
      if (j == 0)
        login->EditImageButton01Action();
      else
        login->EditImageButton02Action();
    });
  }
  login->EditNameInputRich = Field("EditNameInput", login->EditPage, {760, 120}, {0, -150});
  login->InputPlaceHolderRich = dynamic_cast<TextLabel*>(login->EditNameInputRich->Placeholder());
  // Each change of the name runs one handler and the end of typing another. The age field below
  // has only the first kind, so its handling must be complete after each change.
  login->EditNameInputRich->onValueChanged.AddListener([login](const std::string&) { login->EditNameInputUpdate(); });
  login->EditNameInputRich->onEndEdit.AddListener([login](const std::string&) { login->EditNameInputDone(); });
  login->AgeInputFieldRich = Field("AgeInputField", login->EditPage, {360, 120}, {0, -320});
  login->AgeInputFieldRich->onValueChanged.AddListener([login](const std::string&) { login->AgeInputUpdate(); });
  platform::ui::Button* done = Button("EditDoneButton", login->EditPage, "OK", {360, 120}, {0, -540});
  login->EditDoneButton = done->gameObject();
  done->onClick.AddListener([login] { login->EditDoneButtonAction(); });
  Button("EditExitButton", login->EditPage, "X", {120, 120}, {-440, 840})->onClick.AddListener([login] {
    login->EditExitButtonAction();
  });

  // The no-internet tip and the synchronisation tip.
  platform::ui::Image* tip = platform::ui::CreatePanel("noInternetTip", ui, UiColor{0, 0, 0, 0.7f});
  login->noInternetTip = tip->gameObject();
  login->noInternetTipText = Label("noInternetTipText", login->noInternetTip, "", {900, 300}, 48, {0, 100}, UiColor::white());
  Button("noInternetTipClose", login->noInternetTip, "OK", {300, 110}, {0, -200})->onClick.AddListener([login] {
    login->noInternetTipDisabdle();
  });
  login->noInternetTip->SetActive(false);
  platform::ui::Image* sync = platform::ui::CreatePanel("syncProfileTip", ui, UiColor{0, 0, 0, 0.7f});
  login->syncProfileTip = sync->gameObject();
  login->syncingText = Label("syncingText", login->syncProfileTip, "", {900, 200}, 48, {0, 100}, UiColor::white());
  platform::ui::Button* retry = Button("reSync", login->syncProfileTip, "Retry", {300, 110}, {0, -200});
  login->reSync = retry->gameObject();
  retry->onClick.AddListener([login] { login->RetrySync(); });

  host->SetActive(true);
  return login;
}

void AddLoginSceneToGameScenes() {
  // Only registers the entry function. No object is made until the login scene's builders run.
  AddSceneBuilderOnce(GameSceneBuilders().login, &BuildLoginSceneEntry);
}

}  // namespace app
