#pragma once
// The brush's 50 parameter slots: the names of the used indexes and one cached parameter.

#include <string>

namespace Ondavi {

class APIParameters {
 public:
  static constexpr int Count = 50;

  static constexpr int LeftRightPressureFactor = 0;
  static constexpr int UpDownMoveTime = 20;
  static constexpr int MotorPWMPeriod = 21;
  static constexpr int MotorModulationType = 22;
  static constexpr int TargetSessionDuration = 23;
  static constexpr int MotorModulationScaling = 24;
  static constexpr int MiscOptions = 25;
  static constexpr int TravelSwitchMode = 30;
  static constexpr int TapThreshold = 31;
  static constexpr int IntertapMax = 32;
  static constexpr int TapMaxTime = 33;
  static constexpr int UpDownTolerance = 34;
  static constexpr int UpDownWait = 35;
  static constexpr int DebugMode = 36;
  static constexpr int LedDebugMode = 37;
  static constexpr int ConnectionDebugMode = 38;
  static constexpr int OfflineVibrationNotifications = 39;
  static constexpr int OfflineActivationTime = 40;
  static constexpr int OfflineStopTime = 41;
  static constexpr int OfflineThreshold = 42;
  static constexpr int OfflineMode = 43;
  static constexpr int PressureSensorThreshold = 44;
  static constexpr int OverActivityThreshold = 45;
  static constexpr int DefaultMotorPower = 46;
  static constexpr int ClusteringThreshold = 47;
  static constexpr int SectorLightDifference = 48;
  static constexpr int MotorMode = 49;

  // The display name of an index ("" for indexes without one, and outside 0 to 49).
  static std::string DisplayName(int paramIndex);
};

// Values of parameter 25.
enum class MiscOptionsParameter : int {
  EnableCurrentThresholdLowPass = 0,
  DisableCurrentThresholdLowPass = 1
};

class OndaviParameter {
 public:
  enum class eParameterType : int { PARAM_8bit = 0, PARAM_16bit = 1, PARAM_32bit = 2 };

  // The width class follows the index: 30 and above 8 bit, 20 to 29 16 bit, below 20 32 bit.
  explicit OndaviParameter(int paramIndex);

  static eParameterType TypeOfIndex(int paramIndex);

  const std::string& Name() const { return name; }
  // Keeps at most the first 25 characters (UTF-16 code units).
  void SetName(const std::string& value);

  int Value() const { return pvalue; }
  // Stores the value and marks it as read.
  void SetValue(int value);

  // "(name): " padded to 29, then "?" or the value in decimal and hexadecimal with its width.
  std::string ToString() const;

  static constexpr std::size_t NameLength = 25;

  eParameterType type;
  std::string name;
  bool bValueRead = false;
  int pvalue = 0;
};

}  // namespace Ondavi
