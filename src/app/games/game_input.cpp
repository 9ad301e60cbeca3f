/*
 * Holds one replaceable source of brush readings and session calls for the games. OVGameInput
 * forwards to the device input, and ScriptedGameInput answers from plain fields and writes the
 * session calls into a journal. Both sit behind one shared slot, which is filled with an
 * OVGameInput on first use if nothing was installed.
 */
#include "app/games/game_input.h"

#include <nlohmann/json.hpp>

#include "device/core/ov_core.h"
#include "device/sensing/ov_input.h"

namespace app {

namespace {

// The one slot that GameInput() and SetGameInput() share. Being a function-local static, it is
// constructed on first use and does not depend on the initialization order of other globals.
std::shared_ptr<GameInputSeam>& Installed() {
  static std::shared_ptr<GameInputSeam> input;
  return input;
}

// Looked up anew on every call instead of being cached, so each method tests the pointer it is
// about to use.
Ondavi::OVInput* Input() { return Ondavi::OVCore::Input.Get(); }

std::string Flag(bool b) { return b ? "true" : "false"; }

}  // namespace

// An empty slot is refilled here, which is how SetGameInput(nullptr) leads back to the device
// input on the next call.
GameInputSeam& GameInput() {
  if (!Installed()) Installed() = std::make_shared<OVGameInput>();
  return *Installed();
}

// Drops the slot's hold on the previous input. A reference taken earlier from GameInput() dangles
// if the slot was its last owner, so fetch it again after a change.
void SetGameInput(std::shared_ptr<GameInputSeam> input) { Installed() = std::move(input); }

// ---- OVGameInput ----

Ondavi::BrushingDirection OVGameInput::GetDirection(int player) {
  auto* in = Input();
  return in ? in->GetDirection(player) : Ondavi::BrushingDirection::None;
}
Ondavi::BrushingSpeed OVGameInput::GetSpeed(int player) {
  auto* in = Input();
  return in ? in->GetSpeed(player) : Ondavi::BrushingSpeed::None;
}
Ondavi::BrushingPressure OVGameInput::GetPressure(int player) {
  auto* in = Input();
  return in ? in->GetPressure(player) : Ondavi::BrushingPressure::None;
}
bool OVGameInput::IsElectric(int player) {
  auto* in = Input();
  return in && in->IsElectric(player);
}
Ondavi::ConnectionState OVGameInput::GetConnectionState(int player) {
  auto* in = Input();
  return in ? in->GetConnectionState(player) : Ondavi::ConnectionState::None;
}
std::string OVGameInput::GetSerial(int player) {
  auto* in = Input();
  return in ? in->GetSerial(player) : std::string();
}
// Goes to OVCore directly rather than through Input(), so it works before an OVInput exists.
void OVGameInput::SetAccountID(const std::string& accountID) { Ondavi::OVCore::SetAccountID(accountID); }
bool OVGameInput::InGameplay() {
  auto* in = Input();
  return in && in->InGameplay();
}
void OVGameInput::SetInGameplay(bool value) {
  if (auto* in = Input()) in->SetInGameplay(value);
}
void OVGameInput::SetProfileID(const std::string& profileID, int player, bool isName) {
  if (auto* in = Input()) in->SetProfileID(profileID, player, isName);
}
void OVGameInput::SetCustomSensorsField(const std::string& key, const std::string& value, int player) {
  // The value is wrapped as a JSON string and is not parsed: "5" is passed on as the text "5", not
  // the number 5.
  if (auto* in = Input()) in->SetCustomSensorsField(key, nlohmann::ordered_json(value), player);
}

// ---- ScriptedGameInput ----

Ondavi::BrushingDirection ScriptedGameInput::GetDirection(int player) {
  return player == 1 ? direction : Ondavi::BrushingDirection::None;
}
Ondavi::BrushingSpeed ScriptedGameInput::GetSpeed(int player) {
  return player == 1 ? speed : Ondavi::BrushingSpeed::None;
}
Ondavi::BrushingPressure ScriptedGameInput::GetPressure(int player) {
  return player == 1 ? pressure : Ondavi::BrushingPressure::None;
}
bool ScriptedGameInput::IsElectric(int player) { return player == 1 && electric; }
Ondavi::ConnectionState ScriptedGameInput::GetConnectionState(int player) {
  return player == 1 ? state : Ondavi::ConnectionState::None;
}
std::string ScriptedGameInput::GetSerial(int player) { return player == 1 ? serial : std::string(); }
void ScriptedGameInput::SetAccountID(const std::string& value) {
  accountID = value;
  journal.push_back("SetAccountID(" + value + ")");
}
void ScriptedGameInput::SetInGameplay(bool value) {
  inGameplay = value;
  journal.push_back("InGameplay(" + Flag(value) + ")");
}
void ScriptedGameInput::SetProfileID(const std::string& profileID, int player, bool isName) {
  // Only the journal records this call; no field keeps the profile id.
  journal.push_back("SetProfileID(" + profileID + ", " + std::to_string(player) + ", " +
                    (isName ? "name" : "id") + ")");
}
void ScriptedGameInput::SetCustomSensorsField(const std::string& key, const std::string& value, int player) {
  journal.push_back("SetCustomSensorsField(" + key + ", " + value + ", " + std::to_string(player) + ")");
}

}  // namespace app
