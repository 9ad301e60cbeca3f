#pragma once
// Build resources by path, from the resources folder: the setter's value, else the
// environment variable ONDAVI_RESOURCES_DIR, else the folder "resources" beside the running
// program. A path names a file relative to that folder: "version" is resources/version,
// else resources/version.txt, else resources/version.bytes. Paths that are absolute,
// contain "..", a backslash or a NUL, or lead outside the folder through a link are refused
// (logged) and read as missing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::engine {

class Resources {
 public:
  static std::optional<std::string> LoadText(std::string_view path);
  static std::optional<std::vector<std::uint8_t>> LoadBytes(std::string_view path);
  static bool Exists(std::string_view path);
  // The file a resource path maps to, when it exists and is allowed.
  static std::optional<std::filesystem::path> Resolve(std::string_view path);
  // Regular files directly in a resource folder ("" is the root), as resource paths with
  // their file names ("firmware/a.bin"), sorted.
  static std::vector<std::string> List(std::string_view folder);

  // Frees assets nothing holds any more. Files are read anew on each load, so nothing is
  // cached and this has nothing to do; kept for the callers that ask for it.
  static void UnloadUnusedAssets() {}

  static std::filesystem::path Root();
  static void SetRoot(std::filesystem::path root);  // empty goes back to the lookup
};

}  // namespace platform::engine
