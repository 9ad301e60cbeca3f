#pragma once
// What the games use of the accounts and backend clients (the account object, the family
// backend client, the score cache), behind one interface of their own.
//
// The account room puts its real classes behind GamesAccountSeam and installs them at
// start-up, before the first game scene loads:
//
//   app::SetGamesAccounts(std::make_shared<MyAccountBridge>());
//
// Until then (and in tests) GamesAccounts() is a GamesAccountStandIn: the account holds
// settable values or is absent, every backend request is written down and answers its
// receiver a frame later as scripted, and the score cache follows its states.
//
// Answers go to a receiver object's named method with one value (a record, an int code, a
// failure record), delivered only while the receiver exists and is active.

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/games/game_data_model.h"
#include "platform/engine/object.h"
#include "platform/engine/value.h"
#include "platform/ui/date_time.h"

namespace app {

namespace gseam {

// The family backend's failure record.
struct responseFailJSON {
  std::string reason;
};

// Generic prefix of offline profile ids on the family backend.
inline constexpr const char* kOfflineProfilePrefixGeneric = "Offline-";

// A named brush of the family account (OndaviAPIHandler/AccountInfo/ondaviData).
struct ondaviData {
  std::string ondavi_id;
  std::string name;
  std::string colour;
};

// The account's current brush as it is posted (OndaviAPIHandler/UserOndavi).
struct UserOndavi {
  std::string ondavi_id;
  std::string ondavi_name;
};

// Prefix of the default names of new brushes (UserAccount.ovDefaultNamePrefix).
inline constexpr const char* kOvDefaultNamePrefix = "OV-";

// States of the score cache.
enum class ServerDataState { None = 0, Loading = 1, Success = 2, Failed = 3, Max = 4 };

// "yyyy-MM-ddTHH:mm:ssK" in the invariant form: a universal-time date ends in "Z", a local
// one in its offset ("+01:00"), an unspecified one in nothing.
std::string ConvertDateToISO8601(const platform::ui::DateTime& dateIn);

}  // namespace gseam

class GamesAccountSeam {
 public:
  using GameObject = platform::engine::GameObject;
  using Value = platform::engine::Value;

  virtual ~GamesAccountSeam() = default;

  // Account object (UserAccount.instance and its values).
  virtual bool HasAccount() = 0;
  virtual std::string user_id() = 0;
  virtual void SetUser_id(const std::string& value) = 0;
  virtual std::string playerEmail() = 0;
  // An empty value is ignored.
  virtual void SetPlayerEmail(const std::string& value) = 0;
  virtual std::string token() = 0;
  virtual void SetToken(const std::string& value) = 0;
  virtual std::string accountLevel() = 0;
  virtual void SetAccountLevel(const std::string& value) = 0;
  virtual bool userLoggedin() = 0;
  virtual void SetUserLoggedin(bool value) = 0;
  virtual int goodCoverageCount() = 0;
  virtual void SetGoodCoverageCount(int value) = 0;
  // Logs the account out: e-mail, token, user id and account level emptied in memory and in
  // the preferences, and the account marked logged out. The setters cannot do it (an empty
  // e-mail is ignored, setting the user id logs in). The default empties what the setters
  // can and logs that the rest stays; the account room's bridge does the whole.
  virtual void LogOutAccount();

