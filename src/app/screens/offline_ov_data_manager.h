#pragma once
// The offline-data page of the family app: up to four brushes linked to the account, each in a
// row (OfflineOVLinkButton) whose fold-out list of profiles chooses which child the brush's
// offline sessions belong to, and whose name field renames the brush. Both talk to the family
// backend through the games' account seam; answers come back by name ("ReassignOndaviResult",
// "OVNameUpdateResult") while the page exists and is active. Template "OfflineDataPage".
// Main thread only.

#include <array>
#include <string>
#include <vector>

#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/engine/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/templates.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace app {

class OfflineOVDataManager;

class OfflineOVLinkButton : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using Button = platform::ui::Button;
  using Image = platform::ui::Image;
  using TextLabel = platform::ui::TextLabel;
  using RectTransform = platform::ui::RectTransform;
  using Vector2 = platform::ui::Vector2;
  using Color = platform::ui::Color;

  static constexpr float AnimationSeconds = 0.25f;

  // ---- template fields ----
  Ref<TextLabel> ovNameLabel;
  Ref<platform::ui::InputField> ovNameInput;
  Ref<Button> mainButton;
  std::vector<Ref<Button>> profileSelectButton;
  Ref<Image> profileBG, brushIcon, border;

  // ---- found by Setup ----
  Ref<RectTransform> thisRect, parentRect;
  Vector2 defaultSize{0, 0};
  std::vector<Ref<TextLabel>> profileNameLabel;
  float rowHeight = 0;

  // ---- data ----
  std::string ovID, ondaviName, updatedName;
  std::vector<std::string> validProfiles;
  Ref<OfflineOVDataManager> offlineMenuController;
  bool setupComplete = false;
  bool forceReset = false;

  void Setup();
  void ResetSize();
  void SetData(const std::string& id, const std::string& ovName, const std::vector<std::string>& profiles,
               Color ovColor, OfflineOVDataManager* parentMenu);
  void ShowProfiles(bool show);
  void SelectProfile(int index);
  void ValidateName(const std::string& changedText);
  void FinishEditName(const std::string& changedText);
  // The list is open (or opening).
  bool IsOpen() const { return open_; }

 private:
  platform::engine::Coroutine AnimateList(bool show, float targetHeight);
  void FollowContainer(bool opening);
  bool open_ = false;
};

class OfflineOVDataManager : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using TextLabel = platform::ui::TextLabel;
  using RectTransform = platform::ui::RectTransform;
  using Value = platform::engine::Value;

  static constexpr int RowCount = 4;

  // ---- template fields ----
  std::array<Ref<RectTransform>, 2> containerRow;
  platform::ui::Template brushRowTemplate;
  Ref<TextLabel> subHeader;

  // ---- found ----
  Ref<TextLabel> instructionText;
  std::array<Ref<OfflineOVLinkButton>, RowCount> offlineButton;
  std::vector<std::string> profiles;
  platform::ui::Vector2 minRowSize{0, 0};
  bool initalised = false;

  void Initialise();
  void Setup(const std::vector<std::string>& namesIn);
  void OfflineOVButtonPressed(int id);
  void ReassignOndavi(const std::string& ovID, const std::string& targetProfileName);
  void ReassignOndaviResult(const Value& result);
  void UpdateName(const std::string& ovID, const std::string& newName);
  void OVNameUpdateResult(const Value& result);
  void ShowInstruction(const std::string& key);

 protected:
  void Awake() override;
  void Start() override;
};

}  // namespace app
