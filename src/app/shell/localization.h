#pragma once
// The least of the text tables and the language holder that start-up, reset and log-out
// call: the shared table's lookup (loads the table) and its reset, and the language holder
// whose switch stores the language preference.

#include <string>

#include "platform/engine/object.h"

namespace app {

class LocalizationLanguage : public platform::engine::Behaviour {
 public:
  enum class ELanguage { en = 0, de, fr, es, ru, nl, pl, ja, ko, it, uk, hr, hu, debug };
  // The stored preference of the language choice (1-based: ELanguage + 1).
  static inline const std::string LanguagePrefKey = "LanguageSetting";

  ELanguage Language() const { return m_currentLanguage; }
  void SetLanguage(ELanguage language) { SwitchLanguage(language); }
  // Sets the language and stores it (as ELanguage + 1).
  void SwitchLanguage(ELanguage language);

  ELanguage m_currentLanguage = ELanguage::en;
};

class OVCommonLocalizationDataFile {
 public:
  // The language holder of the running scenes (found on first use), or nullptr.
  static LocalizationLanguage* mainLanguage();
  // The text of `_key` (the key itself until the table exists); loads the table.
  static std::string GetLocalization(const std::string& _key, int forceLanguage = -1);
  // Drops the loaded table and its index.
  static void ForceReset();
  static inline bool loaded = false;
  static inline int resetCount = 0;

 private:
  static inline platform::engine::ObjectRef<LocalizationLanguage> mainLanguage_;
};

}  // namespace app
