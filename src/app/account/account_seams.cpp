#include "app/account/account_seams.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/account/account_addresses.h"
#include "app/account/ondavi_api_handler.h"
#include "app/account/ov_adult_api_handler.h"
#include "app/account/regist_manager.h"
#include "app/account/server_data_loader.h"
#include "app/account/start_login.h"
#include "app/account/user_account.h"
#include "app/games/game_system.h"
#include "app/games/games_account_seam.h"
#include "app/games/shell_bridge.h"
#include "app/shell/app_start_hook.h"
#include "app/shell/seam_account.h"
#include "app/shell/shell_stand_ins.h"
#include "device/core/ov_debug.h"
#include "platform/engine/player_prefs.h"
#include "platform/text/text.h"
#include "platform/ui/canvas.h"

namespace app {

namespace {

// The shell's view of the account. Without an account object the account getters give false, 0, an
// empty string or list, or a default DateTime, and the account setters do nothing, so a value set
// too early is lost. The brush ids live in statics of RegistManager and do not depend on the
// account object.
class AccountShellSeam : public IAccountSeam {
 public:
  bool HasInstance() override { return UserAccount::instance != nullptr; }
  void DestroyInstance() override {
    UserAccount* account = UserAccount::instance;
    if (!account) return;
    // Cleared before Destroy, so that calls from here on take the path without an account and do
    // not reach an object that is on its way out. The local pointer keeps the object for Destroy.
    UserAccount::instance = nullptr;
    platform::engine::Destroy(account);
  }
  bool hasP3Brush() override { return UserAccount::instance && UserAccount::instance->hasP3Brush(); }
  std::string placeholderOVID() override { return RegistManager::placeholderOVID; }
  // Returned as a copy and set as a whole: to change one id, read the list, edit it and pass it
  // back to SetOndaviID.
  std::vector<std::string> ondaviID() override { return RegistManager::ondaviID; }
  void SetOndaviID(std::vector<std::string> ids) override { RegistManager::ondaviID = std::move(ids); }
  // Scene 1 carries the gate in the family and grown-up apps. The game editions leave that
  // scene for the profile selection at once: their gate comes with that scene (below).
  bool PlaceLoginGate(platform::engine::GameObject& canvas) override {
    // Done ahead of the edition test, so every edition registers the templates here.
    // PlaceGateInProfileScene makes the same call each time it places a gate, so the registration
    // has to bear repeats.
    StartLogin::RegisterPageTemplates();
    // The score cache comes with scene 1 in every edition and stays for the whole run (a
    // second one, after scene 1 came again, removes itself).
    platform::engine::GameObject::Create("ServerDataLoader")->AddComponent<ServerDataLoader>();
    // The result is true here as well, though this canvas gets no StartLogin and keeps its name.
    if (IsGameSystemEdition(AppStartHook::currentApp())) return true;
    // The shell's canvas itself becomes the gate's object: it takes the name and carries the
    // component. In the profile selection scene the canvas keeps its own name.
    canvas.SetName("StartLogin");
    canvas.AddComponent<StartLogin>();
    return true;
  }