  // Family backend client.
  // The family backend's REST root, an https address ending in "/api/v1".
  virtual std::string apiRoot() = 0;
  virtual std::string currentGameID() = 0;
  // Requests; the answer goes to rFunction on rObj. The scores posts answer a list of
  // score sets (a std::vector<OVAPI_GameDataModel::gameScoreSetJSON_Vellora> record, or a
  // value list of such sets), an int code or a failure record.
  using GameRecord = OVAPI_GameDataModel::Vellora;
  using VelloraSets = std::vector<OVAPI_GameDataModel::gameScoreSetJSON_Vellora>;
  using GeneralSets = std::vector<OVAPI_GameDataModel::AllProfiles>;
  virtual void PostAllGameData(const std::string& user, const std::vector<GameRecord>& gameDataArray,
                               GameObject* rObj, const std::string& rFunction) = 0;
  virtual void PostSingleGameData(const std::string& user, const GameRecord& gameData, GameObject* rObj,
                                  const std::string& rFunction) = 0;
  virtual void EditProfile(const std::string& user, const std::string& targetProfile,
                           const std::vector<std::string>& previousNames, int playerAge, GameObject* rObj,
                           const std::string& rFunction, bool idReplaceNames) = 0;
  virtual void DeleteProfile(const std::string& user, const std::string& targetProfile, GameObject* rObj,
                             const std::string& rFunction) = 0;
  virtual void LogRecommendationEvent(const std::string& user, const Value& recommendations, GameObject* rObj,
                                      const std::string& rFunction) = 0;

  // Score cache (ServerDataLoader).
  virtual gseam::ServerDataState serverState() = 0;
  virtual void SetServerState(gseam::ServerDataState state) = 0;
  // The laser game's score sets of the last synchronisation, and the general sets of the
  // last plain download (absent when none).
  virtual std::optional<VelloraSets> scores_vellora() = 0;
  virtual std::optional<GeneralSets> scores_general() = 0;
  // The profile store drops the laser-game sets once it has read them (nullopt).
  virtual void SetScores_vellora(std::optional<VelloraSets> sets) = 0;
  virtual void SyncAll(const std::vector<GameRecord>& allGameData) = 0;
  virtual void GetScore() = 0;

  // ---- used by the connection screen ----
  // UserAccount.lastOndaviDevice and .lastOndaviFirmware (saved at once).
  virtual void SetLastOndaviDevice(const std::string& serial) = 0;
  virtual void SetLastOndaviFirmware(const std::string& version) = 0;
  // UserAccount.hasP3Brush (only ever set) and .isLastBrushP3.
  virtual bool hasP3Brush() = 0;
  virtual void SetHasP3Brush() = 0;
  virtual bool isLastBrushP3() = 0;
  // An account request is in flight (UserAccount.waitingForAccountInfo).
  virtual bool waitingForAccountInfo() = 0;
  // UserAccount.accountInfo exists, and its named brushes.
  virtual bool HasAccountInfo() = 0;
  virtual std::vector<gseam::ondaviData> named_ondavis() = 0;
  // Appends a named brush: id = serial, name "OV-" + the new count, the default colour of that
  // place; flags the account info as changed.
  virtual void AddOndaviDefaultName(const std::string& serial) = 0;
  // Posts the account info when it is flagged as changed, and clears the flag.
  virtual void UpdateAccountInfo() = 0;
  // Posts the account's current brush; the answer goes to rFunction on rObj.
  virtual void AddNewOndavi(const gseam::UserOndavi& record, GameObject* rObj, const std::string& rFunction) = 0;
  // UserAccount.defaultBrushMode as the device layer's MotorMode number (0: none chosen).
  virtual int defaultBrushMode() = 0;
  // OV_AnalyticsManager.LogNewScreenEvent.
  virtual void LogNewScreenEvent(const std::string& screenLabel) = 0;

