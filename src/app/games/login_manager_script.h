#pragma once
// The profile selection screen of the game editions ("Login Scene"): six slot buttons over the
// profile store, ordered by score; a living slot opens the game menu, the first empty one the
// edit page, where a new profile gets a name, an age and one of two avatars and is posted to the
// family backend. The screen also runs the account's terms check, starts the synchronisation of
// all profiles on the app's first open, rebuilds the slots from the backend's score sets after a
// successful synchronisation, publishes the living profiles' names to the parent area and offers
// a log-out.
//
// BuildLoginScene makes the scene's objects and the script; AddLoginSceneToGameScenes puts it
// into the game scenes. Main thread only.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/games/brusher_profile.h"
#include "platform/audio/audio_clip.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/engine/value.h"
#include "platform/http/http_types.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"
#include "platform/ui/templates.h"
#include "platform/ui/text.h"

namespace app {

class UILevelBGManager;

class LoginManagerScript : public platform::engine::Behaviour {
 public:
  using GameObject = platform::engine::GameObject;
  enum class Pages { Profile = 0, Edit = 1 };

  // The part of the account-info reply that the terms check reads.
  struct infoJson {
    std::string agreed_to_terms_on;
  };

  static constexpr int kNameLimit = 11;
  static constexpr int kAgeDigits = 2;
  static constexpr float kShakeDuration = 0.5f;
  static constexpr float kShakeSpeed = 10;
  static constexpr float kShakeDeviation = 25;
  // The terms check gives up after this long, as the backend clients do.
  static constexpr double kTermsCheckTimeout = 15.0;
  static inline const std::string AgreeToTermsKey = "agreeToTerms";

  // Sends one web request and calls back on the main thread with the answer. The default
  // sends through the process-wide HTTP client.
  using WebTransport =
      std::function<void(platform::http::Request, std::function<void(const platform::http::Response&)>)>;
  static void SetWebTransport(WebTransport transport);

  ~LoginManagerScript() override;

  // ---- state ----
  // The slots shown: the profile store's own array (null without a store).
  std::vector<BrusherProfile>* ProfileData = nullptr;
  int MaxProfile = 6;
  int MaxEditImage = 2;
  int EditProfileIndex = 0;
  int imageIndex = 0;
  std::vector<std::string> previousNames;  // sent with every profile post
  bool editProfileOpActive = false;
  bool editProfileResultDone = false;
  bool autoActionFirstTime = false;
  Pages currentPage = Pages::Profile;
  // The log-in page made by the log-out.
  static platform::engine::ObjectRef<GameObject> loginPage;

  // ---- scene objects and assets ----
  GameObject* ProfilePage = nullptr;
  GameObject* EditPage = nullptr;
  std::vector<platform::ui::Button*> ProfileButton;  // six, labels tagged "NText" and "SText"
  platform::ui::Image* EditImage = nullptr;
  std::vector<platform::ui::Image*> EditImageButton;  // two
  platform::ui::InputField* EditNameInputRich = nullptr;
  platform::ui::InputField* AgeInputFieldRich = nullptr;
  platform::ui::TextLabel* InputPlaceHolderRich = nullptr;
  platform::ui::TextLabel* AgePlaceholderRich = nullptr;
  GameObject* EditDoneButton = nullptr;
  UILevelBGManager* EditBGManager = nullptr;
  GameObject* noInternetTip = nullptr;
  platform::ui::TextLabel* noInternetTipText = nullptr;
  GameObject* syncProfileTip = nullptr;
  platform::ui::TextLabel* syncingText = nullptr;
  GameObject* reSync = nullptr;
  platform::ui::Template loginObj;
  GameObject* targetCanvas = nullptr;
  platform::ui::SpritePtr CreateProfileSprite;
  std::vector<platform::ui::SpritePtr> CharacterImages;     // slot picture per avatar
  std::vector<platform::ui::SpritePtr> CharacterIconImage;  // large picture per avatar
  std::vector<platform::ui::SpritePtr> CharacterImageOn;
  std::vector<platform::ui::SpritePtr> CharacterImageOff;
  std::shared_ptr<platform::audio::AudioClip> MusicClip;
  float MusicVolume = 1.0f;

  // ---- controls ----
  void Button01Action() { SlotButton(0); }
  void Button02Action() { SlotButton(1); }
  void Button03Action() { SlotButton(2); }
  void Button04Action() { SlotButton(3); }
  void Button05Action() { SlotButton(4); }
  void Button06Action() { SlotButton(5); }
  void EditImageButton01Action() { EditImageAction(0); }
  void EditImageButton02Action() { EditImageAction(1); }
  void EditNameInputUpdate();
  void EditNameInputDone();
  void AgeInputUpdate();
  void EditDoneButtonAction();
  void EditExitButtonAction();
  void noInternetTipDisabdle();
  void RetrySync();
  void LogOut();
  void SetInputNameText(const std::string& text);

  // ---- called from elsewhere ----
  void UpdateProfileButtons();
  void EditProfileResult(const platform::engine::Value& result);
  static bool ValidAgeString(const std::string& text) { return !text.empty(); }
  // Runs a web request task: the success action when the request reports no error, else the
  // failure action (with the answer). Gives up after kTermsCheckTimeout (the failure action
  // with a time-out answer).
  void wwwDataCall(const std::string& url, const std::string& postData,
                   std::vector<std::pair<std::string, std::string>> headers,
                   std::function<void(const platform::http::Response&)> successAction,
                   std::function<void(const platform::http::Response&)> failedAction);

  void ProfileButtonAction(int index);
  void ShowPage(Pages page);
  bool CheckNameIsValid();
  // The profile slot being edited (null outside the slots).
  BrusherProfile* EditedProfile();

  // The cleaned forms of the two fields.
  static std::string CleanName(const std::string& text);
  static std::string CleanAge(const std::string& text);

  // The terms check's reading of an answer: nothing, log out, or the terms accepted.
  enum class TermsOutcome { Nothing, LogOut, Agreed };
  static TermsOutcome ReadTermsAnswer(const platform::http::Response& response);

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void SlotButton(int index);
  void EditImageAction(int image);
  void FillEditPage();
  void DrawAvatars();
  void SortSlots();
  void SendTermsCheck();
  void PostEditedProfile();
  void RegisterFields();
  platform::engine::Coroutine WebRequestTask(platform::http::Request request,
                                             std::function<void(const platform::http::Response&)> successAction,
                                             std::function<void(const platform::http::Response&)> failedAction);

  // Whether each field takes typing, read by the device layer from any thread.
  std::shared_ptr<std::atomic<bool>> nameFocused_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> ageFocused_ = std::make_shared<std::atomic<bool>>(false);
};

// Builds the screen's objects in the active scene and returns its script.
LoginManagerScript* BuildLoginScene();
// Adds BuildLoginScene to the game scenes' "Login Scene" contents (once).
void AddLoginSceneToGameScenes();

}  // namespace app
