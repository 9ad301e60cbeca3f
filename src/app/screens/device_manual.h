#pragma once
// The two brush manuals.
//
// ManualController is the paged manual: it asks which kind of brush the user has (the clip-on
// sensor or the sonic brush) and then shows that brush's step pages (picture, header, text
// and "Step n of N"), paged with the arrows or a horizontal flick. A scene control opens it
// with ShowManual; paging past the last page closes it.
//
// MD_Logic is the animated manual that the log-in gate shows once after a new registration
// (the template "UI_Resources/OndaviManual"): a mascot animation the user moves on by taps.
// Its end takes the log-in on. MDResolutionHelper scales its artwork to the screen.
//
// Both set the preference "ViewedOndaviManual" to 1 when they are finished. Main thread only.

#include <string>
#include <vector>

#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/math.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace platform::ui {
class Animator;
}

namespace app {

inline const std::string ViewedOndaviManualKey = "ViewedOndaviManual";
inline const std::string OndaviManualTutorial = "Ondavi Manual";

class ManualController : public platform::engine::Behaviour {
 public:
  enum class tMode { GEN = 0, PULSAR = 1 };
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using GameObject = platform::engine::GameObject;

  // ---- fields set in the scene ----
  Ref<platform::ui::Button> m_leftArrow, m_rightArrow;
  Ref<platform::ui::Image> stepImage;
  std::vector<platform::ui::SpritePtr> stepImageSource;  // GEN pages (6)
  std::vector<platform::ui::SpritePtr> etbImageSource;   // PULSAR pages (5)
  Ref<GameObject> textboxObj, controlArea;
  Ref<platform::ui::TextLabel> stepHeaderRich, slideTextRich, stepProgressRich;
  Ref<GameObject> modeSelect;
  Ref<platform::ui::TextLabel> selectHeaderRich, selectCaptionRich, optionLabel_GenRich,
      optionLabel_PulsarRich;
  Ref<platform::ui::Button> optionButton_Gen, optionButton_Pulsar;

  // ---- state ----
  std::vector<platform::ui::SpritePtr> manualImageSequence;
  std::vector<std::string> manualText;
  bool m_isSwipeReady = true;
  float m_swipeThreshold = 200;
  platform::ui::Vector2 normalTextWindow{800, 450};
  platform::ui::Vector2 largeTextWindow{800, 650};
  Ref<platform::ui::RectTransform> manualRect, textboxRect, imageRect, controlAreaRect;
  float maxContentHeight = 0;
  bool manualReady = false;

  // Opens the manual at the brush-type choice.
  void ShowManual();
  // The option buttons: 0 GEN, 1 PULSAR.
  void SelectMode(int modeID);
  // The arrows: +1 to the right, -1 to the left.
  void MoveStep(bool moveRight);
  // Past the last page closes the manual; below the first page nothing happens.
  void SwitchStepPage(int amount);
  void CloseManual();

  int CurrentPage() const { return m_currentPage; }
  // Shows page `page`.
  void SetCurrentPage(int page);
  tMode currentMode() const { return m_currentMode; }
  // Also picks the picture sequence of the mode.
  void SetcurrentMode(tMode mode);
  // Rebuilds manualText for the current mode.
  void UpdateManualStepText();

  // "_OndaviManual_GEN" or "_OndaviManual_PULSAR".
  static std::string KeyPrefix(tMode mode);
  static std::string ModeName(tMode mode);

 protected:
  void Update() override;

 private:
  void InitialiseManual();
  void ShowModeSelect();
  std::string T(const std::string& key) const;

  int m_currentPage = 0;
  tMode m_currentMode = tMode::GEN;
};

class MD_Logic : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;

  // ---- fields set in the scene ----
  Ref<platform::ui::Image> BrushImageFront, BrushImageBack;
  platform::ui::SpritePtr genBrushFront, genBrushBack, sonicBrushFront, sonicBrushBack;
  Ref<platform::ui::TextLabel> chooseBrushText, framedHeader, endButtonText;

  // ---- state ----
  Ref<platform::ui::Animator> anim;
  std::string nameAnimOrderCounter = "OrderCounter";
  bool blockInputTemporarily = false;
  // Seconds a tap blocks the next one.
  static constexpr float kInputBlockSeconds = 1.0f;

  // A tap: the next step of the animation, unless a tap came less than a second ago.
  void PlayNextAnimation();
  void ChooseBrushType(bool isSonic);
  // 0 the charging title, 1 the clip-on brush's attach header, 2 the sonic brush's mode header.
  void ChangeFramedHeader(int idOrdered);
  void ReplayAnimation();
  // The last animation event: the log-in goes on and the manual hides.
  void AnimationEnded();
  void AllowUserInput();

 protected:
  void Awake() override;
  void Start() override;

 private:
  platform::engine::Coroutine AllowInputLater();
  bool ended_ = false;
};

class MDResolutionHelper : public platform::engine::Behaviour {
 public:
  float devWidth = 800;
  float devHeight = 1280;
  float maxPixelsToApplyScale = 880;
  float scaleBy = 0.22f;
  bool allowZoomIn = true;
  bool allowZoomOut = true;
  bool shrinkOnLandscape = false;
  // Transforms whose size on screen must not change.
  std::vector<platform::engine::ObjectRef<platform::ui::Transform>> ignoreZoomChildren;

  // The factor f for a screen; `landscapeReference` tells whether the enclosing canvas's
  // reference resolution is wider than high.
  float ScaleFactor(int screenWidth, int screenHeight, bool landscapeReference) const;
  void SelfDisable();

 protected:
  void Start() override;
};

// The animated manual's template ("UI_Resources/OndaviManual", its animation controller and
// placeholder art) and the paged manual's pictures. Real templates of those names win.
void RegisterManualTemplates();
// The paged manual under `parent` (a canvas object), closed until ShowManual.
ManualController* CreateManualController(platform::engine::GameObject* parent);

}  // namespace app
