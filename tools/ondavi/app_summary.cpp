/*
 * Turns the AppSummary of a run into one JSON object or into labelled text rows. Both methods only
 * read the fields, so they can be called in either order once the run has filled them. The helpers
 * come in pairs, Figures and OrNull for JSON, Listed and OrDash for text, so a missing figure
 * becomes null in one form and a dash in the other.
 */
#include "tools/ondavi/app_summary.h"

#include "tools/ondavi/road_common.h"

namespace ondavi_tool {

namespace {

using Json = nlohmann::ordered_json;

// The ordered object keeps the order of the list, so the sides stay as they were measured. A
// repeated name would overwrite the earlier figure, and an empty list gives an empty object, not
// null.
Json Figures(const std::vector<std::pair<std::string, double>>& figures) {
  Json o = Json::object();
  for (const auto& [name, seconds] : figures) o[name] = Round(seconds, 1);
  return o;
}

// A default-constructed Json is null, so the key stays in the object even when the run never saw
// the value.
template <class T>
Json OrNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json();
}

std::string Listed(const std::vector<std::pair<std::string, double>>& figures) {
  std::string out;
  for (const auto& [name, seconds] : figures) out += (out.empty() ? "" : ", ") + name + " " + Fixed(seconds, 1);
  return out.empty() ? "-" : out;
}

// std::to_string limits T to arithmetic types.
template <class T>
std::string OrDash(const std::optional<T>& v) {
  return v ? std::to_string(*v) : "-";
}

}  // namespace

nlohmann::ordered_json AppSummary::ToJson() const {
  Json j;
  j["ok"] = ok;
  // The key exists only after a failed run, so a reader must test "ok" first.
  if (!ok) j["failure"] = failure;
  j["edition"] = edition;
  j["product"] = product;
  j["mode"] = mode;
  j["dataFolder"] = dataFolder;
  j["returningUser"] = returningUser;
  Json list = Json::array();
  for (const auto& s : screens) {
    Json o;
    o["number"] = s.number;
    o["name"] = s.name;
    o["at"] = Round(s.at, 2);
    // An empty path becomes null, which keeps "no picture" apart from a file name.
    o["picture"] = s.picture.empty() ? Json() : Json(s.picture);
    list.push_back(o);
  }
  j["screens"] = list;
  if (profile) {
    Json p;
    p["name"] = profile->name;
    p["age"] = profile->age;
    p["games"] = profile->games;
    p["level"] = profile->level;
    p["bestScore"] = profile->bestScore;
    p["rewards"] = profile->rewards;
    j["profile"] = p;
  } else {
    j["profile"] = nullptr;
  }
  // Counts the sessions of this run, while the profile's "games" is the profile's own count.
  j["games"] = games;
  if (game) {
    Json g;
    g["seconds"] = Round(game->seconds, 1);
    g["secondsPerSide"] = Figures(game->secondsPerSide);
    g["speedSeconds"] = Figures(game->speedSeconds);
    g["pressureSeconds"] = Figures(game->pressureSeconds);
    // These four stay null when the run did not see the score page, except that the run fills the
    // level from the active profile if there is one.
    g["score"] = OrNull(game->score);
    g["stars"] = OrNull(game->stars);
    g["level"] = OrNull(game->level);
    g["rewardsEarned"] = OrNull(game->rewardsEarned);
    j["game"] = g;
  } else {
    j["game"] = nullptr;
  }
  // Starts as an object so that a run without uploads writes an empty object instead of null.
  Json up = Json::object();
  for (const auto& [backend, kinds] : uploads) {
    Json k = Json::object();
    for (const auto& [kind, count] : kinds) k[kind] = count;
    up[backend] = k;
  }
  j["uploads"] = up;
  j["notificationsScheduled"] = notificationsScheduled;
  j["brushFirmware"] = brushFirmware;
  // The nested braces become an object, since each inner pair starts with a string. A table
  // without missing keys gives an empty array.
  j["missingTexts"] = {{"shared", missingSharedTexts}, {"edition", missingEditionTexts}};
  // Unlike "profile" and "game", the key is left out altogether when no tour was played.
  if (!tour.empty()) {
    Json steps = Json::array();
    for (const auto& step : tour) {
      Json o;
      o["step"] = step.step;
      o["done"] = step.done;
      if (!step.done) o["note"] = step.note;
      steps.push_back(o);
    }
    j["tour"] = steps;
  }
  j["appSeconds"] = Round(appSeconds, 2);
  j["wallSeconds"] = Round(wallSeconds, 2);
  return j;
}

