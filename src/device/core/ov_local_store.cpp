/*
 * Holds a store's content in memory and mirrors it to one file through POSIX calls. Open picks the
 * name, creates the folder, then loads or writes the file; Save replaces the whole file, Append
 * extends it, and Close gives a temporary file its final extension. The file helpers report
 * failures by errno, mostly as IOException, and the methods decide whether to log, convert or
 * rethrow them. The data path and fault hook are process-wide behind one mutex, but a store has no
 * lock of its own, so callers must not change one from several threads at once.
 */
#include "device/core/ov_local_store.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "device/core/ov_engine_bridge.h"
#include "device/core/ov_log.h"
#include "device/core/ov_text_util.h"
#include "platform/tasks/clock.h"

namespace Ondavi {

namespace fs = std::filesystem;

namespace {

const Logger& Log() {
  static const Logger logger{"Ondavi.OVLocalStore"};
  return logger;
}

struct StoreStatics {
  std::mutex m;
  std::string dataPath;
  // Kept apart from the string, so that an empty path given to SetDataPath still counts as set.
  bool dataPathKnown = false;
  OVLocalStore::FaultHook fault;
};

StoreStatics& Statics() {
  static StoreStatics* s = new StoreStatics;
  return *s;
}

// The errno the test seam asks for, 0 normally.
int InjectedFault(OVLocalStore::FileOperation op, const std::string& path) {
  OVLocalStore::FaultHook hook;
  {
    // The hook is copied under the lock and called outside it, so it may itself call DataPath or
    // SetFaultHook, which take the same mutex.
    std::lock_guard g(Statics().m);
    hook = Statics().fault;
  }
  return hook ? hook(op, path) : 0;
}

[[noreturn]] void ThrowErrno(int err, const std::string& what) { throw IOException::FromErrno(err, what); }

void Fault(OVLocalStore::FileOperation op, const std::string& path, const std::string& what) {
  if (int err = InjectedFault(op, path)) ThrowErrno(err, what);
}

// Writes the whole buffer to fd; false with errno set on failure.
bool WriteAll(int fd, std::string_view content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may accept fewer bytes than asked: if 4 of 10 are taken, the next round sends the
    // remaining 6 from p + 4.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string ReadAll(const std::string& path) {
  Fault(OVLocalStore::FileOperation::Read, path, "Could not read file '" + path + "'.");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno, "Could not find file '" + path + "'.");
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved first because close may overwrite it.
      int err = errno;
      ::close(fd);
      ThrowErrno(err, "Could not read file '" + path + "'.");
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// Replaces the file's content as one step: the new content goes to a sibling file, which
// then takes the file's place, so a failed write leaves the old content in place.
void ReplaceFile(const std::string& path, std::string_view content) {
  Fault(OVLocalStore::FileOperation::Write, path, "Could not write file '" + path + "'.");
  // The sibling lies in the same folder, so the rename stays within one file system, where it
  // replaces the target atomically. O_TRUNC below clears a part file left by an interrupted run.
  std::string part = path + ".part";
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) ThrowErrno(errno, "Could not write file '" + path + "'.");
  bool ok = WriteAll(fd, content);
  int err = ok ? 0 : errno;
  // Some file systems report a write error only at close, so a failed close also prevents the
  // rename. An earlier write error keeps precedence.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(part.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(part.c_str());
    ThrowErrno(err, "Could not write file '" + path + "'.");
  }
}

// Writes in place, unlike ReplaceFile, so a failure midway can leave part of the content at the
// end of the file.
void AppendFile(const std::string& path, std::string_view content) {
  Fault(OVLocalStore::FileOperation::Append, path, "Could not append to file '" + path + "'.");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) ThrowErrno(errno, "Could not append to file '" + path + "'.");
  bool ok = WriteAll(fd, content);
  int err = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) ThrowErrno(err, "Could not append to file '" + path + "'.");
}

// Moves `from` to `to` unless `to` exists; returns 0 or the errno (EEXIST when taken).
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (int err = InjectedFault(OVLocalStore::FileOperation::Rename, from)) return err;
  // RENAME_NOREPLACE makes the existence check and the move one step, so a file created by another
  // thread or process in between is not overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  // These three errors mean that the flag is not supported and lead to the hard link; others,
  // EEXIST among them, are final answers.
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
  // File systems without renameat2 flags: a hard link fails when the name is taken.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// True for folders and other entries too, since any of them occupies the name.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

