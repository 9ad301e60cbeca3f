/*
 * Walks OVDebugOverlay through the four combinations of its static switch and the per-object
 * EnableGameplay flag, and checks that just one of them blocks gameplay. The overlay is reached
 * through the reference in OVCore, so nothing is blocked before one is registered or after its
 * object is destroyed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/core/ov_core.h"
#include "device/link/ov_debug_overlay.h"
#include "platform/engine/engine.h"
#include "platform/engine/object.h"

using namespace Ondavi;
namespace engine = platform::engine;

TEST(OVDebugOverlayTest, GameplayBlockedOnlyWithTheSwitchOnAndGameplayOff) {
  engine::Engine engine;
  OVCore::ResetForTesting();
  EXPECT_FALSE(OVDebugOverlay::GameplayBlocked());
  auto* host = engine::GameObject::Create("OVCoreContainer");
  auto* overlay = host->AddComponent<OVDebugOverlay>();
  OVCore::DebugOverlay = OVComponentRef<OVDebugOverlay>(overlay, overlay);
  const struct {
    bool enabled;
    bool gameplay;
    bool blocked;
  } cases[] = {{false, true, false}, {false, false, false}, {true, true, false}, {true, false, true}};
  for (const auto& c : cases) {
    OVDebugOverlay::OverlayEnabled = c.enabled;
    overlay->EnableGameplay = c.gameplay;
    EXPECT_EQ(OVDebugOverlay::GameplayBlocked(), c.blocked) << c.enabled << c.gameplay;
  }
  EXPECT_EQ(overlay->Lines(), (std::vector<std::string>{"OverlayEnabled: True", "EnableGameplay: False"}));
  engine::Destroy(host);
  // The tick gives the engine a frame to carry out the destruction before the check.
  engine.Tick(0.02);
  EXPECT_FALSE(OVDebugOverlay::GameplayBlocked());  // gone with its object
  // A static switch left on would leak into later tests.
  OVDebugOverlay::OverlayEnabled = false;
  OVCore::ResetForTesting();
}