  // ---- used by the settings menu ----
  // UserAccount.lastOndaviDevice and .lastOndaviFirmware as stored.
  virtual std::string lastOndaviDevice() = 0;
  virtual std::string lastOndaviFirmware() = 0;
  // RegistManager.placeholderOVID: the placeholder serial that counts as no brush.
  virtual std::string placeholderOVID() = 0;
  // How many backend profiles (UserAccount.profileInfo) and linked brushes
  // (UserAccount.linkedOndavis) the account has.
  virtual int profileInfoCount() = 0;
  virtual int linkedOndavisCount() = 0;
  // OndaviAPIHandler.ResetPassword: a reset mail for the saved e-mail; answers the int 0
  // (sent), -1 (refused or no network) or nothing (transport error).
  virtual void ResetPassword(const std::string& user, GameObject* rObj, const std::string& rFunction) = 0;
  // OV_AdultAPIHandler.ResetPassword: the grown-up backend's reset for the e-mail.
  virtual void ResetPasswordAdult(GameObject* rObj, const std::string& rFunction, const std::string& email) = 0;
  // UserAccount.hideFeedbackMessages: the user hid the pressure feedback messages.
  virtual bool hideFeedbackMessages() = 0;
  // Stores "HideETBFeedback" and switches the brushing input's pressure feedback to the
  // opposite (UserAccount.hideFeedbackMessages written). The default does nothing.
  virtual void SetHideFeedbackMessages(bool value) { (void)value; }
  // UserAccount.currentReminderDate: the brush-head reminder day (60 days from now, stored,
  // when none is stored or it does not read); writing stores it at once.
  virtual platform::ui::DateTime currentReminderDate() = 0;
  virtual void SetCurrentReminderDate(const platform::ui::DateTime& date) = 0;
  // OndaviAPIHandler.UpdateTargetDuration (the family account's target time, answers 0 or
  // -1) and OV_AdultAPIHandler.UpdateBrushingTimer (the grown-up record's).
  virtual void UpdateTargetDuration(const std::string& user, GameObject* rObj, const std::string& rFunction) = 0;
  virtual void UpdateBrushingTimer(GameObject* rObj, const std::string& rFunction, int seconds) = 0;

  // ---- used by the offline-data page (defaults: no account) ----
  // UserAccount.linkedOndavis in its order (the profile list's, then each profile's ids): the
  // lower-case brush id and the name of the profile holding its offline profile id.
  virtual std::vector<std::pair<std::string, std::string>> linkedOndavis() { return {}; }
  // UserAccount.ProfileInfoResponse with a backend answer; true when the answer was the
  // account's profile list (then stored and the linked brushes rebuilt).
  virtual bool TakeProfileInfo(const Value& result) {
    (void)result;
    return false;
  }
  // Sets the name of every named brush of the account whose id equals `ondaviId` ignoring case.
  virtual void RenameNamedOndavi(const std::string& ondaviId, const std::string& name) {
    (void)ondaviId;
    (void)name;
  }
  // OndaviAPIHandler.UpdateAccountInfo: posts the target brushing time and all named brushes;
  // the answer (the account record, an int code or a failure record) goes to rFunction.
  virtual void PostAccountInfo(const std::string& user, GameObject* rObj, const std::string& rFunction) {
    (void)user;
    (void)rObj;
    (void)rFunction;
  }
  // An answer that is the account record replaces UserAccount.accountInfo; true when taken.
  virtual bool TakeAccountInfo(const Value& result) {
    (void)result;
    return false;
  }
};

// The installed account services (the stand-in until the account room installs its own).
GamesAccountSeam& GamesAccounts();
// Installs the account services; nullptr goes back to a fresh stand-in.
void SetGamesAccounts(std::shared_ptr<GamesAccountSeam> accounts);

class GamesAccountStandIn : public GamesAccountSeam {
 public:
  GamesAccountStandIn() = default;
  ~GamesAccountStandIn() override { *alive_ = false; }
  GamesAccountStandIn(const GamesAccountStandIn&) = delete;
  GamesAccountStandIn& operator=(const GamesAccountStandIn&) = delete;

  // One request as it was made.
  struct Request {
    std::string name;               // e.g. "EditProfile"
    std::vector<std::string> args;  // the text and number arguments, in order
    // The record or list argument, if any (a GameRecord, a std::vector<GameRecord>, ...).
    Value payload;
    platform::engine::ObjectRef<GameObject> receiver;
    std::string method;
  };