void EnsureDirectory(const std::string& dir) {
  Fault(OVLocalStore::FileOperation::CreateDirectory, dir, "Could not create folder '" + dir + "'.");
  std::error_code ec;
  // A folder that already exists is not an error here, so repeated opens pass.
  fs::create_directories(dir, ec);
  if (ec) throw IOException::FromErrorCode(ec, "Could not create folder '" + dir + "'.");
}

// Lists regular files whose names end in ".dat"; temporary, part and binary files are left out. A
// folder that can't be opened gives an empty list.
std::vector<fs::path> DatFiles(const std::string& directory) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(OVLocalStore::GetDirPath(directory), ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    std::string name = p.filename().string();
    // The length test must come first: for "a.c" the unsigned 3 - 4 would wrap round and compare
    // would throw.
    if (name.size() < OVLocalStore::Ext.size() ||
        name.compare(name.size() - OVLocalStore::Ext.size(), OVLocalStore::Ext.size(), OVLocalStore::Ext) !=
            0)
      continue;
    std::error_code fec;
    if (!it->is_regular_file(fec)) continue;
    out.push_back(p);
  }
  return out;
}

}  // namespace

// ---- statics ----

std::string OVLocalStore::DataPath() {
  {
    std::lock_guard g(Statics().m);
    if (Statics().dataPathKnown) return Statics().dataPath;
  }
  // The engine is asked without holding the lock. The flag is then tested again, so a path set by
  // SetDataPath in the meantime wins over the engine's.
  std::string path = coredetail::EnginePersistentDataPath();
  std::lock_guard g(Statics().m);
  if (!Statics().dataPathKnown) {
    Statics().dataPath = path;
    Statics().dataPathKnown = true;
  }
  return Statics().dataPath;
}

void OVLocalStore::SetDataPath(std::string path) {
  std::lock_guard g(Statics().m);
  Statics().dataPath = std::move(path);
  Statics().dataPathKnown = true;
}

void OVLocalStore::SetFaultHook(FaultHook hook) {
  std::lock_guard g(Statics().m);
  Statics().fault = std::move(hook);
}

std::string OVLocalStore::GetDirPath(const std::string& directory) {
  return (fs::path(DataPath()) / directory).string();
}

// "a:b?" becomes "a_b_". Different names can meet in one result, as "a:b" and "a?b" do; Open
// numbers new files apart, but with returnExisting both lead to the same file.
std::string OVLocalStore::GetSafeFilename(const std::string& filename) {
  std::string out = filename;
  for (char& c : out) {
    if (invalidChars.find(c) != std::string_view::npos) c = '_';
  }
  return out;
}

bool OVLocalStore::IsAcceptableFilename(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char ch : name) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would fail the 0x20 test;
    // the cast lets non-ASCII names pass.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

bool OVLocalStore::IsDiskFull(const std::exception& ex) {
  const auto* io = dynamic_cast<const IOException*>(&ex);
  if (!io) return false;
  // Codes that carry other bits above the low 16 match too: 0x80070070 gives 0x70, which is 112.
  // GenericCode gives 0x1620 and does not match.
  int low = io->HResult() & 0xFFFF;
  return low == IOException::HandleDiskFullCode || low == IOException::DiskFullCode;
}

void OVLocalStore::TestIOExceptionFunction(const std::string&, const std::string&) {
  // 25 is neither of the full-disk codes, so IsDiskFull answers false for this failure and true
  // for the two below.
  throw IOException("Win32 IO returned 25.", 25);
}
void OVLocalStore::TestDiskFullException1() { throw IOException("-", IOException::HandleDiskFullCode); }
void OVLocalStore::TestDiskFullException2() { throw IOException("-", IOException::DiskFullCode); }

// ---- opening ----

