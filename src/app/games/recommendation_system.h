#pragma once
// The after-game recommendation window of the global UI layer. After a child's first game it
// asks how the game felt (too hard, too easy, just right) and, from the answer, the brushing
// results and the child's age, recommends one of the family app's nine mini games or one of
// the maker's game editions, with its picture and a button that continues to it. Every
// recommendation shown is logged once to the family backend.
//
// The sibling-app operations it relies on (the app order, the installed apps, launching an
// app or opening its store page behind the parental age request) go through the games'
// screens seam (GamesScreens()). BuildRecommendationWindow makes the window below the layer;
// RecommendationSeam() puts it behind the shell's slot. Main thread only.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/games/games_shell_seam.h"
#include "app/shell/seam_games.h"
#include "platform/engine/object.h"
#include "platform/engine/value.h"
#include "platform/ui/device_facts.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"

namespace app {

class RecommendationSystem : public platform::engine::Behaviour {
 public:
  using AppType = gseam::AppType;
  enum class DifficultyLevel { NONE = 0, EASY = 1, MEDIUM = 2, HARD = 3 };

  static const std::map<AppType, DifficultyLevel>& appDifficulty();
  static constexpr std::array<DifficultyLevel, 9> miniGameDifficulty{
      DifficultyLevel::HARD,   DifficultyLevel::MEDIUM, DifficultyLevel::MEDIUM,
      DifficultyLevel::EASY,   DifficultyLevel::MEDIUM, DifficultyLevel::NONE,
      DifficultyLevel::HARD,   DifficultyLevel::EASY,   DifficultyLevel::MEDIUM};
  static constexpr float kFeedbackSize[2] = {680, 520};
  static constexpr float kStandardSize[2] = {680, 950};

  // ---- state ----
  std::string targetProfile;
  std::vector<float> tempBrushingResults = std::vector<float>(4, 0.0f);
  int tempMiniGameID = -1;
  int tempAge = 3;
  platform::engine::Value thisGame;  // an AppType record or an int
  AppType targetApp = AppType::VELLORA;
  std::string headerPrefix;
  platform::engine::GameObject* recommendationArea = nullptr;
  std::vector<AppType> AppOrder;
  bool fallbackTried = false;
  // Picks among the pools; null: the process-wide random source.
  std::shared_ptr<platform::ui::RandomSource> random;
  // The log records sent, as JSON texts (one per recommendation).
  int logCalls = 0;

  // ---- scene objects and assets ----
  platform::ui::RectTransform* mainWindowRect = nullptr;
  platform::engine::GameObject* feedbackPanel = nullptr;
  platform::engine::GameObject* resultPanel = nullptr;
  std::vector<platform::engine::GameObject*> feedbackButton;  // too hard, too easy, just right
  std::vector<platform::ui::TextLabel*> feedbackButtonLabelRich;
  platform::ui::TextLabel* recHeaderRich = nullptr;
  platform::ui::TextLabel* recGameTitleRich = nullptr;
  platform::ui::TextLabel* recTextRich = nullptr;
  platform::ui::Image* recContinue = nullptr;
  platform::engine::GameObject* recCancel = nullptr;
  platform::ui::Image* appLogoSpace = nullptr;
  platform::ui::Image* appIconSpace = nullptr;
  std::vector<platform::ui::SpritePtr> appIcons;      // by AppType value
  std::vector<platform::ui::SpritePtr> miniGameIcons;  // by mini-game index
  platform::ui::SpritePtr playIcon, continueIcon;

  // ---- operations ----
  void Setup();
  void ResetRecommendationWindow(const std::vector<float>& brushingResults, int playerAge, int miniGameID);
  void FeedbackResponse(int result);
  void ContinueToRecommendedGame();
  void Exit();
  void FullExit();
  void CloseAgeGate();
  void ShowMiniGameRecommendation(const std::vector<float>& brushingResults, int miniGameID,
                                  DifficultyLevel targetDifficulty);
  void ShowAppRecommendation(const std::vector<float>& brushingResults, AppType currentApp,
                             DifficultyLevel targetDifficulty, DifficultyLevel currentDifficulty);
  static DifficultyLevel PerformanceCheck(const std::vector<float>& brushingResults);
  static DifficultyLevel GetDifficultyLevel(const platform::engine::Value& game);
  DifficultyLevel UpdateTargetDifficulty(DifficultyLevel currentGameDifficulty, DifficultyLevel currentTarget);
  void LogRecommendation(const platform::engine::Value& currentGame, DifficultyLevel performanceResult,
                         const platform::engine::Value& loggedGame);
  void LogRecommendation(const std::string&) {}
  void LogResult(const platform::engine::Value&) {}
  void UpdateRecommendationWindow(const std::string& recommendationText, const std::string& gameName,
                                  const platform::ui::SpritePtr& gameIcon);

  // The log record's JSON ({"recommendations": [{...}]}, keys in their order).
  std::string LogRecordJson(const platform::engine::Value& currentGame, DifficultyLevel performanceResult,
                            const platform::engine::Value& loggedGame) const;
  // The English, blank-free title of a game (an AppType record or a mini-game index).
  static std::string GameIdText(const platform::engine::Value& game);
  static std::string DifficultyName(DifficultyLevel level);

 protected:
  void Awake() override;

 private:
  int Draw(int count);
  void SetWindowSize(const float size[2]);
};

// The window's objects below the global UI layer (inactive), with placeholder art.
RecommendationSystem* BuildRecommendationWindow(platform::engine::GameObject& layer);
// The shell's slot for the window, filled with this class.
std::shared_ptr<IRecommendationSystemSeam> RecommendationSeam();

}  // namespace app
