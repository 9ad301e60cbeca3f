/*
 * Maps project paths to resource names, loads edition-specific text with a shared fallback, and
 * reports asset requests that failed or are refused. Load in the header goes through ResourceName,
 * which builds on ResourceRelativePath and PathSeparator, and an empty name makes it skip the
 * loader. The analytics methods at the end send nothing; two of them just look up the host object.
 */
#include "app/shell/data_file.h"

#include "app/shell/app_start_hook.h"
#include "device/core/ov_debug.h"
#include "platform/engine/resources.h"

namespace app {

using Ondavi::OVDebug;

std::string DataFile::PathSeparator(const std::string& filepath) {
  std::string out = filepath;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string DataFile::ResourceRelativePath(const std::string& filepath) {
  OVDebug::Log(filepath);
  if (filepath.empty()) return filepath;
  const std::string p = PathSeparator(filepath);
  static const std::string kFolder = "Resources";
  const std::size_t at = p.find(kFolder);
  // Without a "Resources" folder the path names no resource.
  if (at == std::string::npos) return "";
  // Works on the copy with "/" separators: "Assets\Resources\Text\Menu.asset" leaves
  // "/Text/Menu.asset", and the next step drops the leading slash.
  std::string rest = p.substr(at + kFolder.size());
  if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  return rest;
}

std::string DataFile::ResourceName(const std::string& filepath) {
  std::string p = ResourceRelativePath(PathSeparator(filepath));
  // The extension is the last "." of the file name and what follows it.
  const std::size_t slash = p.rfind('/');
  const std::size_t dot = p.rfind('.');
  // Only a dot after the last slash starts an extension, so "v1.2/Table" stays whole while
  // "v1.2/Table.asset" becomes "v1.2/Table".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.erase(dot);
  // A path ending in the folder itself (or in "/") names no file.
  if (!p.empty() && p.back() == '/') return "";
  return p;
}

std::optional<std::string> DataFile::LoadEditionText(const std::string& name, const std::string& extension) {
  const std::string edition = AppStartHook::AppTypeName(AppStartHook::currentApp());
  // The extension is appended as given, so the caller includes its dot. The result is empty when
  // neither place has the text.
  if (auto text = platform::engine::Resources::LoadText("editions/" + edition + "/" + name + extension))
    return text;
  return platform::engine::Resources::LoadText(name + extension);
}

void DataFile::ReportMissing(const char* typeName, const std::string& name) {
  OVDebug::LogError(std::string("DataFile.Load<") + typeName + ">() :: Could not load asset at \"" + name +
                    "\".");
}

void DataFile::ReportCreate(const char* typeName, const std::string& filepath) {
  OVDebug::LogError(std::string("DataFile.Create<") + typeName +
                    ">() :: Cannot create an asset at runtime. \"" + filepath + "\"");
}

void DataFile::ReportSave() { OVDebug::LogError("DataFile.Save() :: Cannot save an asset at runtime."); }

// ---- analytics ----

void OV_AnalyticsManager::SetAppSys() {
  // A lookup that finds nothing leaves AppSys unset, so the next logged button or screen event
  // tries again.
  if (AppSys) return;
  switch (AppStartHook::currentApp()) {
    case AppStartHook::AppType::ONDAVIAPP:
      AppSys = platform::engine::GameObject::Find("AppManager");
      break;
    case AppStartHook::AppType::GROWNUPAPP:
      AppSys = platform::engine::GameObject::Find("AppSys");
      break;
    default:
      break;
  }
}

void OV_AnalyticsManager::LogButtonEvent(const std::string&) { SetAppSys(); }
void OV_AnalyticsManager::LogNewScreenEvent(const std::string&) { SetAppSys(); }
void OV_AnalyticsManager::LogTutorialEvent(const std::string&, TutorialEvent, int) {}
void OV_AnalyticsManager::LogNewMenuEvent(const std::string&) {}

}  // namespace app
