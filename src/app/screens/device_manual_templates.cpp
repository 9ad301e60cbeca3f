// The two manuals' objects with placeholder art: the animated manual's template
// "UI_Resources/OndaviManual" with its animation controller, and the paged manual. Pictures
// are registered by name and size only, so the renderer draws named placeholders until
// pictures of those names are put under resources/sprites/.
//
// The animated manual's steps ("OrderCounter"): 0 the greeting, then the brush choice; 1 how
// to charge; 2 how to attach the clip-on brush or how to pick the sonic brush's mode; 3 the
// end page (the end button or a replay); 4 the closing animation, whose last event ends the
// manual.

#include <array>

#include "app/games/games_shell_seam.h"
#include "app/screens/device_manual.h"
#include "platform/ui/animator.h"
#include "platform/ui/canvas.h"
#include "platform/ui/templates.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using platform::engine::GameObject;
using platform::engine::ObjectRef;
using platform::ui::AnimatorConditionMode;
using platform::ui::AnimatorController;
using platform::ui::RectTransform;
using platform::ui::Vector2;

constexpr const char* kManualPath = "UI_Resources/OndaviManual";
constexpr const char* kMascotController = "OndaviManualMascot";
// These counts drive both the registering and the fetching of page pictures, and must agree with
// the number of texts UpdateManualStepText builds for each mode.
constexpr int kGenPages = 6;
constexpr int kPulsarPages = 5;

std::string L(const std::string& key) { return GamesShell().GetCommonLocalization(key); }

// Draws (and takes taps) above the scene's connection screen (order 5) and below the global
// UI layer (order 100).
void RaiseAboveScene(GameObject* object) {
  auto* canvas = object->AddComponent<platform::ui::Canvas>();
  // A canvas nested in another follows its parent's order unless it overrides sorting, so without
  // this the 20 below would have no effect.
  canvas->overrideSorting = true;
  canvas->sortingOrder = 20;
  // A nested canvas needs a raycaster of its own for its buttons to receive taps.
  object->AddComponent<platform::ui::GraphicRaycaster>();
}

void RegisterSprite(const std::string& name, Vector2 size) {
  if (platform::ui::Sprites::Exists(name)) return;  // real pictures win
  platform::ui::Sprite s;
  s.name = name;
  s.size = size;
  platform::ui::Sprites::Register(s);
}

// GEN page 0 gives "Manual_GEN_Step1". Registration and lookup both build the name here, so they
// cannot drift apart.
std::string PageSprite(ManualController::tMode mode, int page) {
  return "Manual_" + ManualController::ModeName(mode) + "_Step" + std::to_string(page + 1);
}

void Place(GameObject* object, Vector2 position) {
  if (RectTransform* r = RectTransform::Of(object)) r->anchoredPosition = position;
}

platform::ui::TextLabel* Label(const std::string& name, GameObject* parent, const std::string& text,
                               Vector2 size, Vector2 position, float fontSize) {
  platform::ui::TextLabel* label = platform::ui::CreateText(name, parent, text, size, fontSize);
  label->alignment = platform::ui::TextAlignment::Center;
  Place(label->gameObject(), position);
  return label;
}

platform::ui::Button* Button(const std::string& name, GameObject* parent, const std::string& text,
                             Vector2 size, Vector2 position) {
  platform::ui::Button* button = platform::ui::CreateButton(name, parent, text, size);
  Place(button->gameObject(), position);
  return button;
}

// ---------------------------------------------------------------- animated manual

// Which page of the animated manual each state shows, and whether a tap anywhere moves on.
void ShowPage(GameObject& manual, const std::string& page, bool tapAnywhere) {
  // Switches on the page with the given name and switches the other three off, so the pages never
  // overlap.
  for (const char* name : {"IntroPage", "ChoosePage", "StepPage", "EndPage"})
    if (GameObject* p = manual.FindChild(name)) p->SetActive(page == name);
  // On the choice and end pages the tap area must be off; otherwise a tap beside the buttons would
  // raise the counter without a brush having been chosen.
  if (GameObject* tap = manual.FindChild("TapArea")) tap->SetActive(tapAnywhere);
}