std::shared_ptr<OVLocalStore> OVLocalStore::Open(const std::string& directory, const std::string& name,
                                                 bool returnExisting, bool binary) {
  std::shared_ptr<OVLocalStore> store(new OVLocalStore());
  store->dirName_ = directory;
  store->fileName_ = GetSafeFilename(name);
  store->bin_ = binary;
  std::string dir = GetDirPath(directory);
  try {
    EnsureDirectory(dir);
  } catch (const std::exception& e) {
    // Logged; the save below fails as well and the store reports it like any failed write. A
    // full disk is raised as the save would raise it: the file could not be created.
    Log().Error(e, LogContext().Add("dirName", directory), "Error during folder creation.");
    if (IsDiskFull(e)) {
      throw DiskFullException(
          Logger::Fill("Error during file saving, disk full. Original message: {0}", {e.what()}),
          std::current_exception());
    }
  }
  std::string ext;
  if (returnExisting) {
    ext = store->FinalExtension();
  } else {
    std::string final_ext = store->FinalExtension();
    // Both the temporary and the final name must be free, so that Close normally finds its target
    // unused. With "log.dat" and "log(1).tmp" present, a new "log" becomes "log(2)"; each try
    // starts from the original name, so suffixes don't pile up.
    auto taken = [&](const std::string& base) {
      return FileExists((fs::path(dir) / (base + std::string(ExtTmp))).string()) ||
             FileExists((fs::path(dir) / (base + final_ext)).string());
    };
    for (int n = 1; taken(store->fileName_); ++n) {
      store->fileName_ = GetSafeFilename(name + "(" + std::to_string(n) + ")");
    }
    ext = std::string(ExtTmp);
  }
  store->fullFilename_ = store->fileName_ + ext;
  store->fullPath_ = (fs::path(dir) / store->fullFilename_).string();
  // A missing file is created empty, also with returnExisting. The result of Save is not examined:
  // after a failure other than a full disk the caller still gets a store, holding its content in
  // memory.
  if (returnExisting && FileExists(store->fullPath_)) {
    store->Load();
  } else {
    store->Save(std::string());
  }
  return store;
}

// "/x/logs/a.dat" gives the directory name "logs" and the file name "a". Loading logs a read
// failure instead of throwing, so the store then exists with empty text.
OVLocalStore::OVLocalStore(const std::string& path) {
  fs::path p(path);
  fullPath_ = path;
  fullFilename_ = p.filename().string();
  fileName_ = p.stem().string();
  dirName_ = p.parent_path().filename().string();
  Load();
}

// ---- content ----

void OVLocalStore::Load() {
  Log().Debug(LogContext().Add("fullPath", fullPath_), "Loading file.");
  try {
    std::string content = ReadAll(fullPath_);
    if (bin_) {
      bytes_.assign(content.begin(), content.end());
    } else {
      data_ = std::move(content);
      // Counted over the whole text here, so that Append needs to count just the added part.
      dataUtf16Length_ = coredetail::Utf16Units(data_);
    }
  } catch (const std::exception& e) {
    Log().Error(e, LogContext().Add("fullPath", fullPath_), "Error during file reading.");
    if (!bin_) {
      data_.clear();
      dataUtf16Length_ = 0;
    }
  }
}

bool OVLocalStore::SaveContent(std::string_view content) {
  try {
    ReplaceFile(fullPath_, content);
    return true;
  } catch (const std::exception& e) {
    Log().Error(e, LogContext().Add("fullPath", fullPath_), "Error during file saving.");
    if (IsDiskFull(e)) {
      // The original failure travels as the inner exception, so ExceptionFullText can still show
      // the system's error text.
      throw DiskFullException(
          Logger::Fill("Error during file saving, disk full. Original message: {0}", {e.what()}),
          std::current_exception());
    }
    return false;
  }
}

bool OVLocalStore::Save(const std::string& newData) {
  if (!newData.empty()) {
    // Memory changes before the file does: after a failed save the store holds the new text while
    // the file keeps the old one.
    data_ = newData;
    dataUtf16Length_ = coredetail::Utf16Units(data_);
  }
  return SaveContent(data_);
}

bool OVLocalStore::Save(const std::vector<std::uint8_t>& newBytes) {
  bytes_ = newBytes;
  Log().Debug(LogContext().Add("fullPath", fullPath_), "Saving file.");
  // Views the bytes as characters without copying them, so both forms of Save share the same
  // replace and failure handling.
  return SaveContent(std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()));
}

