#pragma once
// What the shell uses of the account pieces, behind one small interface. The account room
// installs its real UserAccount and RegistManager before the boot scene loads:
//
//   app::InstallAccountSeam(std::make_shared<MyAccountSeam>());   // implements IAccountSeam
//
// Until then the shell's stand-in answers (no account object, no platform-3 brush, the
// published serial list kept in memory). Reached through app::Account(); main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace app {

class IAccountSeam {
 public:
  virtual ~IAccountSeam() = default;
  // UserAccount.instance exists.
  virtual bool HasInstance() = 0;
  // Destroys the account object (when one exists) and clears UserAccount.instance.
  virtual void DestroyInstance() = 0;
  // UserAccount.hasP3Brush: the account has a platform-3 brush.
  virtual bool hasP3Brush() = 0;
  // RegistManager.placeholderOVID: the serial added when no real one is known.
  virtual std::string placeholderOVID() = 0;
  // RegistManager.ondaviID: the published list of brush serials.
  virtual std::vector<std::string> ondaviID() = 0;
  virtual void SetOndaviID(std::vector<std::string> ids) = 0;
  // Puts the start-up log-in gate on scene 1's canvas; false leaves the shell's stand-in gate.
  virtual bool PlaceLoginGate(platform::engine::GameObject& /*canvas*/) { return false; }
};

// nullptr restores the stand-in.
void InstallAccountSeam(std::shared_ptr<IAccountSeam> seam);
IAccountSeam& Account();

}  // namespace app