  // The viewed ids are strings while LogViewedNewsItem takes a number, so a caller comparing the
  // two has to convert.
  std::vector<std::string> viewedNewsIDs() override { return A() ? A()->viewedNewsIDs : std::vector<std::string>{}; }
  void LogViewedNewsItem(int newsID) override { UserAccount::LogViewedNewsItem(newsID); }
  bool ratedApp() override { return A() && A()->ratedApp(); }
  void SetRatedApp(bool value) override {
    if (A()) A()->SetRatedApp(value);
  }
  int rateAppViewCount() override { return A() ? A()->rateAppViewCount() : 0; }
  void SetRateAppViewCount(int value) override {
    if (A()) A()->SetRateAppViewCount(value);
  }
  void SetRateAppViewDate(const DateTime& value) override {
    if (A()) A()->SetRateAppViewDate(value);
  }
  bool viewedRateAppPopup() override { return A() && A()->viewedRateAppPopup; }
  void SetViewedRateAppPopup(bool value) override {
    if (A()) A()->viewedRateAppPopup = value;
  }
  // The default DateTime given without an account looks like any other value to the caller;
  // HasInstance tells the two cases apart.
  DateTime currentReminderDate() override { return A() ? A()->currentReminderDate() : DateTime(); }
  DateTime lastReminderViewDate() override { return A() ? A()->lastReminderViewDate() : DateTime(); }
  void SetLastReminderViewDate(const DateTime& value) override {
    if (A()) A()->SetLastReminderViewDate(value);
  }
  int overdueReminderViewCount() override { return A() ? A()->overdueReminderViewCount() : 0; }
  void SetOverdueReminderViewCount(int value) override {
    if (A()) A()->SetOverdueReminderViewCount(value);
  }
  void SetDefaultBrushMode(int motorMode) override {
    // The number is cast without a range check, so the caller must pass one that MotorMode
    // defines.
    if (A()) A()->defaultBrushMode = static_cast<Ondavi::MotorMode>(motorMode);
  }
  std::string user_id() override { return A() ? A()->user_id() : std::string(); }
  std::string fcmDeviceToken() override { return A() ? A()->fcmDeviceToken : std::string(); }
  void UpdateTargetDuration(const std::string& user, platform::engine::GameObject* rObj, const std::string& rFunction) override {
    if (OndaviAPIHandler* client = UserAccount::apiConnect) client->UpdateTargetDuration(user, rObj, rFunction);
  }
  void UpdateBrushingTimer(platform::engine::GameObject* rObj, const std::string& rFunction, int targetSeconds) override {
    if (OV_AdultAPIHandler* client = UserAccount::apiConnect_OVA) {
      OV_AdultAPIHandler::TimerUpdate update;
      // Only the duration is filled in; whatever else the record holds keeps its default.
      update.target_duration = targetSeconds;
      client->UpdateBrushingTimer(rObj, rFunction, update);
    }
  }

 private:
  // Read anew at each use, because DestroyInstance clears the pointer; a kept copy could outlive
  // the object.
  static UserAccount* A() { return UserAccount::instance; }
  std::vector<std::string> ids_;
};

// The games' view of the account: the account object's values and the family client's
// requests while both exist; the games' stand-in for everything else (and while they do not).
class AccountGamesBridge : public GamesAccountStandIn {
 public:
  using GamesAccountStandIn::GamesAccountStandIn;

  // An account object counts as an account even when nobody is logged in; userLoggedin answers
  // that question.
  bool HasAccount() override { return A() || GamesAccountStandIn::HasAccount(); }
  std::string user_id() override { return A() ? A()->user_id() : GamesAccountStandIn::user_id(); }
  void SetUser_id(const std::string& value) override {
    if (A())
      A()->SetUser_id(value);
    else
      GamesAccountStandIn::SetUser_id(value);
  }
  std::string playerEmail() override { return A() ? A()->playerEmail() : GamesAccountStandIn::playerEmail(); }
  void SetPlayerEmail(const std::string& value) override {
    if (A())
      A()->SetPlayerEmail(value);
    else
      GamesAccountStandIn::SetPlayerEmail(value);
  }
  std::string token() override { return A() ? A()->token() : GamesAccountStandIn::token(); }
  void SetToken(const std::string& value) override {
    if (A())
      A()->SetToken(value);
    else
      GamesAccountStandIn::SetToken(value);
  }
  std::string accountLevel() override { return A() ? A()->accountLevel() : GamesAccountStandIn::accountLevel(); }
  void SetAccountLevel(const std::string& value) override {
    if (A())
      A()->SetAccountLevel(value);
    else
      GamesAccountStandIn::SetAccountLevel(value);
  }
  bool userLoggedin() override { return A() ? A()->userLoggedin() : GamesAccountStandIn::userLoggedin(); }
  void SetUserLoggedin(bool value) override {
    if (A())
      A()->SetUserLoggedin(value);
    else
      GamesAccountStandIn::SetUserLoggedin(value);
  }
  int goodCoverageCount() override {
    return A() ? A()->goodCoverageCount() : GamesAccountStandIn::goodCoverageCount();
  }
  void SetGoodCoverageCount(int value) override {
    if (A())
      A()->SetGoodCoverageCount(value);
    else
      GamesAccountStandIn::SetGoodCoverageCount(value);
  }