int OVLocalStore::Append(const std::string& extra) {
  if (bin_) {
    Log().Warn("Can't append a binary file.");
    return -1;
  }
  // The text grows in memory first, so after a failed append a later Save with an empty argument
  // writes everything, the extra part included.
  data_ += extra;
  dataUtf16Length_ += coredetail::Utf16Units(extra);
  try {
    AppendFile(fullPath_, extra);
  } catch (const std::exception&) {
    coredetail::EngineConsole(coredetail::ConsoleKind::Warning,
                              "Error during file appending, path: " + fullPath_);
    throw;
  }
  return static_cast<int>(dataUtf16Length_);
}

// ---- life cycle ----

void OVLocalStore::Close() {
  fs::path current(fullPath_);
  std::string final_ext = FinalExtension();
  // A file already under its final extension needs no move, so a second Close, or Close on a store
  // opened with returnExisting, does nothing.
  if (current.extension().string() == final_ext) return;
  fs::path final_path = current;
  // Replaces just what follows the last dot: "a.b.tmp" becomes "a.b.dat".
  final_path.replace_extension(final_ext);
  std::string target = final_path.string();
  if (target == fullPath_) return;

  int err = RenameNoReplace(fullPath_, target);
  if (err == 0) {
    // Save, Append and Delete work on fullPath_, so they follow the file to its new name.
    fullPath_ = target;
    return;
  }
  IOException failure = IOException::FromErrno(err, "Could not move file '" + fullPath_ + "'.");
  // The target was taken after Open chose the name. The content is kept under a name with the
  // local time in milliseconds: "log.tmp" becomes "log(1234).dat" when the clock reads 1234.
  if (err == EEXIST || FileExists(target)) {
    auto local_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        platform::Clock::Default().LocalNow().time_since_epoch())
                        .count();
    std::string stamped =
        (current.parent_path() / (current.stem().string() + "(" + std::to_string(local_ms) + ")" + final_ext))
            .string();
    Log().Warn(failure, LogContext().Add("fullPath", fullPath_).Add("newPath", stamped),
               "Error during file moving, destination file already exists.");
    int err2 = RenameNoReplace(fullPath_, stamped);
    // There is no third name to try: this failure is thrown to the caller, and the file stays
    // where it was.
    if (err2 != 0) throw IOException::FromErrno(err2, "Could not move file '" + fullPath_ + "'.");
    fullPath_ = stamped;
    return;
  }
  if (err == ENOENT) {
    Log().Error(failure, LogContext().Add("fullPath", fullPath_),
                "Error during file moving, source file does not exist.");
    return;
  }
  // The file and fullPath_ keep the temporary name, so Close can be called again to retry the
  // move.
  Log().Error(failure, LogContext().Add("fullPath", fullPath_), "Error during file moving.");
}

void OVLocalStore::Delete() {
  Log().Debug(LogContext().Add("fileName", fileName_), "Removing file.");
  try {
    Fault(FileOperation::Remove, fullPath_, "Could not remove file '" + fullPath_ + "'.");
    // A file that is already gone counts as deleted. Other failures are logged and not reported to
    // the caller; the content in memory stays either way.
    if (::unlink(fullPath_.c_str()) != 0 && errno != ENOENT)
      ThrowErrno(errno, "Could not remove file '" + fullPath_ + "'.");
  } catch (const std::exception& e) {
    Log().Error(e, LogContext().Add("fullPath", fullPath_), "Error during file deleting.");
  }
}

// ---- listing ----

std::vector<std::string> OVLocalStore::GetFilenamesFromDirectory(const std::string& directory) {
  std::vector<std::string> out;
  for (const auto& p : DatFiles(directory)) out.push_back(p.stem().string());
  return out;
}

std::vector<std::shared_ptr<OVLocalStore>> OVLocalStore::GetAllFromDirectory(const std::string& directory) {
  std::vector<std::shared_ptr<OVLocalStore>> out;
  // Each store reads its whole file at once, so the cost grows with the folder's total size. An
  // unreadable file still yields an entry, with empty text.
  for (const auto& p : DatFiles(directory)) out.push_back(std::make_shared<OVLocalStore>(p.string()));
  return out;
}

std::int64_t OVLocalStore::GetDirectorySize(const std::string& directory) {
  std::int64_t total = 0;
  for (const auto& p : DatFiles(directory)) {
    std::error_code ec;
    auto size = fs::file_size(p, ec);
    // A file whose size can't be read, such as one removed since the listing, adds nothing to the
    // total.
    if (!ec) total += static_cast<std::int64_t>(size);
  }
  return total;
}

}  // namespace Ondavi