  // The account's values; absent: no account object exists.
  bool present = true;
  std::string userId;
  std::string email;
  std::string tokenValue;
  std::string level;
  bool loggedIn = false;
  int coverageCount = 0;
  std::string root = "https://family.invalid/api/v1";
  std::string gameId;
  bool internet = true;  // score cache: without it a synchronisation fails at once

  std::vector<Request> requests;

  // Scripts the next answer of a request by name ("EditProfile", "PostAllGameData", ...,
  // and "GetScores" for the score cache's download). std::nullopt: the request is never
  // answered. An unscripted request answers -1 (no connection). Score sets answered to a
  // scores post or download have an empty scores_data.Name or displayName filled from their
  // display_name first, as the family client does.
  void Script(const std::string& requestName, std::optional<Value> answer);

  bool HasAccount() override { return present; }
  std::string user_id() override { return userId; }
  void SetUser_id(const std::string& value) override;
  std::string playerEmail() override { return email; }
  void SetPlayerEmail(const std::string& value) override;
  std::string token() override { return tokenValue; }
  void SetToken(const std::string& value) override { tokenValue = value; }
  std::string accountLevel() override { return level; }
  void SetAccountLevel(const std::string& value) override { level = value; }
  bool userLoggedin() override { return loggedIn; }
  void SetUserLoggedin(bool value) override { loggedIn = value; }
  int goodCoverageCount() override { return coverageCount; }
  void SetGoodCoverageCount(int value) override { coverageCount = value; }
  void LogOutAccount() override;
  int logOutCalls = 0;

  std::string apiRoot() override { return root; }
  std::string currentGameID() override { return gameId; }
  void PostAllGameData(const std::string& user, const std::vector<GameRecord>& gameDataArray,
                       GameObject* rObj, const std::string& rFunction) override;
  void PostSingleGameData(const std::string& user, const GameRecord& gameData, GameObject* rObj,
                          const std::string& rFunction) override;
  void EditProfile(const std::string& user, const std::string& targetProfile,
                   const std::vector<std::string>& previousNames, int playerAge, GameObject* rObj,
                   const std::string& rFunction, bool idReplaceNames) override;
  void DeleteProfile(const std::string& user, const std::string& targetProfile, GameObject* rObj,
                     const std::string& rFunction) override;
  void LogRecommendationEvent(const std::string& user, const Value& recommendations, GameObject* rObj,
                              const std::string& rFunction) override;

  gseam::ServerDataState serverState() override { return state_; }
  void SetServerState(gseam::ServerDataState state) override { state_ = state; }
  std::optional<VelloraSets> scores_vellora() override { return scoresVellora_; }
  std::optional<GeneralSets> scores_general() override { return scoresGeneral_; }
  void SetScores_vellora(std::optional<VelloraSets> sets) override { scoresVellora_ = std::move(sets); }
  void SyncAll(const std::vector<GameRecord>& allGameData) override;
  void GetScore() override;

  // Connection-screen values. accountInfo absent: the account record is not loaded.
  std::string lastDevice;
  std::string lastFirmware;
  bool p3Brush = false;
  bool waitingInfo = false;
  std::optional<std::vector<gseam::ondaviData>> accountInfo = std::vector<gseam::ondaviData>{};
  bool accountInfoChanged = false;
  int brushMode = 0;
  std::vector<std::string> screenEvents;
  bool hideFeedback = false;

