// The rating popup's two templates and the game menu's feedback popup, with placeholder art:
// pictures are registered by name and size only, so the renderer draws named placeholders
// until pictures of those names are put under resources/sprites/.

#include "app/screens/rate_app_popup.h"
#include "platform/ui/templates.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using platform::engine::GameObject;
using platform::engine::ObjectRef;
using platform::ui::RectTransform;
using platform::ui::Vector2;

// Used for both the stars and the mascot pictures, because a star's index also selects the picture
// that goes with it.
constexpr int kRatingSteps = 5;

// Registers a name with a size and no picture data. A name that already exists is left alone, so
// registering twice does no harm.
void RegisterSprite(const std::string& name, Vector2 size) {
  if (platform::ui::Sprites::Exists(name)) return;  // real pictures win
  platform::ui::Sprite s;
  s.name = name;
  s.size = size;
  platform::ui::Sprites::Register(s);
}

void Place(GameObject* object, Vector2 position) {
  if (RectTransform* r = RectTransform::Of(object)) r->anchoredPosition = position;
}

// The text starts empty; the popup's own code fills it in from the localised strings.
platform::ui::TextLabel* Label(const std::string& name, GameObject* parent, Vector2 size, Vector2 position,
                               float fontSize) {
  platform::ui::TextLabel* label = platform::ui::CreateText(name, parent, "", size, fontSize);
  label->alignment = platform::ui::TextAlignment::Center;
  Place(label->gameObject(), position);
  return label;
}

// `adults`: the grown-up app's look (its own mascot pictures and a wider box).
GameObject* BuildRatePopup(GameObject* parent, bool adults) {
  platform::ui::Image* shade = platform::ui::CreatePanel(adults ? "RateAppPopupAdults" : "RateAppPopup",
                                                         parent, platform::ui::Color(0, 0, 0, 0.6f));
  GameObject* root = shade->gameObject();
  root->SetActive(false);  // wakes once its fields are set
  platform::ui::Image* box =
      platform::ui::CreateImage("Box", root, {adults ? 960.0f : 900.0f, 1240}, "RateApp_Box");

  // The root is inactive at this point, so OnEnable does not run against fields that are still
  // empty.
  auto* popup = root->AddComponent<RateAppPopup>();
  popup->headerText = Label("Header", box->gameObject(), {820, 120}, {0, 520}, 56);
  popup->subheaderText = Label("SubHeader", box->gameObject(), {820, 160}, {0, 390}, 36);
  platform::ui::Image* mascot = platform::ui::CreateImage("Mascot", box->gameObject(), {360, 360});
  Place(mascot->gameObject(), {0, 120});
  popup->mascotImage = mascot;
  const std::string mascotPrefix = adults ? "RateApp_AdultMascot" : "RateApp_Mascot";
  // Picture names count from 1 while the sequence counts from 0: index 3, the one OnEnable shows
  // first, is the picture whose name ends in 4.
  for (int i = 0; i < kRatingSteps; ++i)
    popup->mascotSequence.push_back(platform::ui::Sprites::Get(mascotPrefix + std::to_string(i + 1)));

  // The click handlers hold this reference instead of the raw pointer and check it on each click,
  // because the popup destroys itself when it closes.
  ObjectRef<RateAppPopup> ref(popup);
  for (int i = 0; i < kRatingSteps; ++i) {
    platform::ui::Button* star =
        platform::ui::CreateButton("Star" + std::to_string(i + 1), box->gameObject(), "", {140, 140});
    // The x positions are -320, -160, 0, 160 and 320. Stars 140 wide at steps of 160 leave gaps of
    // 20, and the row spans 780, which fits the narrower box of 900.
    Place(star->gameObject(), {static_cast<float>(-320 + 160 * i), -150});
    auto* image = star->GetComponent<platform::ui::Image>();
    image->SetSprite("RateApp_Star");
    // The order of insertion matters: FillStars lights stars by their position in this list, and
    // the click handler below passes the same index.
    popup->starGroup.emplace_back(image);
    star->onClick.AddListener([ref, i] {
      if (RateAppPopup* p = ref.Get()) p->ButtonAction_StarClick(i);
    });
  }
  platform::ui::TextLabel* error = Label("ErrorMessage", box->gameObject(), {820, 80}, {0, -270}, 32);
  error->color = platform::ui::Color(0.8f, 0.1f, 0.1f, 1);
  popup->errorMessage = error;

  // Both buttons are created without a caption. OnEnable finds the label inside each one and gives
  // it its text and colour.
  platform::ui::Button* next =
      platform::ui::CreateButton("ContinueButton", box->gameObject(), "", {600, 130});
  Place(next->gameObject(), {0, -390});
  platform::ui::Button* skip = platform::ui::CreateButton("SkipButton", box->gameObject(), "", {600, 110});
  Place(skip->gameObject(), {0, -530});
  // A clear image leaves only the caption visible, so skip looks like plain text below the
  // continue button.
  if (auto* image = skip->GetComponent<platform::ui::Image>()) image->color = platform::ui::Color::clear();
  popup->continueButton = next;
  popup->skipButton = skip;
  // Both buttons share one handler, and the flag tells them apart: true goes on to the rating
  // check, false just closes.
  next->onClick.AddListener([ref] {
    if (RateAppPopup* p = ref.Get()) p->ButtonAction_Continue(true);
  });
  skip->onClick.AddListener([ref] {
    if (RateAppPopup* p = ref.Get()) p->ButtonAction_Continue(false);
  });
  // This is what triggers OnEnable, so it has to stay after the last field assignment. Anything
  // set later would miss the colouring, the texts and the star reset.
  root->SetActive(true);
  return root;
}

}  // namespace

