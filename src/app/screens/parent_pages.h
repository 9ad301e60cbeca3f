#pragma once
// The four older parent pages, kept beside the parent area of ParentMenuControl. Nothing in
// the app creates them; each is reached only from the controls of an object carrying its
// script (BuildParentAreaPage and the other builders below make small pages of our own):
//   ParentArea   a parent menu with flight mode, language, profile deletion and log-out,
//                behind a birth-year gate that shakes on a wrong year;
//   ParentControl a birth-year gate in front of the terms and privacy pages;
//   ParentMenu   log-out straight to the registration page;
//   ParentsArea  a parents' menu with six profile rows and confirmation popups, whose gate
//                closes the page at once on a wrong year.
// All gates use the parent area's birth-year rule (ParentMenuControl::YearPasses) and cover
// their page while shown. Texts come from the shared table. Main thread only.

#include <array>
#include <string>

#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/engine/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/templates.h"
#include "platform/ui/text.h"

namespace app {

class GenericPopupController;
class LoginManagerScript;

class ParentArea : public platform::engine::Behaviour {
 public:
  using GameObject = platform::engine::GameObject;
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using TextLabel = platform::ui::TextLabel;
  static constexpr int Rows = 6;
  static inline const std::string FlightModeColour = "003E7EFF";

  // ---- scene fields ----
  Ref<GameObject> parentAreaObj;
  platform::ui::Template loginObj;
  Ref<GameObject> targetCanvas;
  Ref<GameObject> popupObj, popupObj2;
  Ref<TextLabel> popupText, popupText2;
  Ref<GameObject> languageObj, deleteObj, deleteConfirm;
  Ref<TextLabel> delete_Confirm_Text;
  Ref<platform::ui::Button> airPlaneMode_Button;
  std::array<Ref<GameObject>, Rows> profileObj;
  std::array<Ref<TextLabel>, Rows> profileName;
  std::array<Ref<platform::ui::Toggle>, Rows> delete_Toggle;
  Ref<TextLabel> main_Header, main_language, main_airplane, main_delete, main_logout, parentAreaText,
      language_Header, language_English, language_German, language_Russian, delete_Header;
  Ref<LoginManagerScript> loginM;
  Ref<GameObject> ageGate;  // its child "AgeGate" shakes
  Ref<platform::ui::InputField> yearCheckField;
  Ref<TextLabel> ageGatePlaceholder, ageGateHeader, ageGateText1, ageGateText2;

  // ---- set by the code ----
  static inline Ref<GameObject> loginPage;
  int userYear = 0;
  int activeDeleteCounter = 0;

  void SwitchParentMenu();
  void ShowAgeGate();
  void UpdateYearField();
  void CheckAge();
  void RefreshUI();
  void Button_Language();
  // 0 English, 1 German, 4 Russian; any other index does nothing.
  void SwitchLanguage(int index);
  void Button_Airplanemode();
  void Button_AirplaneModeConfrim();
  void Button_AirplaneModeConfrim2();
  void Button_Delete();
  void Button_DeleteProfile();
  // 0 deletes the ticked profiles; any other value only hides the confirmation.
  void Button_DeleteProfileConfirm(int index);
  void DeleteProfileResult(const platform::engine::Value& result);
  void Button_Logout();
  void InitRegitstMenu();
  void DeleteResult(const platform::engine::Value& result);

 protected:
  void Awake() override;

 private:
  void SetFlightButton(bool usable);
  platform::engine::Coroutine CloseAfterFail();
};

class ParentControl : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;

  Ref<platform::engine::GameObject> ageGate;
  // Shows the typed year as typed.
  Ref<platform::ui::TextLabel> birthYear;
  int userYear = 0;
  int ageGateIndex = 0;  // 0 terms, any other value privacy

  void openAgeGate(int index);
  void CheckAge();
  void OpenTCLink();
  void OpenPrivacyLink();
  void CloseAgeGate();
};

class ParentMenu : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;

  platform::ui::Template loginObj;
  Ref<platform::engine::GameObject> targetCanvas;
  Ref<LoginManagerScript> loginM;
  Ref<platform::engine::GameObject> loginPage;

  void Logout();
  void InitRegist();
};

class ParentsArea : public platform::engine::Behaviour {
 public:
  using GameObject = platform::engine::GameObject;
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using TextLabel = platform::ui::TextLabel;
  using Button = platform::ui::Button;

  enum class PopupType { DELETE = 0, LOGOUT = 1, UPDATE = 2, AIRPLANEMODE = 3, AGEFAIL = 4 };

  // One profile row of the deletion window.
  struct userPanel {
    int index = 0;
    Ref<GameObject> panel;
    Ref<TextLabel> nameLabel, scoreLabel;
    Ref<GameObject> checkMark;
    void selectProfile(bool selected);
  };

  // ---- scene fields ----
  Ref<GameObject> ageGate, parentsMenu, deleteUserWindow;
  Ref<TextLabel> parentsMenuHeader, ageGateHeader, ageGateText1, ageGateText2;
  Ref<GenericPopupController> parentsMenuPopup;
  Ref<Button> logoutButton, deleteButton, privacyButton, languageButton, updateButton, airplaneButton;
  Ref<platform::ui::InputField> yearCheckFieldRich;

  // ---- set by the code ----
  Ref<TextLabel> ageGatePlaceholder;
  std::array<userPanel, 6> profileRow;
  int userYear = 0;

  void ShowAgeGate();
  void UpdateYearField();
  void CheckAge();
  void ShowParentsMenu();
  void CloseParentsMenu();
  void ShowAlertPopup(PopupType type);
  void LogoutButton() { ShowAlertPopup(PopupType::LOGOUT); }
  void ToggleLanguage() { ShowParentsMenu(); }
  void Button_LinkToTerms();
  // Inert, as they always were.
  void ConfirmLogout(const platform::engine::Value&) {}
  void Logout() {}
  void ReloadScene() {}

 protected:
  void Awake() override;
  void Start() override;
};

// Small pages of our own carrying each script, under `parent` (a canvas object); each page's
// gate is its last child, covering it.
ParentArea* BuildParentAreaPage(platform::engine::GameObject* parent);
ParentControl* BuildParentControlPage(platform::engine::GameObject* parent);
ParentMenu* BuildParentMenuPage(platform::engine::GameObject* parent);
ParentsArea* BuildParentsAreaPage(platform::engine::GameObject* parent);

}  // namespace app
