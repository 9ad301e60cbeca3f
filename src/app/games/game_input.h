#pragma once
// The brush as a game sees it: what the level and its actors read each frame of player 1's
// brush (side, speed class, pressure class), what kind of brush it is, and the calls that open
// and close a brushing session (the account id of the uploads, gameplay on and off, the
// profile id and the custom fields of the recording).
//
// In the app (and on the game road) GameInput() reads OVCore::Input; frame-exact tests install
// a ScriptedGameInput and set the brush's answers by hand:
//
//   auto brush = std::make_shared<app::ScriptedGameInput>();
//   app::SetGameInput(brush);
//   brush->direction = Ondavi::BrushingDirection::Up;  // from the next frame on
//
// Main thread only.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "device/core/ov_types.h"

namespace app {

class GameInputSeam {
 public:
  virtual ~GameInputSeam() = default;
  // Players 1 and 2; a player without a brush reads None, false or "".
  virtual Ondavi::BrushingDirection GetDirection(int player) = 0;
  virtual Ondavi::BrushingSpeed GetSpeed(int player) = 0;
  virtual Ondavi::BrushingPressure GetPressure(int player) = 0;
  virtual bool IsElectric(int player) = 0;
  virtual Ondavi::ConnectionState GetConnectionState(int player) = 0;
  virtual std::string GetSerial(int player) = 0;
  // OVCore.AccountID: the account id that goes with the uploads.
  virtual void SetAccountID(const std::string& accountID) = 0;
  // OVInput.InGameplay: true starts the brushing session (statistics, recorders), false ends
  // it (the recordings are written and uploaded).
  virtual bool InGameplay() = 0;
  virtual void SetInGameplay(bool value) = 0;
  virtual void SetProfileID(const std::string& profileID, int player, bool isName) = 0;
  virtual void SetCustomSensorsField(const std::string& key, const std::string& value, int player) = 0;
};

// The installed input (OVCore's unless replaced).
GameInputSeam& GameInput();
// Installs an input; nullptr goes back to OVCore's.
void SetGameInput(std::shared_ptr<GameInputSeam> input);

// Over OVCore::Input; without an OVInput every answer is empty and every call does nothing
// (the account id is still set).
class OVGameInput : public GameInputSeam {
 public:
  Ondavi::BrushingDirection GetDirection(int player) override;
  Ondavi::BrushingSpeed GetSpeed(int player) override;
  Ondavi::BrushingPressure GetPressure(int player) override;
  bool IsElectric(int player) override;
  Ondavi::ConnectionState GetConnectionState(int player) override;
  std::string GetSerial(int player) override;
  void SetAccountID(const std::string& accountID) override;
  bool InGameplay() override;
  void SetInGameplay(bool value) override;
  void SetProfileID(const std::string& profileID, int player, bool isName) override;
  void SetCustomSensorsField(const std::string& key, const std::string& value, int player) override;
};

// Player 1's brush as the test sets it (player 2 reads empty); the session calls are written
// down in `journal`, e.g. "SetAccountID(parent@x)", "InGameplay(true)",
// "SetProfileID(p-1, 1, id)", "SetCustomSensorsField(Region, GB, 1)".
class ScriptedGameInput : public GameInputSeam {
 public:
  Ondavi::BrushingDirection direction = Ondavi::BrushingDirection::None;
  Ondavi::BrushingSpeed speed = Ondavi::BrushingSpeed::None;
  Ondavi::BrushingPressure pressure = Ondavi::BrushingPressure::None;
  bool electric = false;
  Ondavi::ConnectionState state = Ondavi::ConnectionState::Ready;
  std::string serial = "OV-TEST-1";
  bool inGameplay = false;
  std::string accountID;
  std::vector<std::string> journal;

  // Sets side and speed together.
  void Brush(Ondavi::BrushingDirection side, Ondavi::BrushingSpeed speedClass) {
    direction = side;
    speed = speedClass;
  }

  Ondavi::BrushingDirection GetDirection(int player) override;
  Ondavi::BrushingSpeed GetSpeed(int player) override;
  Ondavi::BrushingPressure GetPressure(int player) override;
  bool IsElectric(int player) override;
  Ondavi::ConnectionState GetConnectionState(int player) override;
  std::string GetSerial(int player) override;
  void SetAccountID(const std::string& value) override;
  bool InGameplay() override { return inGameplay; }
  void SetInGameplay(bool value) override;
  void SetProfileID(const std::string& profileID, int player, bool isName) override;
  void SetCustomSensorsField(const std::string& key, const std::string& value, int player) override;
};

}  // namespace app
