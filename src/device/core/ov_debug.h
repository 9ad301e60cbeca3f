#pragma once
// Console output of the app side, silent in production builds (unless forceDebug is on).
// The device layer itself logs through Logger.

#include <string>

#include "device/core/ov_log.h"

namespace Ondavi {

class OVDebug {
 public:
  // A copy of OVSettings::IsProductionBuild, taken when OVDebug is first used.
  static inline bool ovSettingsProductionBuild = true;
  static inline bool forceDebug = false;

  template <class T>
  static void Log(const T& message) {
    Write(0, logdetail::ToArgText(message));
  }
  template <class T>
  static void LogWarning(const T& message) {
    Write(1, logdetail::ToArgText(message));
  }
  template <class T>
  static void LogError(const T& message) {
    Write(2, logdetail::ToArgText(message));
  }

  // Test support: the next use takes the copy of the production switch again.
  static void ResetForTesting();

 private:
  static void Write(int kind, const std::string& text);
};

}  // namespace Ondavi