// Unlike the rating popup, the root stays active while it is built. The title and button captions
// are empty until the component's Start calls Reset.
GameObject* CreateFeedbackPopup(GameObject* parent) {
  platform::ui::Image* shade =
      platform::ui::CreatePanel("FeedbackPopup", parent, platform::ui::Color(0, 0, 0, 0.6f));
  GameObject* root = shade->gameObject();
  platform::ui::Image* box = platform::ui::CreateImage("Box", root, {860, 600}, "Feedback_Box");
  auto* feedback = root->AddComponent<FeedBack>();
  feedback->title = Label("Title", box->gameObject(), {780, 260}, {0, 120}, 44);
  // Confirm on the right, cancel on the left; as on the settings page, "_FEEDBACK4" is on confirm.
  platform::ui::Button* confirm =
      platform::ui::CreateButton("ConfirmButton", box->gameObject(), "", {340, 120});
  Place(confirm->gameObject(), {190, -180});
  platform::ui::Button* cancel =
      platform::ui::CreateButton("CancelButton", box->gameObject(), "", {340, 120});
  Place(cancel->gameObject(), {-190, -180});
  feedback->confirm_b = confirm;
  feedback->cancel_b = cancel;
  // The first text belongs to confirm and the second to cancel. Swapping them would put each
  // caption on the button that does the opposite.
  feedback->buttonText1 = confirm->GetComponentInChildren<platform::ui::TextLabel>(true);
  feedback->buttonText2 = cancel->GetComponentInChildren<platform::ui::TextLabel>(true);
  ObjectRef<FeedBack> ref(feedback);
  confirm->onClick.AddListener([ref] {
    if (FeedBack* f = ref.Get()) f->Button_Confrim();
  });
  cancel->onClick.AddListener([ref] {
    if (FeedBack* f = ref.Get()) f->Button_Cancel();
  });
  return root;
}

// The pictures are registered before the templates, so their names are known by the time a builder
// asks for them. The loop starts at 1 to match the names the builder puts together.
void RegisterRatingTemplates() {
  RegisterSprite("RateApp_Box", {960, 1240});
  RegisterSprite("RateApp_Star", {140, 140});
  RegisterSprite("Feedback_Box", {860, 600});
  for (int i = 1; i <= kRatingSteps; ++i) {
    RegisterSprite("RateApp_Mascot" + std::to_string(i), {360, 360});
    RegisterSprite("RateApp_AdultMascot" + std::to_string(i), {360, 360});
  }
  // Only the builder is stored here. Both templates share one build function, and the flag selects
  // the root's name, the box width and the mascot set.
  platform::ui::Templates::Register(RateAppPopup::TemplatePath,
                                    [](GameObject* parent) { return BuildRatePopup(parent, false); });
  platform::ui::Templates::Register(RateAppPopup::AdultsTemplatePath,
                                    [](GameObject* parent) { return BuildRatePopup(parent, true); });
}

}  // namespace app
