#pragma once
// What the roads (run, flash) share: the data folder, the device-data backend they talk to,
// and number formatting for their output.

#include <map>
#include <memory>
#include <set>
#include <vector>
#include <string>

#include "sim/backend/device_data_backend.h"

namespace ondavi_tool {

// `dir` (created when missing, new folders 0700), or a fresh folder under the system's temp
// folder.
std::string PrepareDataFolder(const std::string& dir);

// The user's own data folder of the program: "$XDG_DATA_HOME/ondavi" when XDG_DATA_HOME is an
// absolute path, else "$HOME/.local/share/ondavi"; ToolError without a home folder.
std::string UserDataFolder();

struct BackendEndpoint {
  std::string url;
  std::shared_ptr<sim::DeviceDataBackend> local;  // null for a backend named on the command line
};

// A local device-data backend on loopback that takes the build's access key and secret, or
// the backend at `url`; OVBackend is pointed at it. ToolError when the local one cannot start.
BackendEndpoint StartBackend(const std::string& url);

// The files that appear in folders of the data folder (created here when missing), seen as
// they are created or renamed into place, also when they are uploaded and deleted before
// anyone looks. Names without their extension.
class FolderWatch {
 public:
  FolderWatch(const std::string& dataDir, const std::vector<std::string>& folders);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  // Takes in what happened since the last call.
  void Poll();
  int Seen(const std::string& folder);
  // Files in the folder right now.
  int Present(const std::string& folder) const;

 private:
  std::string dataDir_;
  int fd_ = -1;
  std::map<int, std::string> watches_;
  std::map<std::string, std::set<std::string>> seen_;
};

std::string Fixed(double value, int digits);
double Round(double value, int digits);
std::string Pad(const std::string& text, std::size_t width);

}  // namespace ondavi_tool
