/*
 * Routes connection events and sensor packets to the handler for the device's model. The
 * constructor fills a table keyed by model and state; StateMachine looks up the entry, checks the
 * length of sensor packets and calls the handler with the event's data. The handlers rely on that
 * check when they index into a packet, so they should be reached through StateMachine. The
 * recorder hooks are shared by all managers, while the table and the motor actions belong to one
 * object.
 */
#include "device/link/ov_device_model_manager.h"

#include "device/core/ov_log.h"
#include "device/link/ov_characteristic_notification.h"
#include "device/link/ov_device.h"

namespace Ondavi {

namespace {
const Logger logger{"Ondavi.OVDeviceModelManager"};

template <class T>
std::size_t HashOf(const T& value) {
  return std::hash<T>{}(value);
}

// Preferred over the template for an optional version, as a plain function wins over an equally
// good template. A missing revision hashes to 0.
std::size_t HashOf(const std::optional<Version>& version) {
  return version ? std::hash<Version>{}(*version) : 0;
}
}  // namespace

bool OVDeviceModelManager::StateKey::EqualityComparer::operator()(const StateKey& a,
                                                                  const StateKey& b) const {
  return a.info.DeviceModel == b.info.DeviceModel && a.info.SoftwareRevision == b.info.SoftwareRevision &&
         a.info.FirmwareRevision == b.info.FirmwareRevision && a.state == b.state;
}

// Uses the same four fields as the comparison above. A field hashed here but not compared there
// would let equal keys land in different buckets and lookups fail.
std::size_t OVDeviceModelManager::StateKey::EqualityComparer::operator()(const StateKey& key) const {
  return HashOf(static_cast<int>(key.info.DeviceModel)) ^ HashOf(key.info.SoftwareRevision) ^
         HashOf(key.info.FirmwareRevision) ^ HashOf(static_cast<int>(key.state));
}

OVModelRecorderHooks& OVDeviceModelManager::RecorderHooks() {
  static OVModelRecorderHooks hooks;
  return hooks;
}

OVDeviceModelManager::OVDeviceModelManager(OVConnectionManager* connectionManager)
    : connectionManager(connectionManager) {
  RegisterCallbacks();
}

// Used for both registering and lookup, so the device's real revisions never enter the key: one
// entry serves all firmware of a model, and handlers that depend on firmware test it themselves.
OVDeviceModelManager::StateKey OVDeviceModelManager::CreateKeyFromModel(DeviceModel model,
                                                                        ConnectionManagerState state) {
  return StateKey(Ondavi::DeviceInfo(model), state);
}

// A second registration for the same key replaces the first.
void OVDeviceModelManager::RegisterSMCallback(const StateKey& key, Handler handler) {
  callbacks.insert_or_assign(key, std::move(handler));
}

void OVDeviceModelManager::RegisterMotorStateCallbacks(MotorStateAction motorOn, MotorStateAction motorOff) {
  onMotorTurnedOn = std::move(motorOn);
  onMotorTurnedOff = std::move(motorOff);
}

void OVDeviceModelManager::Register(DeviceModel model, ConnectionManagerState state,
                                    void (OVDeviceModelManager::*handler)(const DevicePtr&, std::any&)) {
  // The stored function holds this manager's address, so it may only be called while the manager
  // lives at that place.
  RegisterSMCallback(
      CreateKeyFromModel(model, state),
      [this, handler](const DevicePtr& device, std::any& extraData) { (this->*handler)(device, extraData); });
}

// Models without a DeviceReady entry simply skip that state, as StateMachine returns when it finds
// no entry. DeviceModel::Unknown has no entries at all.
void OVDeviceModelManager::RegisterCallbacks() {
  using S = ConnectionManagerState;
  using M = DeviceModel;
  using Self = OVDeviceModelManager;
  Register(M::Gen2015, S::DeviceInfoRead, &Self::OnConnected);
  Register(M::Gen2015, S::SensorsNotification, &Self::OnSensorsNotification);
  Register(M::Gen2016, S::DeviceInfoRead, &Self::OnConnected2016);
  Register(M::Gen2016, S::SensorsNotification, &Self::OnSensorsNotification2016);
  Register(M::Gen2017, S::DeviceInfoRead, &Self::OnConnected2017);
  Register(M::Gen2017, S::SensorsNotification, &Self::OnSensorsNotification2017);
  Register(M::Pulsar, S::DeviceInfoRead, &Self::OnConnectedElectric);
  Register(M::Pulsar, S::SensorsNotification, &Self::OnSensorsNotificationElectric);
  Register(M::Orbit, S::DeviceInfoRead, &Self::OnConnectedAdults);
  Register(M::Orbit, S::DeviceReady, &Self::OnReadyAdults);
  Register(M::Orbit, S::SensorsNotification, &Self::OnSensorsNotificationAdults);
  Register(M::PulsarTwo, S::DeviceInfoRead, &Self::OnConnectedTwo);
  Register(M::PulsarTwo, S::DeviceReady, &Self::OnReadyTwo);
  Register(M::PulsarTwo, S::SensorsNotification, &Self::OnSensorsNotificationTwo);
  Register(M::OrbitPro, S::DeviceInfoRead, &Self::OnConnectedP3);
  Register(M::OrbitPro, S::DeviceReady, &Self::OnReadyAdults);
  Register(M::OrbitPro, S::SensorsNotification, &Self::OnSensorsNotificationAdults);
}

// A missing firmware revision is compared as Version::Zero().
bool OVDeviceModelManager::IsGen2016Doubled(const Ondavi::DeviceInfo& info) {
  return info.FirmwareRevision.value_or(Version::Zero()) <= Gen2016DoubledUpTo;
}

// The least number of bytes the model's handlers need. The 8 of Gen2017 and doubled Gen2016 covers
// index 7, which their handlers copy to index 6; other Gen2016 firmware skips that copy and needs
// 7.
std::size_t OVDeviceModelManager::RequiredPacketLength(const Ondavi::DeviceInfo& info) {
  switch (info.DeviceModel) {
    case DeviceModel::Gen2015:
      return 7;
    case DeviceModel::Gen2016:
      return IsGen2016Doubled(info) ? 8 : 7;
    case DeviceModel::Gen2017:
      return 8;
    case DeviceModel::Pulsar:
      return 11;
    case DeviceModel::PulsarTwo:
    case DeviceModel::Orbit:
    case DeviceModel::OrbitPro:
      return 12;
    case DeviceModel::Unknown:
      break;
  }
  return 0;
}

std::vector<std::uint8_t>* OVDeviceModelManager::PacketOf(std::any& extraData) {
  auto* notification = std::any_cast<OVCharacteristicNotification>(&extraData);
  return notification ? &notification->Data : nullptr;
}

// Does nothing for a null device or a state without a handler. A sensor packet that is missing or
// too short is dropped before the handler sees it.
void OVDeviceModelManager::StateMachine(const DevicePtr& device, ConnectionManagerState state,
                                        std::any extraData) {
  if (!device) return;
  Ondavi::DeviceInfo info = device->DeviceInfo();
  auto it = callbacks.find(CreateKeyFromModel(info.DeviceModel, state));
  if (it == callbacks.end()) {
    logger.Debug("Callback key not found.");
    return;
  }
  if (state == ConnectionManagerState::SensorsNotification) {
    std::vector<std::uint8_t>* packet = PacketOf(extraData);
    std::size_t required = RequiredPacketLength(info);
    if (!packet || packet->size() < required) {
      // A brush sending the wrong layout would log at its packet rate: once per connection.
      if (shortPacketLogged_.insert(device->Address).second) {
        const std::string& Address = device->Address;
        std::size_t length = packet ? packet->size() : 0;
        logger.Warn(OV_CTX(Address, length, required), "Sensor packet too short, dropped.");
      }
      return;
    }
  }
  // Passed by reference, so the handlers that call each other share one packet and see each
  // other's changes.
  it->second(device, extraData);
}

}  // namespace Ondavi
