#pragma once
// The two prompts that ask the user what they think of the app.
//
// RateAppPopup: five stars and the mascot, on the templates "UI_Resources/RateAppPopup" and
// "UI_Resources/RateAppPopupAdults", which the global UI layer creates at most once per run.
// One to three stars open a feedback mail; four or five stars open the app's store page and
// stop the popup for good ("ratedApp").
//
// FeedBack: the game menu's two-step question (do you like the app? then rate it, or write to
// us). While it is up the connection screen raises none of its own alerts.
//
// Both close by destroying their object. Main thread only.

#include <string>
#include <vector>

#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/math.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"

namespace app {

// The link that opens the edition's store page: the Amazon store's on Kindle devices, the
// market page of the app's package otherwise.
std::string EditionStoreLink();
// "mailto:" + the feedback address + "?subject=" + the product name and " Feedback" + "&body=".
std::string FeedbackMailLink();

class RateAppPopup : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;

  static inline const std::string TemplatePath = "UI_Resources/RateAppPopup";
  static inline const std::string AdultsTemplatePath = "UI_Resources/RateAppPopupAdults";
  static inline const std::string FillColourCode = "FFF17CFF";

  // ---- fields set in the template ----
  Ref<platform::ui::TextLabel> headerText, subheaderText, errorMessage;
  Ref<platform::ui::Button> continueButton, skipButton;
  Ref<platform::ui::Image> mascotImage;
  std::vector<platform::ui::SpritePtr> mascotSequence;
  std::vector<Ref<platform::ui::Image>> starGroup;
  float holdTime = 0.5f;

  // ---- state ----
  Ref<platform::ui::TextLabel> continueLabel, skipLabel;
  int starRating = 0;
  bool hasSelectedRating = false;
  platform::ui::Color starFillColour;

  // The star buttons, 0 (one star) to 4 (five stars).
  void ButtonAction_StarClick(int starVal);
  // Continue passes true, skip false.
  void ButtonAction_Continue(bool goToStore);
  void SendEmail();
  void ClosePopup();
  static std::string MyEscapeURL(const std::string& url);
  // The mascot loop: every holdTime seconds the next picture with as many stars. Nothing
  // starts it; a template may.
  platform::engine::Coroutine AnimateLoop();

 protected:
  void OnEnable() override;

 private:
  void FillStars(int upTo);
};

class FeedBack : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;

  static inline const std::string ShownKey = "isFeedBackPopupShowed";

  // ---- fields set in the template ----
  Ref<platform::ui::Button> confirm_b, cancel_b;
  Ref<platform::ui::TextLabel> title, buttonText1, buttonText2;

  // ---- state ----
  // 0 the question, 1 the store offer, 2 the mail offer.
  int buttonF = 0;

  void Reset();
  void Button_Confrim();
  void Button_Cancel();
  void StoreLink();
  void SendEmailF();
  // Destroys the popup; the connection screen may raise its alerts again unless one of them
  // is showing.
  void CloseWindow();
  static std::string MyEscapeURL(const std::string& url);

 protected:
  void Start() override;
  void Update() override;
};

// Registers the rating popup's two templates (placeholder art) and the feedback popup's
// builder.
void RegisterRatingTemplates();
// The game menu's feedback popup under `parent`.
platform::engine::GameObject* CreateFeedbackPopup(platform::engine::GameObject* parent);

}  // namespace app
