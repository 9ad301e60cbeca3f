#pragma once
// Small helpers shared by the tests.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace testing_support {

// Spins (yielding, with short real pauses) until pred() holds or `limit` of real time
// has passed. For joining worker threads in tests; never a stand-in for a time-out under
// test, which goes through the manual clock.
bool Eventually(const std::function<bool()>& pred,
                std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

// The whole file, byte for byte ("" when it cannot be read).
std::string ReadFile(const std::filesystem::path& path);
// Writes `text` as the whole file, creating its folders first.
void WriteFile(const std::filesystem::path& path, const std::string& text);

// A fresh empty folder under the system's temp folder, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
