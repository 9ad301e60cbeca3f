/*
 * Gives the games one replaceable account service and implements the scripted one used by default.
 * Most requests pass through Ask, which records them and sends a scripted answer to the receiver
 * through the main-thread queue. SyncAll and GetScore instead feed a score cache with a loading
 * state. Answers are queued per request name, so they have to be scripted before the request is
 * made.
 */
#include "app/games/games_account_seam.h"

#include <cctype>
#include <utility>

#include "app/games/games_shell_seam.h"
#include "app/shell/seam_account.h"
#include "device/core/ov_debug.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/ui/culture.h"

namespace app {

namespace gseam {

// The invariant culture keeps the text independent of the language set on the device.
std::string ConvertDateToISO8601(const platform::ui::DateTime& dateIn) {
  return dateIn.ToString("yyyy-MM-ddTHH:mm:ssK", platform::ui::CultureInfo::InvariantCulture());
}

}  // namespace gseam

namespace {

std::shared_ptr<GamesAccountSeam>& Installed() {
  static std::shared_ptr<GamesAccountSeam> accounts;
  return accounts;
}

// Delivers `answer` to the receiver's method in the next frame, while it exists and is active.
void AnswerNextFrame(platform::engine::ObjectRef<platform::engine::GameObject> receiver, std::string method,
                     platform::engine::Value answer) {
  platform::MainThreadDispatcher::Enqueue([receiver, method = std::move(method), answer = std::move(answer)] {
    platform::engine::SendMessage(receiver, method, answer);
  });
}

}  // namespace

// Creates a GamesAccountStandIn when the slot is empty, which is also what follows
// SetGamesAccounts(nullptr).
GamesAccountSeam& GamesAccounts() {
  if (!Installed()) Installed() = std::make_shared<GamesAccountStandIn>();
  return *Installed();
}

// Releases the slot's hold on the old service, so references from GamesAccounts() should not be
// kept across this call.
void SetGamesAccounts(std::shared_ptr<GamesAccountSeam> accounts) { Installed() = std::move(accounts); }

// Fallback for services without their own log-out: it clears what the interface's setters can
// reach and warns about the rest.
void GamesAccountSeam::LogOutAccount() {
  SetToken("");
  SetAccountLevel("");
  SetUserLoggedin(false);
  Ondavi::OVDebug::LogWarning("The account services cannot clear the e-mail and the user id on log-out.");
}

// Replaces the base version because the fields are at hand here, so the e-mail and the user id are
// cleared as well. Scripts and recorded requests stay.
void GamesAccountStandIn::LogOutAccount() {
  ++logOutCalls;
  email.clear();
  tokenValue.clear();
  userId.clear();
  level.clear();
  loggedIn = false;
}

// Answers with the same name are used in the order they were added. An empty optional stands for a
// request that is never answered.
void GamesAccountStandIn::Script(const std::string& requestName, std::optional<Value> answer) {
  scripts_[requestName].push_back(std::move(answer));
}

// Each scripted answer is used once. With one answer scripted for "GetScores", the first request
// gets it and the second gets -1, the reply for anything unscripted. The empty optional must stay
// distinct from -1: it means silence, not a reply.
std::optional<platform::engine::Value> GamesAccountStandIn::NextAnswer(const std::string& name) {
  auto it = scripts_.find(name);
  if (it == scripts_.end() || it->second.empty()) return Value(-1);
  std::optional<Value> answer = std::move(it->second.front());
  it->second.pop_front();
  return answer;
}

void GamesAccountStandIn::SetUser_id(const std::string& value) {
  userId = value;
  loggedIn = true;
}

void GamesAccountStandIn::SetPlayerEmail(const std::string& value) {
  // An empty e-mail changes nothing: it neither erases the stored one nor logs the user in.
  if (value.empty()) return;
  email = value;
  loggedIn = true;
}

// Score sets in an answer get their empty names filled, as the family client does.
static platform::engine::Value Filled(platform::engine::Value answer) {
  // The two kinds of score set are tried in turn. A match is rebuilt as a new record with its
  // names filled, and any other answer passes through unchanged.
  if (auto sets = ScoreSetsIn<OVAPI_GameDataModel::gameScoreSetJSON_Vellora>(answer)) {
    FillEmptyNames(*sets);
    return platform::engine::Value::Record(std::move(*sets));
  }
  if (auto sets = ScoreSetsIn<OVAPI_GameDataModel::AllProfiles>(answer)) {
    FillEmptyNames(*sets);
    return platform::engine::Value::Record(std::move(*sets));
  }
  return answer;
}

// The answer is chosen when the request is made, not when it is delivered, so scripting afterwards
// affects only later requests. Requests that are never answered are recorded too.
void GamesAccountStandIn::Ask(Request request) {
  std::optional<Value> answer = NextAnswer(request.name);
  if (answer) answer = Filled(std::move(*answer));
  // Receiver and method are copied out first, because the request is moved into the record before
  // the answer is queued.
  auto receiver = request.receiver;
  std::string method = request.method;
  requests.push_back(std::move(request));
  if (answer) AnswerNextFrame(receiver, std::move(method), std::move(*answer));
}

void GamesAccountStandIn::PostAllGameData(const std::string& user,
                                          const std::vector<GameRecord>& gameDataArray, GameObject* rObj,
                                          const std::string& rFunction) {
  Ask({"PostAllGameData", {user}, Value::Record(gameDataArray), rObj, rFunction});
}

void GamesAccountStandIn::PostSingleGameData(const std::string& user, const GameRecord& gameData,
                                             GameObject* rObj, const std::string& rFunction) {
  Ask({"PostSingleGameData", {user}, Value::Record(gameData), rObj, rFunction});
}

void GamesAccountStandIn::EditProfile(const std::string& user, const std::string& targetProfile,
                                      const std::vector<std::string>& previousNames, int playerAge,
                                      GameObject* rObj, const std::string& rFunction, bool idReplaceNames) {
  // The arguments form one flat list with a variable middle part: user "u", profile "p", names "A"
  // and "B", age 7 and true give u, p, A, B, 7, true. The age and the flag are thus always the
  // last two.
  std::vector<std::string> args{user, targetProfile};
  args.insert(args.end(), previousNames.begin(), previousNames.end());
  args.push_back(std::to_string(playerAge));
  args.push_back(idReplaceNames ? "true" : "false");
  Ask({"EditProfile", std::move(args), {}, rObj, rFunction});
}

void GamesAccountStandIn::DeleteProfile(const std::string& user, const std::string& targetProfile,
                                        GameObject* rObj, const std::string& rFunction) {
  Ask({"DeleteProfile", {user, targetProfile}, {}, rObj, rFunction});
}

void GamesAccountStandIn::LogRecommendationEvent(const std::string& user, const Value& recommendations,
                                                 GameObject* rObj, const std::string& rFunction) {
  Ask({"LogRecommendationEvent", {user}, recommendations, rObj, rFunction});
}

// Posts the local records and takes the scores from the answer, or only downloads when there are
// none to post. The cache is emptied first, so an offline or failed sync leaves no old scores
// behind.
void GamesAccountStandIn::SyncAll(const std::vector<GameRecord>& allGameData) {
  using gseam::ServerDataState;
  scoresVellora_.reset();
  scoresGeneral_.reset();
  if (!internet) {
    state_ = ServerDataState::Failed;
    return;
  }
  // A sync already under way is not started twice; its queued answer will still set the state.
  if (state_ == ServerDataState::Loading) return;
  if (allGameData.empty()) {
    Download(false);
    return;
  }
  state_ = ServerDataState::Loading;
  GamesShell().ShowLoadingLayer(true);
  // Recorded by hand instead of through Ask, because the answer goes into the cache and not to a
  // receiver's method.
  requests.push_back({"PostAllGameData", {userId}, Value::Record(allGameData), nullptr, ""});
  std::optional<Value> answer = NextAnswer("PostAllGameData");
  // The loading layer also stays up in this case, since only the queued task hides it.
  if (!answer) return;  // never answered: the cache stays Loading
  platform::MainThreadDispatcher::Enqueue([this, alive = alive_, answer = std::move(*answer)] {
    // The queued task may run after this object is gone. It holds its own copy of the shared flag
    // and must test it before touching any member.
    if (!*alive) return;
    if (auto sets = ScoreSetsIn<OVAPI_GameDataModel::gameScoreSetJSON_Vellora>(answer)) {
      FillEmptyNames(*sets);
      // Scores are kept only while the Vellora app is current. In another app the state still
      // becomes Success, but scoresVellora_ stays empty.
      if (GamesShell().currentApp() == gseam::AppType::VELLORA) scoresVellora_ = std::move(*sets);
      state_ = ServerDataState::Success;
    } else {
      state_ = ServerDataState::Failed;
    }
    GamesShell().HideLoadingLayer();
  });
}

// The layer has to be shown here, because Download only hides it, and only when passed true.
// Unlike SyncAll, this checks neither the connection nor a load in progress.
void GamesAccountStandIn::GetScore() {
  state_ = gseam::ServerDataState::Loading;
  GamesShell().ShowLoadingLayer(true);
  Download(true);
}

// Fills scoresGeneral_ from the next "GetScores" answer. An answer without score sets for all
// profiles sets Failed and leaves the cached scores as they were.
void GamesAccountStandIn::Download(bool withLoadingLayer) {
  state_ = gseam::ServerDataState::Loading;
  requests.push_back({"GetScores", {userId}, {}, nullptr, ""});
  std::optional<Value> answer = NextAnswer("GetScores");
  if (!answer) return;
  platform::MainThreadDispatcher::Enqueue(
      [this, alive = alive_, withLoadingLayer, answer = std::move(*answer)] {
        // Same guard as in SyncAll: no member may be used before this test.
        if (!*alive) return;
        if (auto sets = ScoreSetsIn<OVAPI_GameDataModel::AllProfiles>(answer)) {
          FillEmptyNames(*sets);
          scoresGeneral_ = std::move(*sets);
          state_ = gseam::ServerDataState::Success;
        } else {
          state_ = gseam::ServerDataState::Failed;
        }
        if (withLoadingLayer) GamesShell().HideLoadingLayer();
      });
}

// ---- connection screen ----

bool GamesAccountStandIn::isLastBrushP3() {
  // rfind with start position 0 can match only at the beginning, so "OVN12" passes and "XOVN12"
  // does not.
  return lastDevice.rfind("OVN", 0) == 0 || lastDevice.rfind("OVA", 0) == 0;
}

// Returns a copy, so changing the result does not change the account; without account info the
// list is empty.
std::vector<gseam::ondaviData> GamesAccountStandIn::named_ondavis() {
  return accountInfo ? *accountInfo : std::vector<gseam::ondaviData>{};
}

void GamesAccountStandIn::AddOndaviDefaultName(const std::string& serial) {
  if (!accountInfo) accountInfo.emplace();
  // The number is the list size before the addition plus one: the first brush gets 1, and a third
  // entry gets 3.
  accountInfo->push_back({serial, gseam::kOvDefaultNamePrefix + std::to_string(accountInfo->size() + 1), "ADAFB2FF"});
  accountInfoChanged = true;
}

// Ignores letter case and renames every matching entry; without account info it does nothing.
void GamesAccountStandIn::RenameNamedOndavi(const std::string& ondaviId, const std::string& name) {
  if (!accountInfo) return;
  auto lower = [](std::string t) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  for (auto& o : *accountInfo)
    if (lower(o.ondavi_id) == lower(ondaviId)) o.name = name;
}

void GamesAccountStandIn::UpdateAccountInfo() {
  if (!accountInfoChanged) return;
  // Cleared before the request goes out, so repeated calls send nothing until the flag is set
  // again.
  accountInfoChanged = false;
  platform::engine::ValueList ids;
  for (const auto& o : named_ondavis()) ids.push_back(o.ondavi_id);
  Ask({"UpdateAccountInfo", {userId}, Value(ids), nullptr, ""});
}

void GamesAccountStandIn::AddNewOndavi(const gseam::UserOndavi& record, GameObject* rObj,
                                       const std::string& rFunction) {
  Ask({"AddNewOndavi", {record.ondavi_id, record.ondavi_name}, {}, rObj, rFunction});
}

// value_or evaluates its argument first, so Account() is called even when a placeholder is set.
std::string GamesAccountStandIn::placeholderOVID() { return placeholder.value_or(Account().placeholderOVID()); }

void GamesAccountStandIn::ResetPassword(const std::string& user, GameObject* rObj, const std::string& rFunction) {
  Ask({"ResetPassword", {user}, {}, rObj, rFunction});
}

void GamesAccountStandIn::ResetPasswordAdult(GameObject* rObj, const std::string& rFunction,
                                             const std::string& email) {
  Ask({"ResetPasswordAdult", {email}, {}, rObj, rFunction});
}

platform::ui::DateTime GamesAccountStandIn::currentReminderDate() {
  // Worked out on the first call and then kept, so later calls return the same date instead of one
  // that moves with the clock.
  if (!reminderDate) reminderDate = platform::ui::DateTime::Now().AddDays(60);
  return *reminderDate;
}

void GamesAccountStandIn::UpdateTargetDuration(const std::string& user, GameObject* rObj,
                                               const std::string& rFunction) {
  Ask({"UpdateTargetDuration", {user}, {}, rObj, rFunction});
}

void GamesAccountStandIn::UpdateBrushingTimer(GameObject* rObj, const std::string& rFunction, int seconds) {
  Ask({"UpdateBrushingTimer", {std::to_string(seconds)}, {}, rObj, rFunction});
}

int GamesAccountStandIn::Count(const std::string& requestName) const {
  int n = 0;
  // The comparison gives a bool, which adds 1 for a match and 0 otherwise.
  for (const auto& r : requests) n += r.name == requestName;
  return n;
}

}  // namespace app