  void SetLastOndaviDevice(const std::string& serial) override { lastDevice = serial; }
  void SetLastOndaviFirmware(const std::string& version) override { lastFirmware = version; }
  bool hasP3Brush() override { return p3Brush; }
  void SetHasP3Brush() override { p3Brush = true; }
  bool isLastBrushP3() override;
  bool waitingForAccountInfo() override { return waitingInfo; }
  bool HasAccountInfo() override { return accountInfo.has_value(); }
  std::vector<gseam::ondaviData> named_ondavis() override;
  void AddOndaviDefaultName(const std::string& serial) override;
  // Recorded as "UpdateAccountInfo" (args: the user id; payload: the named brushes' ids).
  void UpdateAccountInfo() override;
  // Recorded as "AddNewOndavi" (args: ondavi_id, ondavi_name).
  void AddNewOndavi(const gseam::UserOndavi& record, GameObject* rObj, const std::string& rFunction) override;
  int defaultBrushMode() override { return brushMode; }
  void LogNewScreenEvent(const std::string& screenLabel) override { screenEvents.push_back(screenLabel); }
  bool hideFeedbackMessages() override { return hideFeedback; }
  void SetHideFeedbackMessages(bool value) override { hideFeedback = value; }
  // Requests of that name.
  int Count(const std::string& requestName) const;

  // Settings-menu values. placeholder unset: the shell's placeholder serial.
  std::optional<std::string> placeholder;
  int profileCount = 0;
  int linkedCount = 0;
  std::string lastOndaviDevice() override { return lastDevice; }
  std::string lastOndaviFirmware() override { return lastFirmware; }
  std::string placeholderOVID() override;
  int profileInfoCount() override { return profileCount; }
  int linkedOndavisCount() override { return linkedCount; }
  // Recorded as "ResetPassword" (args: the user id) and "ResetPasswordAdult" (args: the e-mail).
  void ResetPassword(const std::string& user, GameObject* rObj, const std::string& rFunction) override;
  void ResetPasswordAdult(GameObject* rObj, const std::string& rFunction, const std::string& email) override;
  // Unset: now + 60 days, kept from the first reading.
  std::optional<platform::ui::DateTime> reminderDate;
  platform::ui::DateTime currentReminderDate() override;
  void SetCurrentReminderDate(const platform::ui::DateTime& date) override { reminderDate = date; }
  // Recorded as "UpdateTargetDuration" (args: the user id) and "UpdateBrushingTimer" (args:
  // the seconds).
  void UpdateTargetDuration(const std::string& user, GameObject* rObj, const std::string& rFunction) override;
  void UpdateBrushingTimer(GameObject* rObj, const std::string& rFunction, int seconds) override;

  // Offline-data page values: the linked brushes in order. A profile list answer is a value
  // holding such a list; an account record answer a value holding the named brushes.
  std::vector<std::pair<std::string, std::string>> linked;
  std::vector<std::pair<std::string, std::string>> linkedOndavis() override { return linked; }
  bool TakeProfileInfo(const Value& result) override {
    const auto* list = result.TryAs<std::vector<std::pair<std::string, std::string>>>();
    if (!list) return false;
    linked = *list;
    linkedCount = static_cast<int>(linked.size());
    return true;
  }
  void RenameNamedOndavi(const std::string& ondaviId, const std::string& name) override;
  // Recorded as "PostAccountInfo" (args: the user id; payload: the named brushes).
  void PostAccountInfo(const std::string& user, GameObject* rObj, const std::string& rFunction) override {
    Ask({"PostAccountInfo", {user}, Value::Record(named_ondavis()), rObj, rFunction});
  }
  bool TakeAccountInfo(const Value& result) override {
    const auto* record = result.TryAs<std::vector<gseam::ondaviData>>();
    if (!record) return false;
    accountInfo = *record;
    return true;
  }

 private:
  // Records the request and queues its scripted answer for the next frame.
  void Ask(Request request);
  // The scripted answer for a request name: nullopt when it is never answered.
  std::optional<Value> NextAnswer(const std::string& name);
  void Download(bool withLoadingLayer);

  std::map<std::string, std::deque<std::optional<Value>>> scripts_;
  gseam::ServerDataState state_ = gseam::ServerDataState::None;
  // Answers queued for the next frame check it: the stand-in may be gone by then.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::optional<VelloraSets> scoresVellora_;
  std::optional<GeneralSets> scoresGeneral_;
};

}  // namespace app
