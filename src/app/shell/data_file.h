#pragma once
// Data assets shipped with the build, loaded by their project path, and two small pieces
// that sit beside them: the empty game-data loader component and the analytics facade.
//
// A project path names an asset below a folder "Resources", for example
// "Assets/Resources/LocalizationDataFile.asset"; the resource name is the part after
// "Resources/" without the extension ("LocalizationDataFile"). Each asset type brings its
// own loader, a static member the way the text tables do it:
//
//   struct MyTable {
//     static constexpr const char* kAssetTypeName = "MyTable";
//     static std::shared_ptr<MyTable> LoadAsset(const std::string& resourceName);
//   };
//   std::shared_ptr<MyTable> t = app::DataFile::Load<MyTable>("Assets/Resources/MyTable.asset");
//
// Assets are never created or saved at run time: Create and Save only report that. All of
// it belongs to the main thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/engine/object.h"

namespace app {

class DataFile {
 public:
  // The asset of type T at `filepath`, or nullptr (with a console error) when there is none.
  template <class T>
  static std::shared_ptr<T> Load(const std::string& filepath) {
    std::string name = ResourceName(filepath);
    std::shared_ptr<T> asset = name.empty() ? nullptr : T::LoadAsset(name);
    if (!asset) ReportMissing(T::kAssetTypeName, name);
    return asset;
  }
  // Refuses: assets cannot be created at run time (console error outside production builds).
  template <class T>
  static std::shared_ptr<T> Create(const std::string& filepath) {
    ReportCreate(T::kAssetTypeName, filepath);
    return nullptr;
  }
  // Refuses: assets cannot be saved at run time (console error outside production builds).
  template <class T>
  static void Save(const std::shared_ptr<T>&) {
    ReportSave();
  }

  // Every backslash turned into "/".
  static std::string PathSeparator(const std::string& filepath);
  // The text after the first "Resources" (and after one "/" that follows it). "" stays "";
  // a path without "Resources" gives "".
  static std::string ResourceRelativePath(const std::string& filepath);
  // The resource name Load hands to the asset's loader: the relative path without the file
  // name's extension; "" when the path names no resource.
  static std::string ResourceName(const std::string& filepath);

  // Text of a build resource of the running edition: "editions/<EDITION>/<name><extension>"
  // first, else "<name><extension>" (the loaders of edition-specific assets use this).
  static std::optional<std::string> LoadEditionText(const std::string& name, const std::string& extension);

 private:
  static void ReportMissing(const char* typeName, const std::string& name);
  static void ReportCreate(const char* typeName, const std::string& filepath);
  static void ReportSave();
};

namespace GameData {
// An empty scene component that only carries a path; nothing reads either field.
class GameDataLoader : public platform::engine::Behaviour {
 public:
  static inline GameDataLoader* m_instance = nullptr;
  std::string localizationPath;
};
}  // namespace GameData

// The analytics facade: screens report screen views, taps and tutorial steps; nothing is
// sent anywhere. It only looks up the edition's host object once.
class OV_AnalyticsManager : public platform::engine::Behaviour {
 public:
  enum class TutorialEvent { Start = 0, Step = 1, Finsh = 2, Skip = 3 };

  // The edition's host object: "AppManager" in ONDAVIAPP, "AppSys" in GROWNUPAPP, unset in
  // the game editions. Looked up while unset.
  static inline platform::engine::ObjectRef<platform::engine::GameObject> AppSys;
  static void SetAppSys();
  static void LogButtonEvent(const std::string& buttonContext);
  static void LogNewScreenEvent(const std::string& screenLabel);
  static void LogTutorialEvent(const std::string& tutorialName, TutorialEvent eventType, int stepId);
  static void LogNewMenuEvent(const std::string& menuLabel);
};

}  // namespace app
