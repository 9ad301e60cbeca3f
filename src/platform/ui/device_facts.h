#pragma once
// Facts of the phone that the screens read and that are not the engine's: the device's region
// code, a seedable random source, and one place that gathers the engine's own facts the
// screens need (network reachability, screen sleep time-out, clipboard, opening links), so a
// screen includes one header. Every fact is a setting, so tests and the command line can
// play any phone. Safe to call from any thread.

#include <cstdint>
#include <mutex>
#include <random>
#include <string>

#include "platform/engine/application.h"
#include "platform/ui/date_time.h"

namespace platform::ui {

// A pseudo-random source: Range(int, int) from min up to but not including max, Range(float,
// float) from min to max inclusive, like the engine's random class. Seeded explicitly, or from
// the platform clock.
class RandomSource {
 public:
  RandomSource();  // seeded from the platform clock
  explicit RandomSource(std::uint32_t seed) : engine_(seed) {}
  void Seed(std::uint32_t seed);
  // min when max <= min.
  int Range(int min, int max);
  float Range(float min, float max);
  // 0..1 inclusive.
  float Value();
  // .NET-style: 0 up to but not including max / min up to but not including max.
  int Next(int max) { return Range(0, max); }
  int Next(int min, int max) { return Range(min, max); }
  double NextDouble();

 private:
  std::mutex mutex_;
  std::mt19937 engine_;
};

// The process-wide random facade (the engine's static Random).
class Random {
 public:
  static void InitState(std::uint32_t seed);
  static int Range(int min, int max);
  static float Range(float min, float max);
  static float value();
};

class DeviceFacts {
 public:
  // The region code the locale query reports ("DE"). Default: the region of the current
  // culture, "US" for the invariant culture; a set value wins ("" goes back to the default).
  static std::string RegionCode();
  static void SetRegionCode(std::string code);

  // The engine's facts, passed through.
  static engine::NetworkReachability InternetReachability() {
    return engine::Application::InternetReachability();
  }
  static void SetInternetReachability(engine::NetworkReachability r) {
    engine::Application::SetInternetReachability(r);
  }
  static int SleepTimeout() { return engine::Screen::SleepTimeout(); }
  static void SetSleepTimeout(int timeout) { engine::Screen::SetSleepTimeout(timeout); }
  static std::string Clipboard() { return engine::Application::SystemCopyBuffer(); }
  static void SetClipboard(std::string text) { engine::Application::SetSystemCopyBuffer(std::move(text)); }
  static void OpenURL(const std::string& url) { engine::Application::OpenURL(url); }

  // The platform clock's time.
  static DateTime Now() { return DateTime::Now(); }
  static DateTime UtcNow() { return DateTime::UtcNow(); }

  // Region code back to its default, culture invariant, local zone back to the process's.
  static void ResetToDefaults();
};

}  // namespace platform::ui
