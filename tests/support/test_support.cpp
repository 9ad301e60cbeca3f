/*
 * Gives tests a polling wait for a condition, whole-file reads and writes, and a temporary
 * directory that is removed along with its object.
 */
#include "support/test_support.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace testing_support {

bool Eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  int spins = 0;
  while (!pred()) {
    // One last check after the limit lets a condition that came true during the final pause still
    // count.
    if (std::chrono::steady_clock::now() > end) return pred();
    if (++spins < 100) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  return true;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  // The random number keeps parallel processes apart, the counter keeps directories of one process
  // apart.
  path_ = std::filesystem::temp_directory_path() /
          ("ondavi-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace testing_support
