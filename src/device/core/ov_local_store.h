#pragma once
// One text or binary file in a folder under the app's persistent data folder.
//
// Files that are written once and handed on are opened as new: they live as "<name>.tmp"
// while written and Close() moves them to "<name>.dat" (text) or "<name>.bin" (binary), so
// that a reader of the folder never takes a half-written file. Files that live on are
// opened with returnExisting under their final name and rewritten with Save().
//
// Failures are logged here. Save() raises DiskFullException when the disk is full and
// returns false for every other failure; Append() raises IOException when it fails. Open()
// raises only what its first Save() raises (DiskFullException).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/core/ov_exceptions.h"

namespace Ondavi {

class OVLocalStore {
 public:
  static constexpr std::string_view ExtTmp = ".tmp";
  static constexpr std::string_view Ext = ".dat";
  static constexpr std::string_view ExtBin = ".bin";
  // Characters a file name may not contain; each becomes "_".
  static constexpr std::string_view invalidChars = "+:\"<>|/\\?!*%";

  // Opens or creates a file in `directory` (Algorithms of the store: a new file gets a safe,
  // unused name with ".tmp"; returnExisting opens "<name>.dat"/".bin" and loads it).
  static std::shared_ptr<OVLocalStore> Open(const std::string& directory, const std::string& name,
                                            bool returnExisting = false, bool binary = false);

  // A text store on an existing file, loaded at once.
  explicit OVLocalStore(const std::string& path);

  void Load();
  // Writes the text; an empty text writes the held text again. False when the file could
  // not be written (logged); DiskFullException when the disk is full.
  bool Save(const std::string& newData);
  // Writes the bytes, replacing the file. Same failure contract as the text form.
  bool Save(const std::vector<std::uint8_t>& newBytes);
  // Appends to a text file and returns the held text's length in UTF-16 code units; -1 for
  // a binary store. Raises IOException on failure (the text is kept in memory).
  int Append(const std::string& extra);
  // Moves a ".tmp" file to its final extension; never replaces an existing file.
  void Close();
  void Delete();

  const std::string& GetData() const { return data_; }
  const std::vector<std::uint8_t>& GetBytes() const { return bytes_; }
  const std::string& GetPath() const { return fullPath_; }
  const std::string& DirName() const { return dirName_; }
  const std::string& FileName() const { return fileName_; }
  const std::string& FullFilename() const { return fullFilename_; }
  bool IsBinary() const { return bin_; }

  // Base names of the folder's ".dat" files, in the file system's order.
  static std::vector<std::string> GetFilenamesFromDirectory(const std::string& directory);
  static std::vector<std::shared_ptr<OVLocalStore>> GetAllFromDirectory(const std::string& directory);
  // Total size in bytes of the folder's ".dat" files.
  static std::int64_t GetDirectorySize(const std::string& directory);
  static std::string GetDirPath(const std::string& directory);
  static std::string GetSafeFilename(const std::string& filename);
  static std::string BuildFilename(const std::string& filename) { return GetSafeFilename(filename); }
  static std::string BuildDir(const std::string& dir) { return dir; }
  // A name from outside (a server, a user) that may be used as a file name: not empty,
  // not "." or "..", no control characters, no "/" or "\". Check before Open().
  static bool IsAcceptableFilename(std::string_view name);

  static bool IsDiskFull(const std::exception& ex);
  static void TestIOExceptionFunction(const std::string& path, const std::string& value);
  static void TestDiskFullException1();
  static void TestDiskFullException2();

  // The persistent data folder; taken from the engine on first use unless set.
  static std::string DataPath();
  static void SetDataPath(std::string path);

  // Test seam: called before each file-system operation with its path; a non-zero errno
  // makes the operation fail with that error.
  enum class FileOperation { CreateDirectory, Read, Write, Append, Rename, Remove };
  using FaultHook = std::function<int(FileOperation op, const std::string& path)>;
  static void SetFaultHook(FaultHook hook);

 private:
  OVLocalStore() = default;
  bool SaveContent(std::string_view content);
  std::string FinalExtension() const { return std::string(bin_ ? ExtBin : Ext); }

  std::string dirName_;
  std::string fileName_;
  std::string fullFilename_;
  std::string fullPath_;
  std::string data_;
  std::size_t dataUtf16Length_ = 0;
  std::vector<std::uint8_t> bytes_;
  bool bin_ = false;
};

}  // namespace Ondavi