  // Log-out: the setters cannot empty the e-mail or the user id without logging in again.
  void LogOutAccount() override {
    UserAccount* a = A();
    if (!a) {
      GamesAccountStandIn::LogOutAccount();
      return;
    }
    a->SetUser_id("");
    a->SetToken("");
    a->SetAccountLevel("");
    // Emptied in the field itself and not through SetPlayerEmail, for the reason given above.
    a->m_emailAddress.clear();
    // The address can be saved under two keys, the running app's own and the legacy one. Both have
    // to go, or the address would stay in the preferences after log-out.
    platform::engine::PlayerPrefs::DeleteKey(AppStartHook::savedEmailKey());
    platform::engine::PlayerPrefs::DeleteKey(UserAccount::LegacyEmailKey);
    // This goes last: a setter above that marks the user as logged in would otherwise undo the
    // log-out.
    a->SetUserLoggedin(false);
  }

  // The same with or without an account object. It is read at each call, so a new root set through
  // AccountAddresses counts from the next call on.
  std::string apiRoot() override { return AccountAddresses::FamilyApiRoot(); }
  std::string currentGameID() override { return OndaviAPIHandler::currentGameID(); }
  void PostAllGameData(const std::string& user, const std::vector<GameRecord>& gameDataArray, GameObject* rObj,
                       const std::string& rFunction) override {
    if (OndaviAPIHandler* c = Client())
      c->PostAllGameData(user, gameDataArray, rObj, rFunction);
    else
      GamesAccountStandIn::PostAllGameData(user, gameDataArray, rObj, rFunction);
  }
  void PostSingleGameData(const std::string& user, const GameRecord& gameData, GameObject* rObj,
                          const std::string& rFunction) override {
    if (OndaviAPIHandler* c = Client())
      c->PostSingleGameData(user, gameData, rObj, rFunction);
    else
      GamesAccountStandIn::PostSingleGameData(user, gameData, rObj, rFunction);
  }

  // The score cache, while one exists.
  gseam::ServerDataState serverState() override {
    // The two enums are matched by number alone, here and in the setter below. A state added to or
    // moved in one of them has to change in the other too, or the games read a wrong state without
    // any error.
    return L() ? static_cast<gseam::ServerDataState>(L()->state) : GamesAccountStandIn::serverState();
  }
  void SetServerState(gseam::ServerDataState state) override {
    if (L())
      L()->state = static_cast<ServerDataLoader::EState>(state);
    else
      GamesAccountStandIn::SetServerState(state);
  }
  std::optional<VelloraSets> scores_vellora() override {
    return L() ? L()->scores_vellora : GamesAccountStandIn::scores_vellora();
  }
  std::optional<GeneralSets> scores_general() override {
    return L() ? L()->scores_general : GamesAccountStandIn::scores_general();
  }
  void SetScores_vellora(std::optional<VelloraSets> sets) override {
    if (L())
      L()->scores_vellora = std::move(sets);
    else
      GamesAccountStandIn::SetScores_vellora(std::move(sets));
  }
  void SyncAll(const std::vector<GameRecord>& allGameData) override {
    if (L())
      L()->SyncAll(allGameData);
    else
      GamesAccountStandIn::SyncAll(allGameData);
  }
  void GetScore() override {
    if (L())
      L()->GetScore();
    else
      GamesAccountStandIn::GetScore();
  }

  void EditProfile(const std::string& user, const std::string& targetProfile,
                   const std::vector<std::string>& previousNames, int playerAge, GameObject* rObj,
                   const std::string& rFunction, bool idReplaceNames) override {
    if (OndaviAPIHandler* c = Client())
      c->EditProfile(user, targetProfile, previousNames, playerAge, rObj, rFunction, idReplaceNames);
    else
      GamesAccountStandIn::EditProfile(user, targetProfile, previousNames, playerAge, rObj, rFunction,
                                       idReplaceNames);
  }
  void DeleteProfile(const std::string& user, const std::string& targetProfile, GameObject* rObj,
                     const std::string& rFunction) override {
    if (OndaviAPIHandler* c = Client())
      c->DeleteProfile(user, targetProfile, rObj, rFunction);
    else
      GamesAccountStandIn::DeleteProfile(user, targetProfile, rObj, rFunction);
  }
  void AddNewOndavi(const gseam::UserOndavi& record, GameObject* rObj, const std::string& rFunction) override {
    // The braces fill the client's record by position, id first and then name, so its field order
    // must stay that way.
    if (OndaviAPIHandler* c = Client())
      c->AddNewOndavi({record.ondavi_id, record.ondavi_name}, rObj, rFunction);
    else
      GamesAccountStandIn::AddNewOndavi(record, rObj, rFunction);
  }