void RegisterMascotController() {
  // Keeps a controller already registered under this name, so a second call changes nothing.
  if (AnimatorController::Find(kMascotController)) return;
  AnimatorController c(kMascotController);
  c.AddInt("OrderCounter").AddBool("IsSonic").AddTrigger("ReplayAnimation").AddTrigger("End");
  // Makes the sample function of a state: it ignores the time and just shows the page. The name
  // and flag are captured by value because the function is used long after this one returns.
  auto page = [](std::string name, bool tap) {
    return [name, tap](GameObject& o, float) { ShowPage(o, name, tap); };
  };
  c.AddState("Intro", 2.0f).SetSample("Intro", page("IntroPage", false));
  // Loops because the state has to last until the user picks a brush.
  c.AddState("ChooseBrush", 1.0f, /*loop=*/true).SetSample("ChooseBrush", page("ChoosePage", false));
  c.AddState("Charge", 0.5f).SetSample("Charge", page("StepPage", true));
  // Fires just after the state begins, so the header changes together with the page. The number is
  // the id that MD_Logic::ChangeFramedHeader switches on: 0 here, 1 and 2 in the two states that
  // follow.
  c.AddEvent("Charge", 0.01f, "ChangeFramedHeader", platform::engine::Value(0));
  c.AddState("AttachClip", 0.5f).SetSample("AttachClip", page("StepPage", true));
  c.AddEvent("AttachClip", 0.01f, "ChangeFramedHeader", platform::engine::Value(1));
  c.AddState("SonicMode", 0.5f).SetSample("SonicMode", page("StepPage", true));
  c.AddEvent("SonicMode", 0.01f, "ChangeFramedHeader", platform::engine::Value(2));
  c.AddState("Finish", 1.0f, /*loop=*/true).SetSample("Finish", page("EndPage", false));
  c.AddState("Outro", 1.0f).SetSample("Outro", page("IntroPage", false));
  // Placed shortly before the state's length of 1.0. The handler sets the "End" trigger, which
  // leads to "Done".
  c.AddEvent("Outro", 0.95f, "AnimationEnded");
  // A resting state with the tap area off, so no stray tap can move the counter after the end.
  c.AddState("Done", 1.0f, /*loop=*/true).SetSample("Done", page("IntroPage", false));

  c.AddTransition("", "Done").When("End");
  // MD_Logic::ReplayAnimation sets the counter to 0 before it sets this trigger, so the run that
  // follows waits at the brush choice again.
  c.AddTransition("", "Intro").When("ReplayAnimation").ToSelf();
  // Has no condition: the greeting plays its full 2 seconds and then gives way to the choice.
  c.AddTransition("Intro", "ChooseBrush").ExitTime(1.0f);
  // The counter only grows during a run, and each step waits for it to pass the next number.
  // Choosing a brush makes it 1 and starts "Charge", a tap makes it 2 and shows the brush's own
  // step, another makes it 3 for "Finish", and the end button makes it 4 for "Outro".
  c.AddTransition("ChooseBrush", "Charge").When("OrderCounter", AnimatorConditionMode::Greater, 0);
  // Both conditions must hold. The counter is 1 on arrival, so "Charge" stays until the next tap,
  // and IsSonic then picks one of the two branches.
  c.AddTransition("Charge", "AttachClip")
      .When("OrderCounter", AnimatorConditionMode::Greater, 1)
      .When("IsSonic", AnimatorConditionMode::IfNot);
  c.AddTransition("Charge", "SonicMode")
      .When("OrderCounter", AnimatorConditionMode::Greater, 1)
      .When("IsSonic", AnimatorConditionMode::If);
  c.AddTransition("AttachClip", "Finish").When("OrderCounter", AnimatorConditionMode::Greater, 2);
  c.AddTransition("SonicMode", "Finish").When("OrderCounter", AnimatorConditionMode::Greater, 2);
  c.AddTransition("Finish", "Outro").When("OrderCounter", AnimatorConditionMode::Greater, 3);
  AnimatorController::Register(std::move(c));
}

