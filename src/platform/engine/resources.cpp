/*
 * Maps resource paths to files below one root folder and reads or lists them. A path is first
 * checked by its text alone, then joined to the root, and what is found on disk is checked again
 * with links resolved. Loading and the existence test go through the same resolving step, so they
 * agree on which paths count.
 */
#include "platform/engine/resources.h"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

namespace platform::engine {

namespace fs = std::filesystem;

namespace {

// Guards g_root, which can be set on one thread while another resolves a path.
std::mutex g_mutex;
fs::path g_root;  // empty: look up

fs::path ExecutableDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Falls back to the working directory when the link cannot be read.
  return ec ? fs::current_path(ec) : exe.parent_path();
}

// True for a relative path that stays inside the folder by its own names.
bool Allowed(std::string_view path, bool allow_empty) {
  if (path.empty()) return allow_empty;
  if (path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos)
    return false;
  // Compares whole segments: "a/../b" yields "a", ".." and is refused, while "a..b" is one segment
  // and passes.
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// True when `p` (which exists) lies inside `root` after following links.
bool Inside(const fs::path& root, const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::canonical(root, ec);
  if (ec) return false;
  fs::path c = fs::canonical(p, ec);
  if (ec) return false;
  // Compares by path component, not by characters: for root /srv/res, /srv/res/a.txt runs through
  // all of the root and passes, but /srv/resources/a.txt differs at "res".
  auto [ri, ci] = std::mismatch(r.begin(), r.end(), c.begin(), c.end());
  return ri == r.end();
}

void Refuse(std::string_view path) {
  // Cuts to 200 bytes and masks control characters, so the path stays on one short log line.
  std::string shown(path.substr(0, 200));
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  spdlog::warn("Refused resource path '{}': not a plain path inside the resources folder.", shown);
}

template <class Container>
std::optional<Container> ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses keep this from being parsed as a function declaration.
  Container out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return out;
}

}  // namespace

fs::path Resources::Root() {
  {
    std::lock_guard g(g_mutex);
    if (!g_root.empty()) return g_root;
  }
  // Read on each call, so a changed variable takes effect at the next lookup unless SetRoot has
  // given a folder.
  if (const char* env = std::getenv("ONDAVI_RESOURCES_DIR"); env && *env) return fs::path(env);
  return ExecutableDir() / "resources";
}

void Resources::SetRoot(fs::path root) {
  std::lock_guard g(g_mutex);
  g_root = std::move(root);
}

std::optional<fs::path> Resources::Resolve(std::string_view path) {
  if (!Allowed(path, false)) {
    Refuse(path);
    return std::nullopt;
  }
  fs::path root = Root();
  std::string base(path);
  // The first existing regular file wins. A match that leads outside ends the search without
  // trying the later endings.
  for (const char* ext : {"", ".txt", ".bytes"}) {
    fs::path candidate = root / (base + ext);
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) continue;
    if (!Inside(root, candidate)) {
      Refuse(path);
      return std::nullopt;
    }
    return candidate;
  }
  return std::nullopt;
}

bool Resources::Exists(std::string_view path) { return Resolve(path).has_value(); }

std::optional<std::string> Resources::LoadText(std::string_view path) {
  auto file = Resolve(path);
  return file ? ReadAll<std::string>(*file) : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> Resources::LoadBytes(std::string_view path) {
  auto file = Resolve(path);
  return file ? ReadAll<std::vector<std::uint8_t>>(*file) : std::nullopt;
}

std::vector<std::string> Resources::List(std::string_view folder) {
  std::vector<std::string> out;
  if (!Allowed(folder, true)) {
    Refuse(folder);
    return out;
  }
  std::string prefix(folder);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  fs::path root = Root();
  // "firmware/" becomes the prefix "firmware", so its entries read "firmware/a.bin" without a
  // double slash.
  fs::path dir = prefix.empty() ? root : root / prefix;
  std::error_code ec;
  if (!fs::is_directory(dir, ec) || !Inside(root, dir)) return out;
  // increment(ec) ends the listing on a read error, where ++ would throw.
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code fec;
    if (!it->is_regular_file(fec) || !Inside(root, it->path())) continue;
    std::string name = it->path().filename().string();
    out.push_back(prefix.empty() ? name : prefix + "/" + name);
  }
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace platform::engine