  void SetLastOndaviDevice(const std::string& serial) override {
    if (A())
      A()->SetLastOndaviDevice(serial);
    else
      GamesAccountStandIn::SetLastOndaviDevice(serial);
  }
  void SetLastOndaviFirmware(const std::string& version) override {
    if (A())
      A()->SetLastOndaviFirmware(version);
    else
      GamesAccountStandIn::SetLastOndaviFirmware(version);
  }
  bool hasP3Brush() override { return A() ? A()->hasP3Brush() : GamesAccountStandIn::hasP3Brush(); }
  void SetHasP3Brush() override {
    // This interface can only turn the flag on; there is no argument for turning it off.
    if (A())
      A()->SetHasP3Brush(true);
    else
      GamesAccountStandIn::SetHasP3Brush();
  }
  bool isLastBrushP3() override { return A() ? A()->isLastBrushP3() : GamesAccountStandIn::isLastBrushP3(); }
  bool waitingForAccountInfo() override {
    return A() ? A()->waitingForAccountInfo : GamesAccountStandIn::waitingForAccountInfo();
  }
  // True as soon as the account object exists, even while waitingForAccountInfo holds or the
  // record is only a fallback. It does not prove that the backend has answered.
  bool HasAccountInfo() override { return A() ? true : GamesAccountStandIn::HasAccountInfo(); }
  std::vector<gseam::ondaviData> named_ondavis() override {
    if (!A()) return GamesAccountStandIn::named_ondavis();
    std::vector<gseam::ondaviData> out;
    // The games get a copy with the colour as text. Changing that copy does not touch the account;
    // RenameNamedOndavi does.
    for (const auto& o : A()->accountInfo.named_ondavis) out.push_back({o.ondavi_id, o.name, ColourToHex8(o.colour)});
    return out;
  }
  void AddOndaviDefaultName(const std::string& serial) override {
    if (A())
      A()->AddOndaviDefaultName(serial);
    else
      GamesAccountStandIn::AddOndaviDefaultName(serial);
  }
  void UpdateAccountInfo() override {
    if (A())
      A()->UpdateAccountInfo();
    else
      GamesAccountStandIn::UpdateAccountInfo();
  }
  int defaultBrushMode() override {
    // Passed on as the enum's plain number, the same form in which the shell's SetDefaultBrushMode
    // takes it.
    return A() ? static_cast<int>(A()->defaultBrushMode) : GamesAccountStandIn::defaultBrushMode();
  }