GameObject* BuildAnimatedManual(GameObject* parent) {
  // A portrait layout; on a landscape screen it keeps its full height, with room at the sides.
  const float match = GamesShell().isPortrait() ? 0.0f : 1.0f;
  platform::ui::Canvas* canvas = platform::ui::CreateCanvas("OndaviManual", {1080, 1920}, match, 2);
  GameObject* root = canvas->gameObject();
  // Without a parent the canvas stays a root object.
  if (parent) root->SetParent(parent);

  // The logic sits on this child rather than on the canvas object, since MD_Logic::AnimationEnded
  // hides the parent of its own object and so takes the whole canvas away.
  GameObject* host = platform::ui::CreateUIObject("MascotManual", root);
  RectTransform::Of(host)->Stretch();
  platform::ui::CreatePanel("Background", host, platform::ui::Color(0.93f, 0.97f, 1.0f, 1.0f));

  // A tap anywhere moves on (below the pages, so their buttons take their own taps).
  platform::ui::Button* tapArea = platform::ui::CreateButton("TapArea", host, "", {1080, 1920});
  RectTransform::Of(tapArea)->Stretch();
  // A clear colour hides the button's picture, yet it still takes taps as a raycast target.
  if (auto* image = tapArea->GetComponent<platform::ui::Image>()) image->color = platform::ui::Color::clear();

  // The artwork, scaled to the screen.
  GameObject* artwork = platform::ui::CreateUIObject("Artwork", host);
  // The same size as the default devWidth and devHeight of MDResolutionHelper, which scales this
  // object and the mascot under it. The pages are siblings and keep their size.
  RectTransform::Of(artwork)->sizeDelta = {800, 1280};
  auto* helper = artwork->AddComponent<MDResolutionHelper>();
  platform::ui::CreateImage("Mascot", artwork, {360, 360}, "Manual_Mascot")
      ->GetRectTransform()
      ->anchoredPosition = {0, 420};

  GameObject* intro = platform::ui::CreateUIObject("IntroPage", host);
  RectTransform::Of(intro)->Stretch();
  Label("IntroText", intro, L("_OndaviManual_Intro"), {900, 200}, {0, -200}, 56);

  GameObject* choose = platform::ui::CreateUIObject("ChoosePage", host);
  RectTransform::Of(choose)->Stretch();
  // MD_Logic::Start writes this text, while the labels looked up with L() are fixed when the
  // template is built.
  platform::ui::TextLabel* chooseText = Label("ChooseBrushText", choose, "", {900, 160}, {0, 80}, 56);
  platform::ui::Button* gen =
      Button("GenButton", choose, L("_OndaviManual_ModeSelect_DeviceLabel_GEN"), {420, 160}, {-240, -250});
  platform::ui::Button* sonic = Button(
      "SonicButton", choose, L("_OndaviManual_ModeSelect_DeviceLabel_PULSAR"), {420, 160}, {240, -250});

  GameObject* step = platform::ui::CreateUIObject("StepPage", host);
  RectTransform::Of(step)->Stretch();
  // Filled by the ChangeFramedHeader events of the step states.
  platform::ui::TextLabel* header = Label("FramedHeader", step, "", {900, 160}, {0, 760}, 60);
  // Both pictures start with the clip-on brush; MD_Logic::ChooseBrushType replaces them before the
  // step page is shown.
  platform::ui::Image* front =
      platform::ui::CreateImage("BrushImageFront", step, {220, 640}, "Manual_GenBrush_Front");
  front->GetRectTransform()->anchoredPosition = {-160, -220};
  platform::ui::Image* back =
      platform::ui::CreateImage("BrushImageBack", step, {220, 640}, "Manual_GenBrush_Back");
  back->GetRectTransform()->anchoredPosition = {160, -220};
  platform::ui::TextLabel* hint =
      Label("TapHint", step, L("_OndaviManual_TapToContinue"), {900, 100}, {0, -800}, 40);

  GameObject* end = platform::ui::CreateUIObject("EndPage", host);
  RectTransform::Of(end)->Stretch();
  platform::ui::Button* endButton = Button("EndButton", end, "", {560, 160}, {0, -300});
  platform::ui::Button* replay =
      Button("ReplayButton", end, L("_OndaviManual_Replay"), {560, 140}, {0, -520});

  // The animator and MD_Logic must share one object: MD_Logic::Start finds the animator with
  // GetComponent. The sample functions also look for the pages and the tap area below this object.
  auto* animator = host->AddComponent<platform::ui::Animator>();
  animator->SetController(kMascotController);
  auto* logic = host->AddComponent<MD_Logic>();
  logic->BrushImageFront = front;
  logic->BrushImageBack = back;
  // The pictures are fetched while the template is being built, so they have to be registered by
  // then.
  logic->genBrushFront = platform::ui::Sprites::Get("Manual_GenBrush_Front");
  logic->genBrushBack = platform::ui::Sprites::Get("Manual_GenBrush_Back");
  logic->sonicBrushFront = platform::ui::Sprites::Get("Manual_SonicBrush_Front");
  logic->sonicBrushBack = platform::ui::Sprites::Get("Manual_SonicBrush_Back");
  logic->chooseBrushText = chooseText;
  logic->framedHeader = header;
  logic->endButtonText = endButton->GetComponentInChildren<platform::ui::TextLabel>(true);
  helper->ignoreZoomChildren.emplace_back(platform::ui::Transform::Of(hint->gameObject()));

  // The listeners check this reference on each click, so none of them touches a component that has
  // gone.
  ObjectRef<MD_Logic> ref(logic);
  tapArea->onClick.AddListener([ref] {
    if (MD_Logic* m = ref.Get()) m->PlayNextAnimation();
  });
  gen->onClick.AddListener([ref] {
    if (MD_Logic* m = ref.Get()) m->ChooseBrushType(false);
  });
  sonic->onClick.AddListener([ref] {
    if (MD_Logic* m = ref.Get()) m->ChooseBrushType(true);
  });
  // Uses the same call as the tap area, so it is also ignored within a second of the last accepted
  // tap.
  endButton->onClick.AddListener([ref] {
    if (MD_Logic* m = ref.Get()) m->PlayNextAnimation();
  });
  replay->onClick.AddListener([ref] {
    if (MD_Logic* m = ref.Get()) m->ReplayAnimation();
  });
  // Only buttons take taps: pictures and texts let a tap through to the tap area.
  for (platform::ui::Graphic* g : host->GetComponentsInChildren<platform::ui::Graphic>(true))
    if (!g->GetComponent<platform::ui::Button>() && !g->GetComponentInParent<platform::ui::Button>())
      g->raycastTarget = false;
  // The pages were all created active. This leaves just the greeting visible until the animator
  // takes its first sample.
  ShowPage(*host, "IntroPage", false);
  return root;
}

}  // namespace