std::string AppSummary::ToText() const {
  std::string t;
  // An empty name leaves the label column blank, which is how the second and later lines of a
  // block line up under the first.
  auto row = [&](const std::string& name, const std::string& value) { t += "  " + Pad(name, 14) + value + "\n"; };
  // A failed run still gets its times and all the rows below, since they may show how far it came.
  t += ok ? "App run finished" : "App run FAILED: " + failure;
  t += " in " + Fixed(wallSeconds, 2) + " s (" + Fixed(appSeconds, 1) + " s of app time)\n";
  row("Edition", edition + " (\"" + product + "\"), " + (returningUser ? "a returning user" : "a new user") + ", " +
                     mode);
  std::string seen;
  for (const auto& s : screens) seen += (seen.empty() ? "" : ", ") + s.name + " " + Fixed(s.at, 2) + " s";
  row("Screens", seen.empty() ? "-" : seen);
  if (profile)
    row("Profile", profile->name + ", age " + std::to_string(profile->age) + ": " + std::to_string(profile->games) +
                       " games, level " + std::to_string(profile->level) + ", best score " +
                       std::to_string(profile->bestScore) + ", " + std::to_string(profile->rewards) + " rewards");
  else
    row("Profile", "-");
  if (game) {
    row("Game", Fixed(game->seconds, 1) + " s (" + std::to_string(games) + " played); seconds per side: " +
                    Listed(game->secondsPerSide));
    row("", "speed: " + Listed(game->speedSeconds) + "; pressure: " + Listed(game->pressureSeconds));
    row("", "score " + OrDash(game->score) + ", stars " + OrDash(game->stars) + ", level " + OrDash(game->level) +
                ", rewards earned " + OrDash(game->rewardsEarned));
  } else {
    row("Game", "none played");
  }
  for (const auto& [backend, kinds] : uploads) {
    std::string k;
    for (const auto& [kind, count] : kinds) k += (k.empty() ? "" : ", ") + kind + " " + std::to_string(count);
    // The label goes only to the backend named like the first one, so the names in the list must
    // differ for it to appear once.
    row(backend == uploads.front().first ? "Uploads" : "", backend + ": " + (k.empty() ? "-" : k));
  }
  row("Brush", "firmware " + (brushFirmware.empty() ? std::string("-") : brushFirmware) + "; " +
                   std::to_string(notificationsScheduled) + " reminder notifications scheduled");
  auto keys = [](const std::vector<std::string>& list) {
    std::string out;
    for (const auto& key : list) out += (out.empty() ? "" : ", ") + key;
    return out.empty() ? std::string("-") : out;
  };
  // One missing key in either table brings the row, and the other table then shows a dash.
  if (!missingSharedTexts.empty() || !missingEditionTexts.empty())
    row("Missing texts", "shared table: " + keys(missingSharedTexts) + "; edition table: " + keys(missingEditionTexts));
  if (!tour.empty()) {
    int done = 0;
    std::string skipped;
    // With twelve steps of which ten were done, the row reads "10 of 12 steps; not done: " and
    // then the two others with their notes.
    for (const auto& step : tour) {
      if (step.done) ++done;
      else skipped += (skipped.empty() ? "" : ", ") + step.step + " (" + step.note + ")";
    }
    row("Tour", std::to_string(done) + " of " + std::to_string(tour.size()) + " steps" +
                    (skipped.empty() ? "" : "; not done: " + skipped));
  }
  row("Data folder", dataFolder);
  return t;
}

}  // namespace ondavi_tool
