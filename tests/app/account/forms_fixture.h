#pragma once
// The account room's small forms (the e-mail prompt, the age gate, the legacy sign-up) on
// the UI layer: a 1080 x 1920 screen with one canvas, the profile store with alive profiles,
// the language holder, and taps on buttons by their place on the screen.

#include <string>
#include <vector>

#include "account_fixture.h"
#include "app/games/game_data.h"
#include "app/shell/game_language.h"
#include "device/core/ov_core.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/engine.h"
#include "platform/engine/resources.h"
#include "platform/ui/canvas.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_factory.h"

namespace accounttest {

// OVInput with its two lists of registered text fields readable.
class InputProbe : public Ondavi::OVInput {
 public:
  using Ondavi::OVInput::ifList;
  using Ondavi::OVInput::ifListTMP;
};

class FormsEnv : public AccountEnv {
 protected:
  void SetUp() override {
    AccountEnv::SetUp();
    platform::engine::Screen::SetSize(1080, 1920);
    canvas = platform::ui::CreateCanvas("Canvas", {1080, 1920});
    GameObject* system = GameObject::Create("GameSystem");
    language = system->AddComponent<app::GAMELANGUAGE>();
    store = system->AddComponent<app::GAMEDATA>();
    store->LOAD();
  }
  void TearDown() override {
    platform::ui::InputInjector::Clear();
    platform::engine::Screen::ResetToDefaults();
    Application::ClearOpenedUrls();
    platform::engine::Resources::SetRoot({});
    AccountEnv::TearDown();
  }

  // Alive profiles with these game counts (the other slots empty).
  void SetGames(const std::vector<int>& games) {
    for (std::size_t i = 0; i < store->PROFILE.size(); ++i) {
      app::BrusherProfile& p = store->PROFILE[i];
      p.Alive = i < games.size();
      p.Games = i < games.size() ? games[i] : 0;
    }
  }

  // An OVInput for field registration only: it wakes (and becomes OVCore::Input) but never
  // starts, so it touches no Bluetooth.
  InputProbe* MakeInput() {
    auto* input = GameObject::Create("OVCoreContainer")->AddComponent<InputProbe>();
    input->SetEnabled(false);
    return input;
  }
  static std::size_t Registered(const std::optional<std::vector<Ondavi::OVInputFieldRef>>& list) {
    return list ? list->size() : 0;
  }

  // A tap in the middle of the object, then frames until the touch is over.
  void TapOn(const platform::engine::Component* target) {
    platform::ui::InputInjector::Tap(
        platform::ui::RectTransform::Of(target->gameObject())->WorldRect().center());
    for (int i = 0; i < 20 && !platform::ui::InputInjector::Idle(); ++i) Frame(1.0 / 60);
  }
  template <class T>
  static T* Find(GameObject* root, const std::string& path) {
    GameObject* g = root ? root->FindChild(path) : nullptr;
    return g ? g->GetComponent<T>() : nullptr;
  }

  platform::ui::Canvas* canvas = nullptr;
  app::GAMELANGUAGE* language = nullptr;
  app::GAMEDATA* store = nullptr;
};

}  // namespace accounttest
