#include "app/games/games_screens_seam.h"

#include "app/games/games_shell_seam.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {
// A function-local static is built on first use, so static initialisers elsewhere can call in
// early.
std::shared_ptr<GamesScreensSeam>& Installed() {
  static std::shared_ptr<GamesScreensSeam> screens;
  return screens;
}
}  // namespace

GamesScreensSeam& GamesScreens() {
  if (!Installed()) Installed() = std::make_shared<GamesScreensStandIn>();
  return *Installed();
}

platform::engine::GameObject* GamesScreensSeam::CreateFeedbackPopup(platform::engine::GameObject* parent) {
  platform::ui::Image* panel =
      platform::ui::CreatePanel("FeedbackPopup", parent, platform::ui::Color{0.0f, 0.0f, 0.0f, 0.6f});
  platform::ui::TextLabel* text =
      platform::ui::CreateText("FeedbackText", panel->gameObject(), "_Feedback_Header", {800, 200}, 40);
  text->alignment = platform::ui::TextAlignment::Center;
  platform::ui::Button* close = platform::ui::CreateButton("CloseButton", panel->gameObject(), "OK", {240, 100});
  platform::ui::RectTransform::Of(close)->anchoredPosition = {0, -250};
  platform::engine::ObjectRef<platform::engine::GameObject> popup(panel->gameObject());
  // The reference is tested at click time because the popup may already be gone.
  close->onClick.AddListener([popup] {
    if (popup) platform::engine::Destroy(popup.Get());
  });
  return panel->gameObject();
}

bool GamesScreensSeam::AppInstalled(AppStartHook::AppType app) {
  // LaunchApp turns this result into a "launch" or "store" entry.
  return app == GamesShell().currentApp() || installedApps.count(app) > 0;
}

// References obtained earlier from GamesScreens() dangle once the old service's last owner lets
// go.
void SetGamesScreens(std::shared_ptr<GamesScreensSeam> screens) { Installed() = std::move(screens); }

}  // namespace app
