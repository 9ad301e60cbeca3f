#include "app/shell/localization.h"

#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"

namespace app {

void LocalizationLanguage::SwitchLanguage(ELanguage language) {
  m_currentLanguage = language;
  platform::engine::PlayerPrefs::SetInt(LanguagePrefKey, static_cast<int>(language) + 1);
}

LocalizationLanguage* OVCommonLocalizationDataFile::mainLanguage() {
  if (!mainLanguage_) {
    if (auto* e = platform::engine::Engine::Current())
      mainLanguage_ = e->FindObjectOfType<LocalizationLanguage>();
  }
  return mainLanguage_.Get();
}

std::string OVCommonLocalizationDataFile::GetLocalization(const std::string& _key, int) {
  loaded = true;
  mainLanguage();
  return _key;
}

void OVCommonLocalizationDataFile::ForceReset() {
  loaded = false;
  ++resetCount;
}

}  // namespace app
