/*
 * Implements the guarded service map and the device's queries, which read peripherals, service
 * wrappers and the manager's model classification. The map hands out shared pointers, so a service
 * obtained from it stays alive even when another thread removes it meanwhile. While a source is
 * absent the queries fall back to neutral values: EmptyInfo, 0, false, null or SamplerateDefault.
 */
#include "device/link/ov_device.h"

#include "device/link/ov_device_manager.h"
#include "device/link/ov_device_seams.h"
#include "device/link/ov_service.h"
#include "device/link/ov_service_device_info.h"

namespace Ondavi {

// ---- OVServiceMap ----

std::shared_ptr<OVService> OVServiceMap::Get(const std::string& name) const {
  std::lock_guard g(m_);
  auto it = services_.find(name);
  return it == services_.end() ? nullptr : it->second;
}

void OVServiceMap::Set(const std::string& name, std::shared_ptr<OVService> service) {
  std::lock_guard g(m_);
  services_[name] = std::move(service);
}

bool OVServiceMap::Contains(const std::string& name) const {
  std::lock_guard g(m_);
  return services_.count(name) != 0;
}

bool OVServiceMap::Remove(const std::string& name) {
  // Declared before the guard because locals are destroyed in reverse order: the mutex is unlocked
  // first, then the service is released.
  std::shared_ptr<OVService> removed;  // released outside the lock
  std::lock_guard g(m_);
  auto it = services_.find(name);
  if (it == services_.end()) return false;
  removed = std::move(it->second);
  services_.erase(it);
  return true;
}

void OVServiceMap::Clear() {
  Map old;
  {
    std::lock_guard g(m_);
    // The swap empties the map under the lock; the services are released when old goes out of
    // scope, after the unlock.
    old.swap(services_);
  }
}

std::size_t OVServiceMap::Size() const {
  std::lock_guard g(m_);
  return services_.size();
}

OVServiceMap::Map OVServiceMap::Snapshot() const {
  // The copy shares the service objects but not the map, so a caller can iterate over it without
  // holding the lock.
  std::lock_guard g(m_);
  return services_;
}

// ---- OVDevice ----

OVDeviceRecorderHooks& OVDevice::RecorderHooks() {
  static OVDeviceRecorderHooks hooks;
  return hooks;
}

// The hooks are consulted only here, so filling one later adds no recorder to a device that
// already exists.
OVDevice::OVDevice() : Peripherals(*this), SessionStats(std::make_shared<OVStatistics>()) {
  const auto& hooks = RecorderHooks();
  if (hooks.CreateDataCollector) DataCollector = hooks.CreateDataCollector(*this, SamplerateDefault);
  if (hooks.CreatePressureCollector) PressureCollector = hooks.CreatePressureCollector(*this);
}

OVDevice::~OVDevice() = default;

Ondavi::DeviceInfo OVDevice::DeviceInfo() const {
  auto service = Services.GetAs<OVServiceDeviceInfo>(ServiceDeviceInfoKey);
  if (!service) return OVServiceDeviceInfo::EmptyInfo;
  return service->Info();
}

Ondavi::BrushingPressure OVDevice::BrushingPressure() const { return Peripherals.PressureSensor.BrushingPressure; }

bool OVDevice::IsElectric() const { return OVDeviceManager::IsElectric(this); }
bool OVDevice::IsAdults() const { return OVDeviceManager::IsAdults(this); }
bool OVDevice::IsPlatform3() const { return OVDeviceManager::IsPlatform3(this); }

const Ondavi::CalibrationData* OVDevice::GetCalibrationData() const {
  return CalibrationData ? &*CalibrationData : nullptr;
}

int OVDevice::GetMotorCurrentRaw() const {
  const auto& motor = Peripherals.Motor;
  return motor ? motor->CurrentRaw() : 0;
}

float OVDevice::GetMotorCurrentFiltered() const {
  const auto& motor = Peripherals.Motor;
  return motor ? motor->CurrentFiltered() : 0.0f;
}

bool OVDevice::IsMotorRunning() const {
  const auto& motor = Peripherals.Motor;
  return motor && motor->IsRunning();
}

int OVDevice::GetDefaultMotorPower() const {
  auto api = Services.GetAs<IOVServiceAPI>(ServiceAPIKey);
  return api ? api->DefaultMotorPower() : 0;
}

int OVDevice::GetSampleRate() const {
  const auto& hooks = RecorderHooks();
  // Both are needed: a collector without a SampleRate hook still reports SamplerateDefault, which
  // is 20.
  if (DataCollector && hooks.SampleRate) return hooks.SampleRate(*DataCollector);
  return SamplerateDefault;
}

}  // namespace Ondavi
