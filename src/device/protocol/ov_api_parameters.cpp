/*
 * Gives brush parameters a label and a width, both derived from the index, and formats a parameter
 * as one line of text. The constructor fixes the type through TypeOfIndex; SetName and SetValue
 * then supply what ToString prints. Until SetValue has marked the value as read, ToString can show
 * a question mark in its place.
 */
#include "device/protocol/ov_api_parameters.h"

#include <cstdint>
#include <cstdio>

#include "platform/text/text.h"

namespace Ondavi {

std::string APIParameters::DisplayName(int paramIndex) {
  switch (paramIndex) {
    case LeftRightPressureFactor:
      return "L/R pressure factor";
    case UpDownMoveTime:
      return "Up/down move time";
    case MotorModulationType:
      return "Motor modulation type/period";
    case TargetSessionDuration:
      return "Target session duration";
    case MotorModulationScaling:
      return "Motor modulation scaling";
    case MiscOptions:
      return "Misc options";
    case TravelSwitchMode:
      return "Travel switch mode";
    case TapThreshold:
      return "Tap - threshold";
    case IntertapMax:
      return "Intertap max.";
    case TapMaxTime:
      return "Tap max. time";
    case UpDownTolerance:
      return "Up/down tolerance";
    case UpDownWait:
      return "Up/down wait";
    case DebugMode:
      return "Debug mode";
    case LedDebugMode:
      return "LED Debug mode";
    case ConnectionDebugMode:
      return "Connection Debug mode";
    case OfflineVibrationNotifications:
      return "Offline vibration notifications";
    case OfflineActivationTime:
      return "Offline activation time";
    case OfflineStopTime:
      return "Offline stop time";
    case OfflineThreshold:
      return "Offline threshold";
    case OfflineMode:
      return "Offline mode";
    case PressureSensorThreshold:
      return "Pressure sensor threshold";
    case OverActivityThreshold:
      return "Over-activity threshold";
    case DefaultMotorPower:
      return "Default motor power";
    case ClusteringThreshold:
      return "Cluestering threshold";
    case SectorLightDifference:
      return "Sector light difference";
    case MotorMode:
      return "Motor mode";
    default:
      // An index without a label gives an empty string, not an error.
      return "";
  }
}

// The width follows from the index range, so the larger bound must be tested first: 35 is 8 bit,
// 25 is 16 bit, and 19 or less, negative numbers included, is 32 bit.
OndaviParameter::eParameterType OndaviParameter::TypeOfIndex(int paramIndex) {
  if (paramIndex >= 30) return eParameterType::PARAM_8bit;
  if (paramIndex >= 20) return eParameterType::PARAM_16bit;
  return eParameterType::PARAM_32bit;
}

OndaviParameter::OndaviParameter(int paramIndex) : type(TypeOfIndex(paramIndex)) {}

void OndaviParameter::SetName(const std::string& value) {
  name = platform::text::Utf16Left(value, NameLength);
}

// Stores the value as given, without narrowing it to the parameter's type.
void OndaviParameter::SetValue(int value) {
  pvalue = value;
  bValueRead = true;
}

std::string OndaviParameter::ToString() const {
  // Padded on the right, never cut.
  std::string out = "(" + name + "): ";
  // Length is counted in UTF-16 units, not bytes, so names outside ASCII line up too. A 13-letter
  // name makes 17 units and gets 12 spaces.
  std::size_t units = platform::text::Utf16Length(out);
  if (units < 29) out.append(29 - units, ' ');
  if (!bValueRead) return out + "?";
  // The longest text is 12 + 5 + 8 = 25 characters, so it fits. The hex widths are minimums: 300
  // as 32 bit prints 0x0000012C.
  char buf[64];
  std::uint32_t bits = static_cast<std::uint32_t>(pvalue);
  const char* width = " [32 bit]";
  switch (type) {
    case eParameterType::PARAM_8bit:
      std::snprintf(buf, sizeof buf, "%12d / 0x%02X", pvalue, bits);
      width = " [8 bit]";
      break;
    case eParameterType::PARAM_16bit:
      std::snprintf(buf, sizeof buf, "%12d / 0x%04X", pvalue, bits);
      width = " [16 bit]";
      break;
    case eParameterType::PARAM_32bit:
      std::snprintf(buf, sizeof buf, "%12d / 0x%08X", pvalue, bits);
      break;
  }
  return out + buf + width;
}

}  // namespace Ondavi
