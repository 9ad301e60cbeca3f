/*
 * Settles the data folder and backend URL for a command, and tracks which files turn up in chosen
 * folders. FolderWatch feeds one set of names per folder from two sources: inotify events, which
 * catch files that are soon gone again, and a directory scan, which finds those that raised no
 * event. Both go through BaseName, so the temporary and finished forms of a file count once. Seen
 * reports what the last Poll gathered, while Present reads the disk itself.
 */
#include "tools/ondavi/road_common.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "device/core/ov_backend.h"
#include "sim/world/app_world.h"
#include "tools/ondavi/tool_common.h"

namespace ondavi_tool {

std::string PrepareDataFolder(const std::string& dir) {
  std::string made = sim::MakeDataFolder(dir);
  if (made.empty())
    throw ToolError(dir.empty() ? "cannot make a temporary data folder" : "cannot use '" + dir + "' as the data folder");
  return made;
}

std::string UserDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is not used (it would depend on the folder the program runs in).
  if (xdg && xdg[0] == '/') return (std::filesystem::path(xdg) / "ondavi").string();
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') throw ToolError("no home folder for the data folder (HOME is not set); use --data-dir");
  return (std::filesystem::path(home) / ".local" / "share" / "ondavi").string();
}

BackendEndpoint StartBackend(const std::string& url) {
  BackendEndpoint b;
  if (!url.empty()) {
    // Adds the trailing slash when it is missing, so "host/api" becomes "host/api/"; back() is
    // valid because the empty case was excluded above.
    b.url = url.back() == '/' ? url : url + "/";
    Ondavi::OVBackend::SetBaseURL(b.url);
    return b;
  }
  b.local = sim::StartLocalDeviceDataBackend();
  if (!b.local) throw ToolError("the local device-data backend could not start");
  b.url = b.local->BaseURL();
  return b;
}

namespace {
// A file's name without the local store's extensions: "<name>.tmp" while written (through
// "<name>.tmp.part"), "<name>.dat" or "<name>.bin" when finished.
std::string BaseName(std::string name) {
  auto drop = [&](std::string_view ext) {
    // The name must be longer than the extension, so a file called just ".tmp" keeps its name
    // instead of becoming empty.
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
      name.resize(name.size() - ext.size());
      return true;
    }
    return false;
  };
  // ".part" has to go first, because it hides the ".tmp" before it: "x.tmp.part" becomes "x.tmp",
  // then "x". After that at most one extension is removed, so "x.dat.tmp" stays "x.dat".
  drop(".part");
  if (!drop(".tmp") && !drop(".dat")) drop(".bin");
  return name;
}
}  // namespace

FolderWatch::FolderWatch(const std::string& dataDir, const std::vector<std::string>& folders) : dataDir_(dataDir) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  for (const auto& folder : folders) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(dataDir) / folder, ec);
    // Creates an empty set, so that Poll scans the folder even when no inotify watch could be
    // added.
    seen_[folder];
    if (fd_ >= 0) {
      int wd = inotify_add_watch(fd_, (std::filesystem::path(dataDir) / folder).c_str(), IN_CREATE | IN_MOVED_TO);
      if (wd >= 0) watches_[wd] = folder;
    }
  }
  // Runs after the watches are in place, so a file arriving during setup is met by an event or by
  // this scan. Files already present count as seen from the start.
  Poll();
}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) close(fd_);
}

void FolderWatch::Poll() {
  if (fd_ >= 0) {
    alignas(inotify_event) char buf[8192];
    for (;;) {
      ssize_t n = read(fd_, buf, sizeof buf);
      // The descriptor is non-blocking, so an empty queue gives -1 and ends the loop instead of
      // stalling the caller.
      if (n <= 0) break;
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        auto it = watches_.find(e->wd);
        if (it != watches_.end() && e->len > 0 && !(e->mask & IN_ISDIR))
          seen_[it->second].insert(BaseName(e->name));
        // Events vary in size: `len` covers the name with its padding and is 0 when there is no
        // name.
        p += sizeof(inotify_event) + e->len;
      }
    }
  }
  // Files that were there before (or without inotify).
  for (auto& [folder, names] : seen_) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(dataDir_) / folder, ec))
      if (e.is_regular_file(ec)) names.insert(BaseName(e.path().filename().string()));
  }
}

// Counts distinct names over the watch's lifetime, so a deleted file still counts; an unknown
// folder gives 0.
int FolderWatch::Seen(const std::string& folder) {
  auto it = seen_.find(folder);
  return it == seen_.end() ? 0 : static_cast<int>(it->second.size());
}

int FolderWatch::Present(const std::string& folder) const {
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(dataDir_) / folder, ec))
    if (e.is_regular_file(ec)) ++n;
  return n;
}

std::string Fixed(double value, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, std::isfinite(value) ? value : 0.0);
  return buf;
}

double Round(double value, int digits) {
  // Scales, rounds and scales back: 2.346 with 2 digits becomes 234.6, then 235, then 2.35.
  double f = std::pow(10.0, digits);
  return std::isfinite(value) ? std::round(value * f) / f : 0.0;
}

std::string Pad(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace ondavi_tool
