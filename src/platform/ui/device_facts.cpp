/*
 * Keeps the device settings that screens read and produces pseudo-random numbers. Random forwards
 * to one process-wide RandomSource, built on first use, so all its callers draw from a single
 * sequence that InitState restarts. Each RandomSource guards its engine with its own mutex, while
 * the region override has a separate lock.
 */
#include "platform/ui/device_facts.h"

#include <chrono>

#include "platform/tasks/clock.h"
#include "platform/ui/culture.h"

namespace platform::ui {

namespace {
std::mutex g_mutex;
std::string g_region;

RandomSource& Shared() {
  static RandomSource source;
  return source;
}
}  // namespace

RandomSource::RandomSource() {
  auto utc = Clock::Default().UtcNow().time_since_epoch().count();
  auto mono = Clock::Default().Now().time_since_epoch().count();
  // The cast keeps the low 32 bits, so the shift by 32 folds in the upper half of the UTC count.
  // Sources built at the same clock readings give the same sequence.
  engine_.seed(static_cast<std::uint32_t>(utc ^ (mono << 7) ^ (utc >> 32)));
}

void RandomSource::Seed(std::uint32_t seed) {
  std::lock_guard lock(mutex_);
  engine_.seed(seed);
}

int RandomSource::Range(int min, int max) {
  if (max <= min) return min;
  std::lock_guard lock(mutex_);
  // The distribution includes both its bounds, hence max - 1: Range(0, 3) gives 0, 1 or 2.
  return std::uniform_int_distribution<int>(min, max - 1)(engine_);
}

float RandomSource::Range(float min, float max) {
  // Written as a negated test so that a NaN bound also returns min.
  if (!(max > min)) return min;
  std::lock_guard lock(mutex_);
  // Inclusive at both ends: a fraction from 0 to 1 with 1 included.
  std::uint32_t r = engine_();
  float t = static_cast<float>(static_cast<double>(r) / 4294967295.0);
  return min + (max - min) * t;
}

float RandomSource::Value() { return Range(0.0f, 1.0f); }

double RandomSource::NextDouble() {
  std::lock_guard lock(mutex_);
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
}

void Random::InitState(std::uint32_t seed) { Shared().Seed(seed); }
int Random::Range(int min, int max) { return Shared().Range(min, max); }
float Random::Range(float min, float max) { return Shared().Range(min, max); }
float Random::value() { return Shared().Value(); }

std::string DeviceFacts::RegionCode() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_region.empty()) return g_region;
  }
  // Reached with the lock released, so the culture code never runs under it.
  std::string region = CultureInfo::CurrentCulture().RegionName();
  return region.empty() ? "US" : region;
}

void DeviceFacts::SetRegionCode(std::string code) {
  std::lock_guard lock(g_mutex);
  g_region = std::move(code);
}

void DeviceFacts::ResetToDefaults() {
  SetRegionCode("");
  CultureInfo::ResetToDefaults();
  TimeZone::SetLocal(nullptr);
}

}  // namespace platform::ui