// ---------------------------------------------------------------- paged manual

ManualController* CreateManualController(GameObject* parent) {
  platform::ui::Image* panel =
      platform::ui::CreatePanel("DeviceManual", parent, platform::ui::Color(1, 1, 1, 1));
  GameObject* root = panel->gameObject();
  root->SetActive(false);  // wakes once its fields are set; closed until ShowManual
  RaiseAboveScene(root);

  platform::ui::TextLabel* header = Label("StepHeader", root, "", {900, 120}, {0, 820}, 56);
  platform::ui::Image* picture = platform::ui::CreateImage("StepImage", root, {700, 700});
  // Pictures that are not square keep their proportions inside the square frame, also after
  // InitialiseManual has shrunk it.
  picture->preserveAspect = true;
  // Gets no size or position here: InitialiseManual places it, and SetCurrentPage sizes it for
  // each page. The text inside stretches along with it.
  GameObject* textbox = platform::ui::CreateUIObject("TextBox", root);
  platform::ui::TextLabel* text = platform::ui::CreateText("SlideText", textbox, "", {800, 450}, 36);
  RectTransform::Of(text)->Stretch();
  GameObject* controls = platform::ui::CreateUIObject("ControlArea", root);
  RectTransform::Of(controls)->sizeDelta = {1000, 160};
  Place(controls, {0, -820});
  platform::ui::TextLabel* progress = Label("StepProgress", controls, "", {500, 100}, {0, 0}, 36);
  // The arrows sit 400 from the middle and are 160 wide, so they reach 480, inside the control
  // area's half width of 500.
  platform::ui::Button* left = Button("LeftArrow", controls, "<", {160, 140}, {-400, 0});
  platform::ui::Button* right = Button("RightArrow", controls, ">", {160, 140}, {400, 0});

  // Created after the page parts and so drawn over them; it covers the pages until SelectMode
  // hides it.
  platform::ui::Image* choice =
      platform::ui::CreatePanel("ModeSelect", root, platform::ui::Color(1, 1, 1, 1));
  platform::ui::TextLabel* selectHeader =
      Label("SelectHeader", choice->gameObject(), "", {900, 120}, {0, 700}, 56);
  platform::ui::TextLabel* selectCaption =
      Label("SelectCaption", choice->gameObject(), "", {900, 120}, {0, 540}, 40);
  platform::ui::Button* genOption = Button("OptionGen", choice->gameObject(), "", {420, 420}, {-240, 0});
  platform::ui::Button* pulsarOption = Button("OptionPulsar", choice->gameObject(), "", {420, 420}, {240, 0});
  if (auto* image = genOption->GetComponent<platform::ui::Image>()) image->SetSprite("Manual_GenBrush_Front");
  if (auto* image = pulsarOption->GetComponent<platform::ui::Image>())
    image->SetSprite("Manual_SonicBrush_Front");
  // The label's top edge is at -230 (-280 + 50) and the button's lower edge at -210, which leaves
  // a gap of 20 in the portrait layout.
  platform::ui::TextLabel* genLabel =
      Label("LabelGen", choice->gameObject(), "", {420, 100}, {-240, -280}, 40);
  platform::ui::TextLabel* pulsarLabel =
      Label("LabelPulsar", choice->gameObject(), "", {420, 100}, {240, -280}, 40);

  auto* manual = root->AddComponent<ManualController>();
  manual->m_leftArrow = left;
  manual->m_rightArrow = right;
  manual->stepImage = picture;
  // The position in the list is the page index, so the pictures must be added in page order.
  for (int p = 0; p < kGenPages; ++p)
    manual->stepImageSource.push_back(
        platform::ui::Sprites::Get(PageSprite(ManualController::tMode::GEN, p)));
  for (int p = 0; p < kPulsarPages; ++p)
    manual->etbImageSource.push_back(
        platform::ui::Sprites::Get(PageSprite(ManualController::tMode::PULSAR, p)));
  manual->textboxObj = textbox;
  manual->controlArea = controls;
  manual->stepHeaderRich = header;
  manual->slideTextRich = text;
  manual->stepProgressRich = progress;
  manual->modeSelect = choice->gameObject();
  manual->selectHeaderRich = selectHeader;
  manual->selectCaptionRich = selectCaption;
  manual->optionLabel_GenRich = genLabel;
  manual->optionLabel_PulsarRich = pulsarLabel;
  manual->optionButton_Gen = genOption;
  manual->optionButton_Pulsar = pulsarOption;

  // As in the animated manual, clicks go through a checked reference and do nothing once the
  // controller is gone.
  ObjectRef<ManualController> ref(manual);
  left->onClick.AddListener([ref] {
    if (ManualController* m = ref.Get()) m->MoveStep(false);
  });
  right->onClick.AddListener([ref] {
    if (ManualController* m = ref.Get()) m->MoveStep(true);
  });
  // The ids must match SelectMode, where 1 means PULSAR and anything else GEN.
  genOption->onClick.AddListener([ref] {
    if (ManualController* m = ref.Get()) m->SelectMode(0);
  });
  pulsarOption->onClick.AddListener([ref] {
    if (ManualController* m = ref.Get()) m->SelectMode(1);
  });
  return manual;
}

// Must run before CreateManualController as well, because that function fetches the page pictures
// by name while it builds.
void RegisterManualTemplates() {
  for (int p = 0; p < kGenPages; ++p) RegisterSprite(PageSprite(ManualController::tMode::GEN, p), {700, 700});
  for (int p = 0; p < kPulsarPages; ++p)
    RegisterSprite(PageSprite(ManualController::tMode::PULSAR, p), {700, 700});
  RegisterSprite("Manual_Mascot", {360, 360});
  for (const char* name :
       {"Manual_GenBrush_Front", "Manual_GenBrush_Back", "Manual_SonicBrush_Front", "Manual_SonicBrush_Back"})
    RegisterSprite(name, {220, 640});
  // The controller is registered ahead of the template, whose builder refers to it by name.
  RegisterMascotController();
  platform::ui::Templates::Register(kManualPath, BuildAnimatedManual);
}

}  // namespace app
