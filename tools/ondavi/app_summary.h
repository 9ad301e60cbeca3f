#pragma once
// What `ondavi app` reports at the end of a run: the screens it passed, the active brusher
// profile, the figures of the last game, the files each local backend received, and the time
// taken in app seconds (virtual time) and wall seconds. Printed as text, or as one JSON
// object with --json. The run fills what it has seen; what it has not seen stays empty
// (null in the JSON object).

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ondavi_tool {

struct AppSummary {
  bool ok = true;
  std::string failure;  // why the run failed (empty when ok)
  std::string edition;
  std::string product;
  std::string mode;        // "tour" (the scripted tour), "script" (headless, --script or --seconds) or "window"
  std::string dataFolder;  // the edition's own folder
  bool returningUser = false;

  struct Screen {
    int number = 0;       // in the order the run met them
    std::string name;     // the scene's (or, on the tour, the screen's) name
    double at = 0;        // app seconds
    std::string picture;  // the PNG written of it, or ""
  };
  std::vector<Screen> screens;

  struct Profile {
    std::string name;
    int age = 0;
    int games = 0;
    int level = 1;
    int bestScore = 0;
    int rewards = 0;  // rewards earned so far
  };
  std::optional<Profile> profile;

  // The last brushing session of a game, as the brush input measured it; the score page's
  // figures where the run saw them.
  struct Game {
    double seconds = 0;
    std::vector<std::pair<std::string, double>> secondsPerSide;   // Up, Down, Left, Right, None
    std::vector<std::pair<std::string, double>> speedSeconds;     // per speed class
    std::vector<std::pair<std::string, double>> pressureSeconds;  // per pressure class, all sides
    std::optional<int> score;
    std::optional<int> stars;
    std::optional<int> level;
    std::optional<int> rewardsEarned;
  };
  std::optional<Game> game;
  int games = 0;  // brushing sessions played during the run

  // Per backend ("device data", "family", "grown-up"): what it received, by kind.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> uploads;

  // Reminder notifications waiting at the end of the run; the brush's firmware at the end.
  int notificationsScheduled = 0;
  std::string brushFirmware;

  // Text keys the screens asked for that the shared and the edition's text tables have no
  // row for (they showed the key itself), in the order first asked for.
  std::vector<std::string> missingSharedTexts;
  std::vector<std::string> missingEditionTexts;

  // The tour's steps in order: done, or skipped with the reason.
  struct TourStep {
    std::string step;
    bool done = false;
    std::string note;
  };
  std::vector<TourStep> tour;

  double appSeconds = 0;
  double wallSeconds = 0;

  nlohmann::ordered_json ToJson() const;
  std::string ToText() const;
};

}  // namespace ondavi_tool
