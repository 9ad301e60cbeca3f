/*
 * Brings the app from the first enabled canvas to a finished log-in. GateStart publishes the
 * canvas, loads the edition's page and, while no account object exists, creates one, starts the
 * device layer and leaves the rest to the CheckRegistration coroutine. That coroutine either shows
 * the page or goes on to AccountStatusCheck, the same step that PostLoginSetup and
 * PostRegistrationSetup reach through the static loginControl. The statics outlive a single gate,
 * so a later gate finds the templates and the account object of the first one.
 */
#include "app/account/start_login.h"

#include "app/account/ondavi_api_handler.h"
#include "app/account/regist_manager.h"
#include "app/account/user_account.h"
#include "app/shell/app_start_hook.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "app/shell/seam_screens.h"
#include "app/shell/shell_stand_ins.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/player_prefs.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_factory.h"
#include "platform/ui/transform.h"

namespace app {

using Ondavi::OVDebug;
using platform::engine::PlayerPrefs;
using A = AppStartHook::AppType;

namespace {

bool GrownUp() { return AppStartHook::currentApp() == A::GROWNUPAPP; }
bool Family() { return AppStartHook::currentApp() == A::ONDAVIAPP; }
// Whatever is neither of the two named types counts as a game, so a further app type gets the
// parents' area and the kids' page without a change here.
bool GameEdition() { return !GrownUp() && !Family(); }

void PlaceAtOrigin(platform::engine::GameObject* object) {
  if (auto* rect = platform::ui::RectTransform::Of(object)) rect->anchoredPosition = {0, 0};
}

// The account's id for the device layer: the user id, else the e-mail.
void HandAccountIdToDeviceLayer() {
  UserAccount* account = UserAccount::instance;
  if (!account) return;
  const std::string id = account->user_id();
  Ondavi::OVCore::SetAccountID(id.empty() ? account->playerEmail() : id);
}

// The pressure feedback follows the account's setting (once the brushing input exists).
void ApplyFeedbackSetting() {
  UserAccount* account = UserAccount::instance;
  Ondavi::OVInput* input = Ondavi::OVCore::Input.Get();
  // The account stores "hide" while the device layer takes "show", hence the negation.
  if (account && input) input->SetPressureFeedback(!account->hideFeedbackMessages());
}

}  // namespace

bool StartLogin::UserLoggedIn() {
  // Tests only that the key exists; the e-mail itself is not read here.
  bool saved = PlayerPrefs::HasKey(AppStartHook::savedEmailKey());
  if (AppStartHook::currentApp() == A::CAROUSEL && PlayerPrefs::HasKey("PlayerEmail")) saved = true;
  // Kept in the account object too; without one there is nothing to keep it in.
  if (UserAccount::instance) UserAccount::instance->userLogedin = saved;
  return saved;
}

void StartLogin::OnEnable() {
  // Enabling can happen again after the object was switched off; a second run would place another
  // parents' area. The flag belongs to the component, so the gate of a newly loaded scene still
  // runs once.
  if (started_) return;
  started_ = true;
  GateStart();
}

void StartLogin::OnDestroy() {
  // Another gate may already have put itself here, and its entry must survive the end of this one.
  if (loginControl == this) loginControl = nullptr;
}

// Steps 1 to 3 run for each gate; step 4 goes past its check only while there is no account
// object. UICanvas has to be set before log-in can finish, because PostLoginStart sends its
// message from there.
void StartLogin::GateStart() {
  // 1.
  loginControl = this;
  if (!targetCanvas) targetCanvas = GetComponent<platform::ui::Canvas>();
  AppStartHook::SetIsSinglePlayer(true);
  GameObject* canvas = targetCanvas ? targetCanvas->gameObject() : gameObject();
  if (auto* rect = platform::ui::RectTransform::Of(canvas)) {
    const auto size = rect->Size();
    AppStartHook::deviceCanvasSize = {size.x, size.y};
  }
  canvasParent = Ref<GameObject>(canvas->Parent());

  // 2. (The engine has no camera depth to raise.)
  loginObj = platform::ui::Templates::Load(GrownUp() ? AdultsLoginPagePath : KidsLoginPagePath);
  UICanvas = Ref<GameObject>(canvas);

  // 3.
  if (GameEdition()) {
    OVDebug::Log("Set Parents Menu area");
    parentsMenuController =
        Screens().parentArea->PlaceParentArea(parentsMenuContainer ? parentsMenuContainer : canvas);
    parentsMenu = Ref<GameObject>(parentsMenuController ? parentsMenuController->gameObject() : nullptr);
    PlaceAtOrigin(parentsMenu.Get());
  }

  // 4.
  OVDebug::Log(std::string("USER ACCOUNT INSTANCE = ") + (UserAccount::instance ? "True" : "False"));
  // An existing account object means the device layer was started by an earlier gate, so neither
  // it nor CheckRegistration is run again.
  if (UserAccount::instance) {
    OVDebug::Log("SKIP SETUP");
    return;
  }
  loginPageTemplate = loginObj;
  ovManualTemplate = ovManualObj.Valid() ? ovManualObj : platform::ui::Templates::Load(ManualTemplatePath);
  const bool hasLanguage = OVCommonLocalizationDataFile::mainLanguage() != nullptr;
  OVDebug::Log(std::string("Shared text table has its language holder: ") + (hasLanguage ? "True" : "False"));
  if (!hasLanguage) {
    // Called for its effect on the text table; the returned text is dropped. The language holder
    // is looked up afresh below because it was null before this call.
    OVCommonLocalizationDataFile::GetLocalization("", -1);
    OVDebug::Log("Shared text table loaded by the log-in gate");
    OVDebug::Log(std::string("RESET STATE =") + (AppStartHook::forceReset ? "True" : "False"));
  }
  GameObject* accountHost = gameObject();
  if (LocalizationLanguage* language = OVCommonLocalizationDataFile::mainLanguage())
    accountHost = language->gameObject();
  else
    OVDebug::LogError("No language holder for the account object; it stays with the log-in gate");
  // The component's Awake sets UserAccount::instance, which HandAccountIdToDeviceLayer reads
  // further down, so this has to come first.
  accountHost->AddComponent<UserAccount>();

  OVDebug::Log("INITIALISE LOGIN PAGE OBJECT");
  if (loginObj.Valid()) {
    GameObject* page = platform::ui::Instantiate(loginObj, canvas);
    // The page stays hidden until CheckRegistration finds no saved e-mail, so a returning user
    // doesn't see it flash up.
    page->SetActive(false);
    PlaceAtOrigin(page);
    loginPage = Ref<GameObject>(page);
    // The argument includes inactive objects; without it the search would miss the page that was
    // just switched off.
    registS = page->GetComponentInChildren<RegistManager>(true);
  } else {
    OVDebug::LogError("The log-in page resource is missing");
  }

  // The app id and account id go in before Initialise, so the device layer has both when it
  // starts. The feedback setting comes after it, because it needs the input object; if that is
  // null here, AccountStatusCheck applies the setting again outside the grown-up app.
  Ondavi::OVCore::AppID = OndaviAPIHandler::currentGameID();
  HandAccountIdToDeviceLayer();
  OVDebug::Log("INITIALISE OVCORE");
  Ondavi::OVCore::Initialise();
  OVDebug::Log("INITIALISE OVCORE COMPLETE");
  ApplyFeedbackSetting();
  StartCoroutine(CheckRegistration());
}

platform::engine::Coroutine StartLogin::CheckRegistration() {
  // A negative accountDataRetrievalStatus means that no refresh is under way: UserAccount sets 0
  // while it asks for the account, 1 while it asks for the profiles and -1 at the end, also after
  // a failure.
  platform::engine::WaitUntil ready([] {
    return OVCommonLocalizationDataFile::mainLanguage() && UserAccount::instance &&
           UserAccount::instance->accountDataRetrievalStatus < 0 && Ondavi::OVCore::Input;
  });
  co_await ready;
  GlobalUIController::HideLoadingLayer();
  // The flag is static and may still be true from an earlier log-in.
  loginComplete = false;
  if (!UserLoggedIn()) {
    OVDebug::Log("USER NOT LOGGED IN YET");
    loginComplete = true;
    if (loginPage) loginPage->SetActive(true);
    OVDebug::Log(std::string("loginComplete ") + (loginComplete ? "True" : "False"));
    co_return;
  }
  OVDebug::Log("USER LOGGED IN");
  if (GrownUp()) {
    // PostLoginStart passes over an empty postLoginReady, so going on before the scene host has
    // assigned it would lose the call.
    platform::engine::WaitUntil assigned([] { return static_cast<bool>(postLoginReady); });
    co_await assigned;
  }
  AccountStatusCheck();
  platform::engine::WaitUntil complete([] { return loginComplete; });
  co_await complete;
  OVDebug::Log(std::string("loginComplete ") + (loginComplete ? "True" : "False"));
}

void StartLogin::AccountStatusCheck() {
  // Set before PostLoginStart, since the callback or message receiver run there may already look
  // at the flag. It also ends the wait in CheckRegistration.
  loginComplete = true;
  PostLoginStart(false);
  if (GrownUp()) {
    if (UserAccount::instance) UserAccount::instance->RefreshAll();
  }
  // After a fresh log-in or registration the id handed over by GateStart is out of date, so it is
  // passed on again.
  HandAccountIdToDeviceLayer();
  if (!GrownUp()) ApplyFeedbackSetting();
}

void StartLogin::PostLoginStart(bool showLoadingLayer) {
  if (GrownUp()) {
    // The loading layer goes before the callback, which then starts with a clear screen.
    // showLoadingLayer has no effect in this edition.
    if (GlobalUIController::isLoading) GlobalUIController::HideLoadingLayer();
    if (postLoginReady) postLoginReady();
    return;
  }
  if (Family()) {
    if (showLoadingLayer) GlobalUIController::ShowLoadingLayer(true);
    platform::engine::SendMessageUpwards(UICanvas, StartGamesMenuMessage);
  }
}

// Static entry for code that holds no gate; without a current gate the call does nothing.
void StartLogin::PostLoginSetup() {
  if (loginControl) loginControl->AccountStatusCheck();
}

void StartLogin::PostRegistrationSetup() {
  if (loginControl) loginControl->AccountStatusCheck();
}

void StartLogin::ShowManual() {
  if (PlayerPrefs::HasKey(ViewedManualKey)) {
    // The manual's end would take the log-in on; without the manual nothing else does.
    PostLoginStart(false);
    return;
  }
  if (!ovManualTemplate.Valid()) {
    OVDebug::LogError("The device manual resource is missing");
    PostLoginStart(false);
    return;
  }
  GameObject* manual = platform::ui::Instantiate(ovManualTemplate, nullptr);
  // The canvas is sought upwards from the manual's logic first and inside the whole manual only if
  // that fails. In the template registered below, "Mascot" sits under the canvas, so the first
  // search finds it.
  mascotManual = Ref<platform::engine::Component>(Screens().deviceManual->FindManualLogic(*manual));
  platform::ui::Canvas* canvas = nullptr;
  if (mascotManual) canvas = mascotManual->GetComponentInParent<platform::ui::Canvas>();
  if (!canvas) canvas = manual->GetComponentInChildren<platform::ui::Canvas>(true);
  if (canvas) canvas->sortingOrder = 2;
}

void StartLogin::RegisterPageTemplates() {
  // A path that already has a template keeps it, so calling this again is harmless and a template
  // registered earlier wins over these.
  for (const std::string& path : {KidsLoginPagePath, AdultsLoginPagePath}) {
    if (platform::ui::Templates::Exists(path)) continue;
    const bool grownUp = path == AdultsLoginPagePath;
    // grownUp is captured by value because the builder runs long after this loop has ended.
    platform::ui::Templates::Register(
        path, [grownUp](GameObject* parent) { return RegistManager::BuildPage(parent, grownUp); });
  }
  if (!platform::ui::Templates::Exists(ManualTemplatePath)) {
    platform::ui::Templates::Register(ManualTemplatePath, [](GameObject* parent) {
      platform::ui::Canvas* canvas = platform::ui::CreateCanvas("OndaviManual", {1080, 1920});
      if (parent) canvas->gameObject()->SetParent(parent);
      GameObject::Create("Mascot", canvas->gameObject())->AddComponent<ManualLogicStandIn>();
      return canvas->gameObject();
    });
  }
}

// UserAccount has a reset of its own; if its instance is left in place, the next GateStart stops
// at "SKIP SETUP".
void StartLogin::ResetForTesting() {
  loginControl = nullptr;
  UICanvas.Reset();
  canvasParent.Reset();
  loginPageTemplate = {};
  ovManualTemplate = {};
  loginPage.Reset();
  parentsMenu.Reset();
  mascotManual.Reset();
  postLoginReady = nullptr;
  loginComplete = false;
}

}  // namespace app