  // The settings menu's lines.
  std::string lastOndaviDevice() override {
    return A() ? A()->lastOndaviDevice() : GamesAccountStandIn::lastOndaviDevice();
  }
  std::string lastOndaviFirmware() override {
    return A() ? A()->lastOndaviFirmware() : GamesAccountStandIn::lastOndaviFirmware();
  }
  std::string placeholderOVID() override { return RegistManager::placeholderOVID; }
  int profileInfoCount() override {
    return A() ? static_cast<int>(A()->profileInfo.size()) : GamesAccountStandIn::profileInfoCount();
  }
  int linkedOndavisCount() override {
    // Counts the account's own linkedOndavis, whereas linkedOndavis() below builds its list from
    // the profiles. Take that list's own size when walking it.
    return A() ? static_cast<int>(A()->linkedOndavis.size()) : GamesAccountStandIn::linkedOndavisCount();
  }
  // The offline-data page's lines.
  std::vector<std::pair<std::string, std::string>> linkedOndavis() override {
    if (!A()) return GamesAccountStandIn::linkedOndavis();
    // In the order of the profile list and of each profile's ids: a brush keeps its first
    // place, and a later profile holding it names its profile (as the account's dictionary).
    std::vector<std::pair<std::string, std::string>> out;
    // Prefix and ids are both put in lower case, so the match ignores case and the serials come
    // out in lower case.
    const std::string prefix = platform::text::ToLower(OndaviAPIHandler::offlineProfilePrefixGeneric);
    for (const auto& profile : A()->profileInfo)
      for (const std::string& id : profile.profile_ids) {
        const std::string lower = platform::text::ToLower(id);
        // An id without the prefix is not an offline brush entry and is left out. The prefix may
        // stand anywhere in the id.
        if (lower.find(prefix) == std::string::npos) continue;
        const std::string serial = platform::text::Replace(lower, prefix, "");
        // A linear search over a vector keeps the order of first appearance. If the first profile
        // holds ab12 and cd34 and the second holds ab12, the result is ab12 with the second
        // profile's name, then cd34 with the first's.
        auto at = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == serial; });
        if (at == out.end())
          out.emplace_back(serial, profile.name);
        else
          at->second = profile.name;
      }
    return out;
  }
  bool TakeProfileInfo(const Value& result) override {
    if (!A()) return GamesAccountStandIn::TakeProfileInfo(result);
    // A reply of another type, such as an error number, is refused before it reaches the account,
    // which keeps the profiles it has.
    if (!result.Is<std::vector<OndaviAPIHandler::ProfileInfo>>()) return false;
    // Goes through the account's own response handler instead of a plain assignment. The true
    // below says that the list was handed over, not what the handler made of it.
    A()->ProfileInfoResponse(result);
    return true;
  }
  void RenameNamedOndavi(const std::string& ondaviId, const std::string& name) override {
    if (!A()) return GamesAccountStandIn::RenameNamedOndavi(ondaviId, name);
    // Ids are compared without regard to case. The loop does not stop at the first match, so
    // duplicates are renamed too, and an unknown id changes nothing. The new name is only in
    // memory: nothing is sent from here.
    const std::string lower = platform::text::ToLower(ondaviId);
    for (auto& o : A()->accountInfo.named_ondavis)
      if (platform::text::ToLower(o.ondavi_id) == lower) o.name = name;
  }
  void PostAccountInfo(const std::string& user, GameObject* rObj, const std::string& rFunction) override {
    // A stand-in record of a failed refresh holds only the brushes known here: posting it
    // would replace the names the backend holds. It answers as a request without a network.
    if (A() && A()->accountInfoIsFallback) {
      // The caller still gets an answer and is not left waiting. Posting opens again once
      // TakeAccountInfo has stored a real record and cleared the flag.
      platform::engine::SendMessage(rObj, rFunction, Value(-1));
      return;
    }
    if (OndaviAPIHandler* c = Client())
      c->UpdateAccountInfo(user, rObj, rFunction);
    else
      GamesAccountStandIn::PostAccountInfo(user, rObj, rFunction);
  }
  bool TakeAccountInfo(const Value& result) override {
    if (!A()) return GamesAccountStandIn::TakeAccountInfo(result);
    const auto* record = result.TryAs<OndaviAPIHandler::AccountInfo>();
    if (!record) return false;
    // Replaces the whole record, so a local rename that the incoming record does not contain is
    // lost.
    A()->accountInfo = *record;
    // Has to change together with the record: left set, it would make PostAccountInfo go on
    // refusing a record that may now be posted.
    A()->accountInfoIsFallback = false;
    return true;
  }
  bool hideFeedbackMessages() override {
    return A() ? A()->hideFeedbackMessages() : GamesAccountStandIn::hideFeedbackMessages();
  }
  void SetHideFeedbackMessages(bool value) override {
    if (A())
      A()->SetHideFeedbackMessages(value);
    else
      GamesAccountStandIn::SetHideFeedbackMessages(value);
  }
  // The after-game window's log: its record, or the record's JSON text.
  void LogRecommendationEvent(const std::string& user, const Value& recommendations, GameObject* rObj,
                              const std::string& rFunction) override {
    OndaviAPIHandler* c = Client();
    if (!c) return GamesAccountStandIn::LogRecommendationEvent(user, recommendations, rObj, rFunction);
    std::optional<OndaviAPIHandler::RecommendationLogJSON> log;
    if (const auto* record = recommendations.TryAs<OndaviAPIHandler::RecommendationLogJSON>())
      log = *record;
    else if (const auto* text = recommendations.TryAs<std::string>())
      log = ondavi::ReadWire<OndaviAPIHandler::RecommendationLogJSON>(*text);
    // Reached with no log when the value is neither a record nor text, or when the text does not
    // read as a record. The error goes to the log only: rFunction gets no message from here,
    // unlike the refusal in PostAccountInfo.
    if (!log) {
      Ondavi::OVDebug::LogError("The recommendation log is not a log record; nothing was sent.");
      return;
    }
    c->LogRecommendationEvent(user, *log, rObj, rFunction);
  }
  void ResetPassword(const std::string& user, GameObject* rObj, const std::string& rFunction) override {
    if (OndaviAPIHandler* c = Client())
      c->ResetPassword(user, rObj, rFunction);
    else
      GamesAccountStandIn::ResetPassword(user, rObj, rFunction);
  }
  void ResetPasswordAdult(GameObject* rObj, const std::string& rFunction, const std::string& email) override {
    if (OV_AdultAPIHandler* c = AdultClient())
      c->ResetPassword(rObj, rFunction, email);
    else
      GamesAccountStandIn::ResetPasswordAdult(rObj, rFunction, email);
  }
  platform::ui::DateTime currentReminderDate() override {
    return A() ? A()->currentReminderDate() : GamesAccountStandIn::currentReminderDate();
  }
  void SetCurrentReminderDate(const platform::ui::DateTime& date) override {
    if (A())
      A()->SetCurrentReminderDate(date);
    else
      GamesAccountStandIn::SetCurrentReminderDate(date);
  }
  void UpdateTargetDuration(const std::string& user, GameObject* rObj, const std::string& rFunction) override {
    if (OndaviAPIHandler* c = Client())
      c->UpdateTargetDuration(user, rObj, rFunction);
    else
      GamesAccountStandIn::UpdateTargetDuration(user, rObj, rFunction);
  }
  void UpdateBrushingTimer(GameObject* rObj, const std::string& rFunction, int seconds) override {
    if (OV_AdultAPIHandler* c = AdultClient()) {
      OV_AdultAPIHandler::TimerUpdate update;
      update.target_duration = seconds;
      c->UpdateBrushingTimer(rObj, rFunction, update);
    } else {
      GamesAccountStandIn::UpdateBrushingTimer(rObj, rFunction, seconds);
    }
  }

