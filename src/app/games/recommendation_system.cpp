/*
 * Asks after a game how hard it was, then suggests a mini game or another edition of suitable
 * difficulty. Setup comes first; ResetRecommendationWindow stores the results and shows the
 * question, and FeedbackResponse turns the answer into a pick, either directly or through
 * ShowMiniGameRecommendation, which falls back on ShowAppRecommendation. A pick is logged and then
 * shown by UpdateRecommendationWindow. The methods hand targetApp, headerPrefix and thisGame to
 * each other as members, so these must be set before the window is updated. A bridge at the end
 * gives the shell access to one window.
 */
#include "app/games/recommendation_system.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/games/chronos.h"
#include "app/games/games_account_seam.h"
#include "app/games/games_screens_seam.h"
#include "app/games/games_ui_seam.h"
#include "platform/ui/controls.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"

namespace app {

using platform::engine::GameObject;
using platform::engine::Value;
using Level = RecommendationSystem::DifficultyLevel;

namespace {

// Null is accepted, so the callers can pass parts of the window that were not built. An object
// already in the wanted state is left alone.
void Show(GameObject* g, bool on) {
  if (g && g->ActiveSelf() != on) g->SetActive(on);
}

const std::vector<RecommendationSystem::AppType>& DefaultOrder() {
  using A = RecommendationSystem::AppType;
  static const std::vector<A> order{A::VELLORA, A::LANTERN, A::HARBOR, A::MOSAIC, A::CAROUSEL, A::ONDAVIAPP};
  return order;
}

// std::remove moves the kept characters forward and erase cuts off the rest. Plain spaces alone
// are dropped: "Star Path 2" becomes "StarPath2", while tabs and line breaks stay.
std::string Blankless(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// A sprite already registered under the name is returned as it is, and the size is then ignored.
// Otherwise an entry holding just the name and size is registered.
platform::ui::SpritePtr Picture(const std::string& name, platform::ui::Vector2 size) {
  if (platform::ui::SpritePtr known = platform::ui::Sprites::Find(name)) return known;
  platform::ui::Sprite s;
  s.name = name;
  s.size = size;
  return platform::ui::Sprites::Register(s);
}

}  // namespace

// An edition without an entry here reads as NONE in GetDifficultyLevel, and so does the family
// app, which is why its mini games are rated one by one instead.
const std::map<RecommendationSystem::AppType, Level>& RecommendationSystem::appDifficulty() {
  static const std::map<AppType, Level> table{{AppType::VELLORA, Level::HARD}, {AppType::LANTERN, Level::MEDIUM},
                                              {AppType::HARBOR, Level::EASY},  {AppType::MOSAIC, Level::EASY},
                                              {AppType::CAROUSEL, Level::HARD}, {AppType::ONDAVIAPP, Level::NONE}};
  return table;
}

void RecommendationSystem::Awake() {
  RegisterMessage("LogResult", [this](const Value& v) { LogResult(v); });
}

// Uses the window's own source when one is set, which allows a controlled sequence, and otherwise
// one shared by all windows. The result serves as an index into a pool of count entries, so
// callers check for an empty pool first.
int RecommendationSystem::Draw(int count) {
  static platform::ui::RandomSource shared;
  platform::ui::RandomSource& source = random ? *random : shared;
  return source.Range(0, count);
}

void RecommendationSystem::SetWindowSize(const float size[2]) {
  if (mainWindowRect) mainWindowRect->sizeDelta = {size[0], size[1]};
}

// ---- set-up and the question -------------------------------------------------------------

void RecommendationSystem::Setup() {
  // Has to run before the first ResetRecommendationWindow, which writes the captions through the
  // label list collected here and shows the area looked up here.
  for (auto* label : {recHeaderRich, recGameTitleRich}) {
    if (!label) continue;
    label->SetText("");
    label->color = gseam::CorporateColors::signalBlue();
  }
  targetApp = GamesShell().currentApp();
  AppOrder = DefaultOrder();
  feedbackButtonLabelRich.clear();
  // A button without a label still adds a null entry, so entry i keeps belonging to button i and
  // the captions do not shift. Clearing the list first lets Setup run again without doubling it.
  for (GameObject* button : feedbackButton)
    feedbackButtonLabelRich.push_back(button ? button->GetComponentInChildren<platform::ui::TextLabel>(true) : nullptr);
  GamesScreens().CheckAppStatus(AppOrder);
  recommendationArea = mainWindowRect ? mainWindowRect->gameObject()->Parent() : nullptr;
  Show(feedbackPanel, false);
  Show(resultPanel, false);
}

void RecommendationSystem::ResetRecommendationWindow(const std::vector<float>& brushingResults, int playerAge,
                                                     int miniGameID) {
  Show(recommendationArea, true);
  // The answer arrives later as a bare button number, so everything the rules need is kept in
  // members until FeedbackResponse runs.
  tempBrushingResults = brushingResults;
  tempMiniGameID = miniGameID;
  tempAge = playerAge;
  // The type of the value tells what was played: -1 gives the current edition as an AppType, 4
  // gives the int 4. GetDifficultyLevel and GameIdText branch on that type.
  thisGame = miniGameID < 0 ? Value::Record(GamesShell().currentApp()) : Value(miniGameID);
  SetWindowSize(kFeedbackSize);
  Show(feedbackPanel, true);
  Show(resultPanel, false);
  fallbackTried = false;
  auto& shell = GamesShell();
  if (recHeaderRich) recHeaderRich->SetText(shell.GetCommonLocalization("_Recommendation_Feedback_Header"));
  // The order is that of the answer numbers in FeedbackResponse: 0 too hard, 1 too easy, 2 fine.
  // Reordering one without the other would attach captions to the wrong answers.
  const char* keys[3] = {"_Recommendation_Feedback_Button_Hard", "_Recommendation_Feedback_Button_Easy",
                         "_Recommendation_Feedback_Button_OK"};
  for (std::size_t i = 0; i < feedbackButtonLabelRich.size() && i < 3; ++i)
    if (feedbackButtonLabelRich[i]) feedbackButtonLabelRich[i]->SetText(shell.GetCommonLocalization(keys[i]));
}

void RecommendationSystem::FeedbackResponse(int result) {
  auto& shell = GamesShell();
  switch (result) {
    case 2:
      FullExit();
      break;
    case 1:
      // NONE asks for the target to be worked out from the brushing results instead of from the
      // answer.
      ShowMiniGameRecommendation(tempBrushingResults, tempMiniGameID, Level::NONE);
      break;
    case 0:
      headerPrefix = shell.GetCommonLocalization("_Recommendation_Header_TooHard");
      if (shell.currentApp() != AppType::MOSAIC) {
        // Set before the window is updated, because UpdateRecommendationWindow compares targetApp
        // with the running app to choose its buttons. This branch picks the edition directly, with
        // no draw and no look at the results except for the log.
        targetApp = AppType::MOSAIC;
        const Value pick = Value::Record(AppType::MOSAIC);
        LogRecommendation(thisGame, PerformanceCheck(tempBrushingResults), pick);
        UpdateRecommendationWindow(
            headerPrefix, shell.GetCommonLocalization("_BundlePage_" + AppStartHook::AppTypeName(AppType::MOSAIC) + "_AppTitle"),
            appIcons.size() > static_cast<std::size_t>(AppType::MOSAIC) ? appIcons[static_cast<std::size_t>(AppType::MOSAIC)]
                                                                       : nullptr);
      } else {
        ShowMiniGameRecommendation(tempBrushingResults, tempMiniGameID, Level::EASY);
      }
      break;
    default:
      break;
  }
}

// ---- the rules -----------------------------------------------------------------------------

Level RecommendationSystem::PerformanceCheck(const std::vector<float>& results) {
  // Sorts each result into one of three classes and returns the level of the fullest one; without
  // results the middle level stands in.
  if (results.empty()) return Level::MEDIUM;
  const float m = Chronos::relativityMultiplier();
  int c1 = 0, c2 = 0, c3 = 0;
  for (float r : results) {
    // The lower bound belongs to the class: with a multiplier of 0.5 the limits are 10 and 5, so a
    // result of exactly 10 counts in c3 and 9.9 in c2.
    if (r >= 20.0f * m)
      ++c3;
    else if (r >= 10.0f * m)
      ++c2;
    else
      ++c1;
  }
  // The highest count wins; on equal counts the lower class.
  Level winner = Level::EASY;
  int best = c1;
  if (c2 > best) {
    winner = Level::MEDIUM;
    best = c2;
  }
  if (c3 > best) winner = Level::HARD;
  // As many low as high results average out to the middle: 5, 5, 25, 25 at multiplier 1 gives c1 =
  // c3 = 2 and so MEDIUM, although the comparison above had settled on EASY. For 5 and 12 the
  // counts are 1, 1, 0 and EASY stays.
  if ((winner == Level::EASY || winner == Level::HARD) && c1 == c3) return Level::MEDIUM;
  return winner;
}

Level RecommendationSystem::GetDifficultyLevel(const Value& game) {
  // An AppType is looked up in the table, an int in miniGameDifficulty. A negative or too large
  // id, or a value of another type, gives NONE, which the callers treat as no known difficulty.
  if (const auto* app = game.TryAs<AppType>()) {
    const auto& table = appDifficulty();
    auto it = table.find(*app);
    return it == table.end() ? Level::NONE : it->second;
  }
  if (const int* id = game.TryAs<int>())
    return *id >= 0 && *id < static_cast<int>(miniGameDifficulty.size()) ? miniGameDifficulty[static_cast<std::size_t>(*id)]
                                                                         : Level::NONE;
  return Level::NONE;
}

// Moves the wanted level t according to the level c just played and the player's age. It also sets
// headerPrefix as a side effect, so the last call before the window is updated decides the header.
// A t of NONE is returned unchanged.
Level RecommendationSystem::UpdateTargetDifficulty(Level c, Level t) {
  auto& shell = GamesShell();
  // Compares the incoming t, not the level returned below, and depends on the order in which the
  // levels are declared.
  headerPrefix = shell.GetCommonLocalization(t > c ? "_Recommendation_Header_TooEasy" : "_Recommendation_Header_SameLevel");
  const bool grown = tempAge >= 6;
  switch (c) {
    case Level::HARD:
      return t == Level::EASY ? Level::MEDIUM : (t == Level::MEDIUM || t == Level::HARD ? Level::HARD : t);
    case Level::MEDIUM:
      return t == Level::EASY && grown ? Level::MEDIUM : t;
    case Level::EASY:
      // After an easy game, a HARD target stays HARD from age 6 and becomes MEDIUM for a
      // five-year-old; an EASY target rises to MEDIUM from age 6 and otherwise stays.
      if (t == Level::HARD) return grown ? Level::HARD : Level::MEDIUM;
      if (t == Level::EASY || t == Level::MEDIUM) return grown ? Level::MEDIUM : Level::EASY;
      return t;
    default:
      return t;
  }
}

void RecommendationSystem::ShowMiniGameRecommendation(const std::vector<float>& results, int miniGameID,
                                                      Level target) {
  auto& shell = GamesShell();
  const AppType current = shell.currentApp();
  // Undoes a target left by an earlier attempt, so that a mini game found inside the family app
  // counts as staying in the running app.
  targetApp = current;
  if (target == Level::NONE) target = PerformanceCheck(results);
  // c: the played mini game in the family app, the edition elsewhere.
  const Level c = current == AppType::ONDAVIAPP ? GetDifficultyLevel(Value(miniGameID))
                                                : GetDifficultyLevel(Value::Record(current));
  target = UpdateTargetDifficulty(c, target);
  std::vector<int> pool;
  // Collects the mini games of exactly the target level, without the one just played. An id of -1
  // matches no index and excludes nothing, and a target of NONE leaves the pool empty, so unrated
  // games are not offered.
  for (int n = 0; n < static_cast<int>(miniGameDifficulty.size()); ++n)
    if (miniGameDifficulty[static_cast<std::size_t>(n)] == target && target != Level::NONE && n != miniGameID)
      pool.push_back(n);
  if (!pool.empty()) {
    const int n = pool[static_cast<std::size_t>(Draw(static_cast<int>(pool.size())))];
    // Mini games live in the family app, so from another edition the continue button has to launch
    // that app first.
    if (current != AppType::ONDAVIAPP) targetApp = AppType::ONDAVIAPP;
    LogRecommendation(thisGame, PerformanceCheck(tempBrushingResults), Value(n));
    // The localization keys count from 1 and the lists from 0: index 4 uses "_Minigame_Game5_Name"
    // and miniGameIcons[4]. A missing icon is passed as null.
    UpdateRecommendationWindow(headerPrefix, shell.GetCommonLocalization("_Minigame_Game" + std::to_string(n + 1) + "_Name"),
                               n < static_cast<int>(miniGameIcons.size()) ? miniGameIcons[static_cast<std::size_t>(n)]
                                                                          : nullptr);
    return;
  }
  // In the family app the mini game's level goes along, since the app's own entry is NONE.
  // Elsewhere NONE makes the callee look up the edition's level itself.
  ShowAppRecommendation(results, current, target, current == AppType::ONDAVIAPP ? c : Level::NONE);
}

void RecommendationSystem::ShowAppRecommendation(const std::vector<float>& results, AppType app, Level target,
                                                 Level c) {
  GamesScreens().CheckAppStatus(AppOrder);
  if (target == Level::NONE) target = PerformanceCheck(results);
  if (c == Level::NONE) c = GetDifficultyLevel(Value::Record(app));
  // A target handed over by ShowMiniGameRecommendation has already been through this table once
  // and moves on from there: for a HARD edition, EASY became MEDIUM there and becomes HARD here.
  target = UpdateTargetDifficulty(c, target);
  std::vector<AppType> pool;
  for (AppType a : AppOrder) {
    if (a == AppType::ONDAVIAPP || a == app) continue;
    if (GetDifficultyLevel(Value::Record(a)) == target) pool.push_back(a);
  }
  // An empty pool yields the running app itself, which the test below reads as nothing found.
  AppType pick = pool.empty() ? app : pool[static_cast<std::size_t>(Draw(static_cast<int>(pool.size())))];
  // The two EASY editions point at each other, whatever the draw gave and even if AppOrder does
  // not list the partner.
  if (GetDifficultyLevel(Value::Record(app)) == Level::EASY && target == Level::EASY)
    pick = app == AppType::MOSAIC ? AppType::HARBOR : AppType::MOSAIC;
  if (pick != app) {
    targetApp = pick;
    LogRecommendation(thisGame, PerformanceCheck(tempBrushingResults), Value::Record(pick));
    UpdateRecommendationWindow(
        headerPrefix, GamesShell().GetCommonLocalization("_BundlePage_" + AppStartHook::AppTypeName(pick) + "_AppTitle"),
        static_cast<std::size_t>(pick) < appIcons.size() ? appIcons[static_cast<std::size_t>(pick)] : nullptr);
    return;
  }
  // Nothing else to offer: one more try among the mini games, then the window closes.
  if (fallbackTried) {
    fallbackTried = false;
    FullExit();
    return;
  }
  // Set before the call because ShowMiniGameRecommendation comes back to this method when its pool
  // is empty. The flag then ends the exchange, which would otherwise recurse without limit.
  fallbackTried = true;
  ShowMiniGameRecommendation(results, tempMiniGameID, target);
  // A cleared flag means the nested call found nothing either. If it is still set, a mini game is
  // on display and the window stays open; ResetRecommendationWindow clears it for the next
  // question.
  if (!fallbackTried) FullExit();
}

// ---- the result --------------------------------------------------------------------------

void RecommendationSystem::UpdateRecommendationWindow(const std::string& text, const std::string& gameName,
                                                      const platform::ui::SpritePtr& gameIcon) {
  auto& shell = GamesShell();
  SetWindowSize(kStandardSize);
  Show(feedbackPanel, false);
  Show(resultPanel, true);
  if (recHeaderRich)
    recHeaderRich->SetText(text + " " + shell.GetCommonLocalization("_Recommendation_Header_TryGame_Prefix"));
  if (recGameTitleRich) recGameTitleRich->SetText(gameName);
  if (appLogoSpace) {
    platform::ui::RectTransform::Of(appLogoSpace)->sizeDelta = {400, 400};
    Show(appLogoSpace->gameObject(), false);
  }
  if (appIconSpace) appIconSpace->SetSprite(gameIcon);
  // When the pick is in the running app, continuing merely closes the area, just as cancelling
  // would, so the cancel button is hidden. Otherwise both are offered, and the continue button
  // shows the play icon.
  const bool elsewhere = targetApp != shell.currentApp();
  Show(recCancel, elsewhere);
  if (recContinue) {
    recContinue->SetSprite(elsewhere ? playIcon : continueIcon);
    recContinue->color = elsewhere ? gseam::CorporateColors::sorvelGreen() : platform::ui::Color::white();
  }
}

void RecommendationSystem::ContinueToRecommendedGame() {
  if (targetApp != GamesShell().currentApp()) GamesScreens().LaunchApp(targetApp);
  Exit();
}

// Hides the area below the root and leaves the root active, whereas FullExit switches off the root
// itself. ResetRecommendationWindow shows the area again.
void RecommendationSystem::Exit() { Show(recommendationArea, false); }

void RecommendationSystem::FullExit() { gameObject()->SetActive(false); }

void RecommendationSystem::CloseAgeGate() {
  // The parental age request of a store page belongs to the sibling-app operations and goes
  // with the window.
  FullExit();
}

// ---- the log -----------------------------------------------------------------------------

std::string RecommendationSystem::GameIdText(const Value& game) {
  // The id written to the log is the localized title without its spaces. A value that is neither
  // an edition nor a mini game gives an empty id.
  auto& shell = GamesShell();
  if (const auto* app = game.TryAs<AppType>())
    return Blankless(shell.GetCommonLocalization("_BundlePage_" + AppStartHook::AppTypeName(*app) + "_AppTitle", 0));
  if (const int* n = game.TryAs<int>())
    return Blankless(shell.GetCommonLocalization("_Minigame_Game" + std::to_string(*n + 1) + "_Name", 0));
  return {};
}

std::string RecommendationSystem::DifficultyName(Level level) {
  switch (level) {
    case Level::EASY:
      return "easy";
    case Level::MEDIUM:
      return "medium";
    case Level::HARD:
      return "hard";
    default:
      return "none";
  }
}

std::string RecommendationSystem::LogRecordJson(const Value& currentGame, Level performance,
                                                const Value& loggedGame) const {
  // ordered_json writes the keys in the order they are added here; the plain json type would sort
  // them by name.
  nlohmann::ordered_json record;
  record["recommended_game_id"] = GameIdText(loggedGame);
  record["profile_id"] = targetProfile;
  record["played_game_id"] = GameIdText(currentGame);
  record["played_game_difficulty"] = DifficultyName(GetDifficultyLevel(currentGame));
  record["played_game_performance"] = performance == Level::EASY     ? "good"
                                      : performance == Level::MEDIUM ? "medium"
                                      : performance == Level::HARD   ? "bad"
                                                                     : "";
  nlohmann::ordered_json body;
  body["recommendations"] = nlohmann::ordered_json::array({record});
  // Gives compact text on one line. dump() throws if a string is not valid UTF-8, so the titles
  // and the profile id have to be.
  return body.dump();
}

void RecommendationSystem::LogRecommendation(const Value& currentGame, Level performance, const Value& loggedGame) {
  ++logCalls;
  GamesAccountSeam& accounts = GamesAccounts();
  // Without an account the event is still sent, with an empty user id. The answer comes back to
  // this object under the name that Awake registers, so the two strings must stay the same.
  accounts.LogRecommendationEvent(accounts.HasAccount() ? accounts.user_id() : std::string(),
                                  Value(LogRecordJson(currentGame, performance, loggedGame)), gameObject(),
                                  "LogResult");
}

// ---- the window's objects and the shell's slot ---------------------------------------------

RecommendationSystem* BuildRecommendationWindow(GameObject& layer) {
  using UiColor = platform::ui::Color;
  GameObject* root = platform::ui::CreateUIObject("RecommendationSystem", &layer);
  platform::ui::RectTransform::Of(root)->Stretch();
  // Switched off before the window is filled, so nothing shows until the bridge's
  // ResetRecommendationWindow activates it.
  root->SetActive(false);
  auto* window = root->AddComponent<RecommendationSystem>();
  // The box must be a direct child of this area: Setup finds the area as the parent of
  // mainWindowRect, and Exit hides what it found.
  GameObject* area = platform::ui::CreatePanel("RecommendationArea", root, UiColor{0, 0, 0, 0.6f})->gameObject();
  platform::ui::Image* box = platform::ui::CreateImage("RecommendationWindow", area, {680, 520});
  window->mainWindowRect = platform::ui::RectTransform::Of(box);
  auto label = [](const char* name, GameObject* parent, platform::ui::Vector2 size, float font, platform::ui::Vector2 at) {
    platform::ui::TextLabel* t = platform::ui::CreateText(name, parent, "", size, font);
    t->alignment = platform::ui::TextAlignment::Center;
    t->color = gseam::CorporateColors::signalBlue();
    // Lets clicks pass through the text to whatever lies beneath it.
    t->raycastTarget = false;
    platform::ui::RectTransform::Of(t)->anchoredPosition = at;
    return t;
  };
  window->recHeaderRich = label("Header", box->gameObject(), {620, 140}, 34, {0, 0});
  platform::ui::RectTransform* header = platform::ui::RectTransform::Of(window->recHeaderRich);
  // Anchored to the top edge, so the header stays 90 units below it when the box changes between
  // the question's size and the result's.
  header->anchorMin = header->anchorMax = {0.5f, 1.0f};
  header->anchoredPosition = {0, -90};

  window->feedbackPanel = platform::ui::CreateUIObject("FeedbackPanel", box->gameObject());
  platform::ui::RectTransform::Of(window->feedbackPanel)->Stretch();
  for (int i = 0; i < 3; ++i) {
    platform::ui::Button* b = platform::ui::CreateButton("FeedbackButton" + std::to_string(i), window->feedbackPanel, "", {560, 90});
    // The centres lie at 40, -70 and -180, which leaves 20 units between buttons 90 high.
    platform::ui::RectTransform::Of(b)->anchoredPosition = {0, 40.0f - 110.0f * static_cast<float>(i)};
    // i is captured by value, so each button keeps its own answer number after the loop has moved
    // on.
    b->onClick.AddListener([window, i] { window->FeedbackResponse(i); });
    window->feedbackButton.push_back(b->gameObject());
  }
  window->resultPanel = platform::ui::CreateUIObject("ResultPanel", box->gameObject());
  platform::ui::RectTransform::Of(window->resultPanel)->Stretch();
  window->appLogoSpace = platform::ui::CreateImage("AppLogoSpace", window->resultPanel, {400, 400});
  window->appIconSpace = platform::ui::CreateImage("AppIconSpace", window->resultPanel, {360, 360});
  platform::ui::RectTransform::Of(window->appIconSpace)->anchoredPosition = {0, 90};
  window->recGameTitleRich = label("GameTitle", window->resultPanel, {620, 80}, 40, {0, -160});
  window->recTextRich = label("RecText", window->resultPanel, {620, 60}, 28, {0, -230});
  platform::ui::Button* go = platform::ui::CreateButton("Continue", window->resultPanel, "", {160, 160});
  platform::ui::RectTransform::Of(go)->anchoredPosition = {120, -360};
  go->onClick.AddListener([window] { window->ContinueToRecommendedGame(); });
  // This is the button's own image, so UpdateRecommendationWindow changes the button's look by
  // swapping the sprite and colour here.
  window->recContinue = go->GetComponent<platform::ui::Image>();
  platform::ui::Button* cancel = platform::ui::CreateButton("Cancel", window->resultPanel, "X", {160, 160});
  platform::ui::RectTransform::Of(cancel)->anchoredPosition = {-120, -360};
  cancel->onClick.AddListener([window] { window->Exit(); });
  window->recCancel = cancel->gameObject();

  // The icons are added in the order of the enum values, because they are looked up later with the
  // AppType as the index.
  for (int a = 0; a < 7; ++a)
    window->appIcons.push_back(
        Picture("AppIcon_" + AppStartHook::AppTypeName(static_cast<AppStartHook::AppType>(a)), {360, 360}));
  for (int n = 0; n < 9; ++n) window->miniGameIcons.push_back(Picture("MiniGame" + std::to_string(n + 1), {360, 360}));
  window->playIcon = Picture("PlayIcon", {160, 160});
  window->continueIcon = Picture("ContinueIcon", {160, 160});
  return window;
}

namespace {

// Passes the shell's calls on to the window through a reference that is checked at each use;
// before Create has run, the calls do nothing or return an empty or false result.
class RecommendationBridge : public IRecommendationSystemSeam {
 public:
  GameObject* Create(GameObject& layer) override {
    // A second call returns the existing window, and its layer argument is then not used.
    if (RecommendationSystem* w = window_.Get()) return w->gameObject();
    window_ = platform::engine::ObjectRef<RecommendationSystem>(BuildRecommendationWindow(layer));
    return window_->gameObject();
  }
  void Setup() override {
    if (RecommendationSystem* w = window_.Get()) w->Setup();
  }
  void SetTargetProfile(const std::string& profile) override {
    if (RecommendationSystem* w = window_.Get()) w->targetProfile = profile;
  }
  std::string targetProfile() override { return window_ ? window_->targetProfile : std::string(); }
  void ResetRecommendationWindow(const std::vector<float>& brushingResults, int playerAge, int miniGameID) override {
    RecommendationSystem* w = window_.Get();
    if (!w) return;
    // The root is inactive after building and after a FullExit, so it has to be switched on before
    // the question can be seen.
    w->gameObject()->SetActive(true);
    w->ResetRecommendationWindow(brushingResults, playerAge, miniGameID);
  }
  // Looks at the root, which FullExit switches off; Exit hides just the area below it and does not
  // change this result.
  bool IsOpen() override { return window_ && window_->gameObject()->ActiveInHierarchy(); }

 private:
  platform::engine::ObjectRef<RecommendationSystem> window_;
};

}  // namespace

// Each call makes a new bridge with no window yet, so the caller has to keep the one it gets;
// Create on another bridge would build a second window.
std::shared_ptr<IRecommendationSystemSeam> RecommendationSeam() { return std::make_shared<RecommendationBridge>(); }

}  // namespace app