 private:
  static UserAccount* A() { return UserAccount::instance; }
  static OV_AdultAPIHandler* AdultClient() { return UserAccount::instance ? UserAccount::apiConnect_OVA : nullptr; }
  static OndaviAPIHandler* Client() { return UserAccount::instance ? UserAccount::apiConnect : nullptr; }
  static ServerDataLoader* L() { return ServerDataLoader::m_instance; }
};

}  // namespace

std::shared_ptr<GamesAccountSeam> MakeAccountGamesBridge() { return std::make_shared<AccountGamesBridge>(); }
void InstallAccountIntoGames() { SetGamesAccounts(MakeAccountGamesBridge()); }

namespace {

// The game editions' gate: beside the profile selection scene's canvas, so that its page and
// the parents' area show over that screen, and every return to the scene places a new
// parents' area. Only while this room answers the shell's account seam.
void PlaceGateInProfileScene() {
  // The builder stays registered when another seam is installed later, so it asks for the type of
  // the one now in place and does nothing for a different one.
  if (!dynamic_cast<AccountShellSeam*>(&Account())) return;
  // The other editions got their gate in PlaceLoginGate; this keeps them from getting a second one
  // here.
  if (!IsGameSystemEdition(AppStartHook::currentApp())) return;
  StartLogin::RegisterPageTemplates();
  platform::engine::GameObject* canvas = platform::engine::GameObject::Find("LoginCanvas");
  // The name alone is not enough: the object must carry a Canvas for the gate to draw on.
  // Otherwise the scene goes on without a gate and only the log tells of it.
  if (!canvas || !canvas->GetComponent<platform::ui::Canvas>()) {
    Ondavi::OVDebug::LogError("The profile selection scene has no canvas for the log-in gate");
    return;
  }
  // Adds a component without looking for an existing one, so it relies on running once for each
  // newly built scene.
  canvas->AddComponent<StartLogin>();
}

}  // namespace

std::shared_ptr<IAccountSeam> MakeAccountShellSeam() { return std::make_shared<AccountShellSeam>(); }
void InstallAccountIntoShell() {
  InstallAccountSeam(MakeAccountShellSeam());
  // Registered once even if the install is repeated: a second copy of the builder would put two
  // gates on the same canvas.
  AddSceneBuilderOnce(GameSceneBuilders().login, &PlaceGateInProfileScene);
}

}  // namespace app
