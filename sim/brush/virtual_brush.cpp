/*
 * Plays a brush towards a BLE central. Reads, writes and subscriptions pass the silent flag, then
 * the planned faults, then the GATT table, and end in a handler if there is one. Subscribing to
 * the sensor characteristic starts a chain of Tick calls on the link, each sending a packet and
 * scheduling the next; a new stream_generation_ ends the old chain. mutex_ guards the changing
 * state and is released before handlers, Notify and Drop are called, since handlers may come back
 * into the brush. The model number text decides which UUIDs the table gets.
 */
#include "sim/brush/virtual_brush.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "sim/brush/brush_uuids.h"

namespace sim {

using platform::ble::GattOperation;
using platform::ble::SameId;

namespace {

// The field's number is its place in info_text_ and info_raw_. Several methods read the model
// number as info_text_[0], so ModelNumber has to be 0.
int Index(DeviceInfoField f) { return static_cast<int>(f); }

Bytes TextBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// What EnterBootloader advertises after the two company id bytes when its caller gives no payload.
Bytes DefaultBootloaderPayload(Ondavi::DeviceModel model) {
  switch (model) {
    case Ondavi::DeviceModel::OrbitPro: return TextBytes("b3EA");
    case Ondavi::DeviceModel::PulsarTwo: return TextBytes("b3ES");
    default: return TextBytes("Boot");
  }
}

// Built from the model's number and a hash of the address cut to six digits, so within one run the
// same model and address give the same serial. Model number 3 and hash 42 give "OV03000042". Two
// addresses can meet on the same six digits.
std::string DefaultSerial(Ondavi::DeviceModel model, const std::string& address) {
  auto h = static_cast<unsigned>(std::hash<std::string>{}(address) % 1000000u);
  char buf[16];
  std::snprintf(buf, sizeof buf, "OV%02d%06u", static_cast<int>(model), h);
  return buf;
}

}  // namespace

// A brush has to be owned by a shared_ptr: the stream's scheduled calls hold a weak pointer to it,
// and without an owner that pointer would be empty and no packet would go out.
std::shared_ptr<VirtualBrush> VirtualBrush::Create(Ondavi::DeviceModel model, std::string address,
                                                   std::shared_ptr<platform::Clock> clock) {
  return std::make_shared<VirtualBrush>(model, std::move(address), std::move(clock));
}

VirtualBrush::VirtualBrush(Ondavi::DeviceModel model, std::string address, std::shared_ptr<platform::Clock> clock)
    : model_(model), address_(std::move(address)), clock_(clock ? std::move(clock) : platform::Clock::DefaultShared()) {
  // Zero point of the RSSI script: its steps are timed from construction, not from the call that
  // sets them.
  origin_ = clock_->Now();
  const auto& profile = ProfileOf(model);
  info_text_[Index(DeviceInfoField::ModelNumber)] = profile.model_number;
  // Reads the member, because the parameter has been moved from by now.
  info_text_[Index(DeviceInfoField::SerialNumber)] = DefaultSerial(model, address_);
  info_text_[Index(DeviceInfoField::FirmwareRevision)] = profile.firmware_revision;
  info_text_[Index(DeviceInfoField::SoftwareRevision)] = profile.software_revision;
  manufacturer_data_ = {kCompanyIdLow, kCompanyIdHigh, 0x01, static_cast<std::uint8_t>(model)};
  // BuildGatt expects the lock to be held, and the model number text to be set, since that text
  // selects the UUIDs.
  std::lock_guard lock(mutex_);
  BuildGatt();
}

// ---- GATT ----

void VirtualBrush::BuildGatt() {
  // Starts from nothing with mutex_ held by the caller, so values stored by plain writes are lost.
  // The API and bootloader write handlers survive, because they live in members and not in the
  // table.
  gatt_.Clear();
  const auto& profile = ProfileOf(model_);
  bool p3 = IsPlatform3ModelNumber(info_text_[Index(DeviceInfoField::ModelNumber)]);

  const std::pair<DeviceInfoField, const char*> info[] = {
      {DeviceInfoField::ModelNumber, uuids::kModelNumber},
      {DeviceInfoField::SerialNumber, uuids::kSerialNumber},
      {DeviceInfoField::FirmwareRevision, uuids::kFirmwareRevision},
      {DeviceInfoField::SoftwareRevision, uuids::kSoftwareRevision},
  };
  for (auto [field, uuid] : info) {
    GattCharacteristic c;
    c.uuid = uuid;
    c.readable = true;
    // The value is fetched at each read, so a changed text shows without a rebuild.
    // DeviceInfoValue locks mutex_ itself, which works because Read calls the handler after
    // releasing it.
    c.on_read = [this, field = field] { return GattReply{GattStatus::Ok, DeviceInfoValue(field)}; };
    gatt_.AddCharacteristic(uuids::kDeviceInfoService, std::move(c));
  }

  auto bootloader_char = [this] {
    GattCharacteristic c;
    c.uuid = BootloaderCharacteristicLocked();
    c.writable = true;
    c.notifiable = true;
    // Looks up the handler at the time of the write, so it can be set or replaced after the table
    // was built. It is copied under the lock and called outside it; with none set the write is
    // simply confirmed.
    c.on_write = [this](const Bytes& data) {
      WriteHandler h;
      {
        std::lock_guard lock(mutex_);
        h = bootloader_write_;
      }
      return h ? h(data) : GattStatus::Ok;
    };
    return c;
  };

  // In bootloader mode the table ends here: device information and the bootloader service, with no
  // sensor stream and no API.
  if (bootloader_) {
    gatt_.AddCharacteristic(uuids::kBootloaderService, bootloader_char());
    return;
  }

  GattCharacteristic sensor;
  // Has no subscribe handler, because Subscribe recognises this service and characteristic itself
  // and starts or stops the stream.
  sensor.uuid = uuids::kSensorData;
  sensor.notifiable = true;
  gatt_.AddCharacteristic(uuids::kSensorService, std::move(sensor));

  if (profile.has_api) {
    GattCharacteristic api;
    api.uuid = p3 ? uuids::kApiCharacteristicP3 : uuids::kApiCharacteristic;
    api.writable = true;
    api.notifiable = true;
    api.on_write = [this](const Bytes& data) {
      WriteHandler h;
      {
        std::lock_guard lock(mutex_);
        h = api_write_;
      }
      return h ? h(data) : GattStatus::Ok;
    };
    gatt_.AddCharacteristic(p3 ? uuids::kApiServiceP3 : uuids::kApiService, std::move(api));
  }
  // Platform-3 brushes take their restart-into-bootloader request on the bootloader service.
  if (p3) gatt_.AddCharacteristic(uuids::kBootloaderService, bootloader_char());
}

// Raw bytes win over the text until SetDeviceInfo is called for the same field.
Bytes VirtualBrush::DeviceInfoValue(DeviceInfoField field) const {
  std::lock_guard lock(mutex_);
  auto i = Index(field);
  return info_raw_[i] ? *info_raw_[i] : TextBytes(info_text_[i]);
}

std::string VirtualBrush::ApiService() const {
  std::lock_guard lock(mutex_);
  return IsPlatform3ModelNumber(info_text_[0]) ? uuids::kApiServiceP3 : uuids::kApiService;
}

std::string VirtualBrush::ApiCharacteristic() const {
  std::lock_guard lock(mutex_);
  return IsPlatform3ModelNumber(info_text_[0]) ? uuids::kApiCharacteristicP3 : uuids::kApiCharacteristic;
}

// For callers that already hold mutex_, such as BuildGatt; the public method below takes the lock
// and calls this one.
std::string VirtualBrush::BootloaderCharacteristicLocked() const {
  return IsPlatform3ModelNumber(info_text_[0]) ? uuids::kBootloaderCharacteristicP3 : uuids::kBootloaderCharacteristic;
}

std::string VirtualBrush::BootloaderCharacteristic() const {
  std::lock_guard lock(mutex_);
  return BootloaderCharacteristicLocked();
}

bool VirtualBrush::HasApiService() const {
  std::lock_guard lock(mutex_);
  return !bootloader_ && ProfileOf(model_).has_api;
}

void VirtualBrush::SetApiWriteHandler(WriteHandler handler) {
  std::lock_guard lock(mutex_);
  api_write_ = std::move(handler);
}

void VirtualBrush::SetBootloaderWriteHandler(WriteHandler handler) {
  std::lock_guard lock(mutex_);
  bootloader_write_ = std::move(handler);
}

// False without a link, or when the link does not take the value. The copied pointer keeps the
// link object alive even if OnDisconnected clears link_ meanwhile.
bool VirtualBrush::Notify(const std::string& service, const std::string& characteristic, Bytes value) {
  std::shared_ptr<platform::ble::PeripheralLink> link;
  {
    std::lock_guard lock(mutex_);
    link = link_;
  }
  return link && link->Notify(service, characteristic, std::move(value));
}

bool VirtualBrush::NotifyApi(Bytes value) { return Notify(ApiService(), ApiCharacteristic(), std::move(value)); }

bool VirtualBrush::NotifyBootloader(Bytes value) {
  std::string characteristic;
  {
    std::lock_guard lock(mutex_);
    characteristic = BootloaderCharacteristicLocked();
  }
  return Notify(uuids::kBootloaderService, characteristic, std::move(value));
}

// On false, fn has been dropped and will not run; there is no queue that waits for the next
// connection.
bool VirtualBrush::ScheduleAfter(platform::Clock::Duration delay, std::function<void()> fn, bool background) {
  std::shared_ptr<platform::ble::PeripheralLink> link;
  {
    std::lock_guard lock(mutex_);
    link = link_;
  }
  if (!link || !link->IsUp()) return false;
  link->ScheduleAfter(delay, std::move(fn), background);
  return true;
}

// ---- advertisement ----

void VirtualBrush::SetName(std::optional<std::string> name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}

void VirtualBrush::SetManufacturerData(Bytes data) {
  std::lock_guard lock(mutex_);
  manufacturer_data_ = std::move(data);
}

void VirtualBrush::SetManufacturerPayload(const Bytes& payload) {
  Bytes data = {kCompanyIdLow, kCompanyIdHigh};
  data.insert(data.end(), payload.begin(), payload.end());
  SetManufacturerData(std::move(data));
}

Bytes VirtualBrush::ManufacturerData() const {
  std::lock_guard lock(mutex_);
  return manufacturer_data_;
}

void VirtualBrush::SetRssi(int rssi) {
  std::lock_guard lock(mutex_);
  rssi_ = rssi;
  // Advertise lets a step that is due override rssi_, so old steps would hide the new fixed value.
  rssi_steps_.clear();
}

void VirtualBrush::SetRssiScript(std::vector<std::pair<platform::Clock::Duration, int>> steps) {
  std::lock_guard lock(mutex_);
  // Advertise takes the last step already due, which is right only in ascending order of time.
  std::sort(steps.begin(), steps.end(), [](auto& a, auto& b) { return a.first < b.first; });
  rssi_steps_ = std::move(steps);
}

void VirtualBrush::SetConnectable(bool connectable) {
  std::lock_guard lock(mutex_);
  connectable_ = connectable;
}

void VirtualBrush::SetAdvertising(bool advertising) {
  std::lock_guard lock(mutex_);
  advertising_ = advertising;
}

void VirtualBrush::SetAdvertiseWhileConnected(bool on) {
  std::lock_guard lock(mutex_);
  advertise_while_connected_ = on;
}

void VirtualBrush::SetAdvertisingInterval(platform::Clock::Duration interval) {
  std::lock_guard lock(mutex_);
  // The lower bound of 1 ms keeps a zero or negative interval from being stored.
  advertising_interval_ = std::max<platform::Clock::Duration>(interval, std::chrono::milliseconds(1));
}

void VirtualBrush::SetMaxMtu(int mtu) {
  std::lock_guard lock(mutex_);
  max_mtu_ = mtu;
}

// ---- identity ----

void VirtualBrush::SetDeviceInfo(DeviceInfoField field, const std::string& text) {
  std::lock_guard lock(mutex_);
  auto i = Index(field);
  // Taken before the text is overwritten. The table is rebuilt only when the model number crosses
  // between platform-3 and the others, since that changes the API and bootloader UUIDs; other
  // changes leave it, and values written to it, alone.
  bool was_p3 = IsPlatform3ModelNumber(info_text_[0]);
  info_text_[i] = text;
  info_raw_[i].reset();
  if (IsPlatform3ModelNumber(info_text_[0]) != was_p3) BuildGatt();
}

// Changes only what a read returns. Services and stream format still follow the text, so a raw
// model number does not turn the brush into another platform.
void VirtualBrush::SetDeviceInfoRaw(DeviceInfoField field, Bytes bytes) {
  std::lock_guard lock(mutex_);
  info_raw_[Index(field)] = std::move(bytes);
}

std::string VirtualBrush::DeviceInfoText(DeviceInfoField field) const {
  auto bytes = DeviceInfoValue(field);
  return std::string(bytes.begin(), bytes.end());
}

// ---- sensor stream ----

void VirtualBrush::SetScript(BrushingScript script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
  // A capture takes precedence over the script, so it has to go. The packet index is left alone: a
  // running stream enters the new script at its current index, not at its start.
  capture_.clear();
}

// An empty list goes back to the script.
void VirtualBrush::SetCapture(std::vector<Bytes> packets, bool loop) {
  std::lock_guard lock(mutex_);
  capture_ = std::move(packets);
  capture_loop_ = loop;
}

// Worked out anew for each packet, so a changed text or override takes effect in a running stream
// from the next Tick. Overrides go on last and win over what the model implies.
StreamFormat VirtualBrush::FormatLocked() const {
  auto f = FormatFor(model_, info_text_[Index(DeviceInfoField::ModelNumber)],
                     info_text_[Index(DeviceInfoField::FirmwareRevision)]);
  if (rate_override_) f.sample_rate = *rate_override_;
  if (length_override_) f.packet_length = *length_override_;
  if (motor_load_) f.motor = *motor_load_;
  return f;
}

StreamFormat VirtualBrush::Format() const {
  std::lock_guard lock(mutex_);
  return FormatLocked();
}

void VirtualBrush::SetSampleRate(double packets_per_second) {
  std::lock_guard lock(mutex_);
  // A rate of zero or less is ignored and leaves an earlier override in place.
  if (packets_per_second > 0) rate_override_ = packets_per_second;
}

void VirtualBrush::SetPacketLength(std::size_t length) {
  std::lock_guard lock(mutex_);
  length_override_ = length;
}

void VirtualBrush::SetMotorLoad(MotorLoad load) {
  std::lock_guard lock(mutex_);
  motor_load_ = load;
}

// Looks at packet n without advancing the stream or using up a planned fault. A looping capture of
// 3 packets answers n = 7 with packet 1; one that does not loop answers n = 3 and above with no
// bytes.
Bytes VirtualBrush::PacketAt(std::uint64_t n) const {
  std::lock_guard lock(mutex_);
  if (!capture_.empty()) {
    if (n >= capture_.size() && !capture_loop_) return {};
    return capture_[n % capture_.size()];
  }
  return GeneratePacket(script_, FormatLocked(), n);
}

// Called by Subscribe with mutex_ held. The new generation turns a Tick still waiting from an
// earlier subscription into a no-op, so subscribing twice does not double the packet rate. The
// index starts again at 0, and the first packet follows one period later, 50 ms at 20 a second.
void VirtualBrush::StartStream() {
  streaming_ = true;
  auto generation = ++stream_generation_;
  stream_index_ = 0;
  auto link = link_;
  if (!link) return;
  auto period = platform::Seconds(1.0 / std::max(0.001, FormatLocked().sample_rate));
  // Weak, so that a waiting call does not keep the brush alive; if the brush has gone, the call
  // does nothing.
  std::weak_ptr<VirtualBrush> self = weak_from_this();
  link->ScheduleAfter(period, [self, generation] {
    if (auto b = self.lock()) b->Tick(generation);
  });
}

// One step of the stream: choose the packet under the lock, send it without the lock, lock again
// to count it, then schedule the next step. The generation tells whether this chain is still the
// current one.
void VirtualBrush::Tick(std::uint64_t generation) {
  std::shared_ptr<platform::ble::PeripheralLink> link;
  Bytes packet;
  bool send = false;
  platform::Clock::Duration period;
  {
    std::lock_guard lock(mutex_);
    if (generation != stream_generation_ || !streaming_ || !link_) return;
    link = link_;
    // The lower bound on the rate avoids a division by zero and limits the period to 1000 s.
    period = platform::Seconds(1.0 / std::max(0.001, FormatLocked().sample_rate));
    // Advances even while the brush is silent, so the script runs on and the packets of that time
    // are missing, not delayed.
    auto n = stream_index_++;
    if (!capture_.empty() && n >= capture_.size() && !capture_loop_) {
      streaming_ = false;  // the recording has ended
      return;
    }
    if (!silent_) {
      packet = capture_.empty() ? GeneratePacket(script_, FormatLocked(), n) : capture_[n % capture_.size()];
      // Each of these faults hits one packet. If both are set, the malformed packet goes first and
      // the short one waits for the next.
      if (malformed_packet_) {
        packet = std::move(*malformed_packet_);
        malformed_packet_.reset();
      } else if (short_packet_) {
        // The minimum means a length above the packet's own leaves it unchanged instead of padding
        // it.
        packet.resize(std::min(packet.size(), *short_packet_));
        short_packet_.reset();
      }
      send = true;
    }
  }
  bool drop = false;
  // Only packets the link took are counted. OnConnected resets the count but not the limit, so a
  // limit of 5 drops each connection at its fifth packet until the limit is changed or cleared; 0
  // switches it off.
  if (send && link->Notify(uuids::kSensorService, uuids::kSensorData, std::move(packet))) {
    std::lock_guard lock(mutex_);
    ++packets_sent_;
    drop = drop_after_packets_ > 0 && packets_sent_ >= drop_after_packets_;
  }
  if (drop) {
    link->Drop();
    return;
  }
  std::weak_ptr<VirtualBrush> self = weak_from_this();
  // Reached also when nothing was sent, so the stream picks up again after a silence. The chain
  // ends at the generation check once the central unsubscribes or disconnects.
  link->ScheduleAfter(period, [self, generation] {
    if (auto b = self.lock()) b->Tick(generation);
  });
}

// ---- bootloader mode ----

void VirtualBrush::EnterBootloader(std::optional<Bytes> payload) {
  std::shared_ptr<platform::ble::PeripheralLink> link;
  {
    std::lock_guard lock(mutex_);
    // Only on the first entry: a second call, perhaps with another payload, would otherwise save
    // the bootloader's data as the normal advertisement.
    if (!bootloader_) saved_manufacturer_data_ = manufacturer_data_;
    bootloader_ = true;
    Bytes data = {kCompanyIdLow, kCompanyIdHigh};
    auto p = payload ? *payload : DefaultBootloaderPayload(model_);
    data.insert(data.end(), p.begin(), p.end());
    manufacturer_data_ = std::move(data);
    // After bootloader_ is set, because BuildGatt chooses the services by it.
    BuildGatt();
    link = link_;
  }
  // The connected central has discovered the old table, so the link goes down and it has to
  // connect again to see the new one.
  if (link) link->Drop();
}

void VirtualBrush::LeaveBootloader() {
  std::shared_ptr<platform::ble::PeripheralLink> link;
  {
    std::lock_guard lock(mutex_);
    if (!bootloader_) return;
    bootloader_ = false;
    // Brings back the data from before EnterBootloader, replacing whatever was set during
    // bootloader mode.
    manufacturer_data_ = saved_manufacturer_data_;
    BuildGatt();
    link = link_;
  }
  if (link) link->Drop();
}

bool VirtualBrush::InBootloader() const {
  std::lock_guard lock(mutex_);
  return bootloader_;
}

// ---- faults ----

void VirtualBrush::StopAnswering(bool silent) {
  // While silent, reads, writes and subscriptions get NoAnswer and no sensor packets go out, but
  // the link stays up and advertising is unaffected.
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

void VirtualBrush::DropLinkAfterPackets(int n) {
  std::lock_guard lock(mutex_);
  drop_after_packets_ = n;
}

void VirtualBrush::DropLinkAt(GattOperation operation, int nth) {
  std::lock_guard lock(mutex_);
  // Each entry counts for itself from this call on: nth = 1 hits the next operation of that kind,
  // and several entries can wait at once.
  op_faults_.push_back(OpFault{operation, nth, 0});
}

void VirtualBrush::WithholdWriteConfirmations(int count, std::string characteristic) {
  std::lock_guard lock(mutex_);
  withhold_count_ = count;
  withhold_characteristic_ = std::move(characteristic);
}

void VirtualBrush::SendShortPacket(std::size_t length) {
  std::lock_guard lock(mutex_);
  short_packet_ = length;
}

void VirtualBrush::SendMalformedPacket(Bytes bytes) {
  std::lock_guard lock(mutex_);
  malformed_packet_ = std::move(bytes);
}

void VirtualBrush::ClearFaults() {
  std::lock_guard lock(mutex_);
  silent_ = false;
  drop_after_packets_ = 0;
  op_faults_.clear();
  withhold_count_ = 0;
  withhold_characteristic_.clear();
  short_packet_.reset();
  malformed_packet_.reset();
}

// Needs mutex_ held. Goes through every entry even after a hit, so that each counter sees each
// operation. With entries 1 and 3 for Read, the first read drops the link, the second passes and
// the third drops it again; a used entry does not match again. Operations refused by the silent
// flag do not get this far and are not counted.
std::optional<GattStatus> VirtualBrush::OperationFault(GattOperation op) {
  std::optional<GattStatus> hit;
  for (auto& f : op_faults_) {
    if (f.op != op) continue;
    if (++f.seen == f.nth) hit = GattStatus::DropLink;
  }
  return hit;
}

// ---- observation ----

bool VirtualBrush::IsConnected() const {
  std::lock_guard lock(mutex_);
  return link_ != nullptr;
}

bool VirtualBrush::IsStreaming() const {
  std::lock_guard lock(mutex_);
  return streaming_;
}

int VirtualBrush::PacketsSent() const {
  std::lock_guard lock(mutex_);
  return packets_sent_;
}

std::vector<VirtualBrush::ReceivedWrite> VirtualBrush::Writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

int VirtualBrush::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

// ---- VirtualPeripheral ----

std::string VirtualBrush::Address() const { return address_; }

std::optional<platform::ble::AdvertisementData> VirtualBrush::Advertise(platform::Clock::TimePoint now) {
  std::lock_guard lock(mutex_);
  if (!advertising_) return std::nullopt;
  if (link_ && !advertise_while_connected_) return std::nullopt;
  // With steps at 0 s of -60 and at 5 s of -80, an advertisement at 7 s passes both and reports
  // -80. Before the first step the fixed value holds.
  int rssi = rssi_;
  for (auto& [at, value] : rssi_steps_)
    if (now - origin_ >= at) rssi = value;
  return platform::ble::AdvertisementData{name_, manufacturer_data_, rssi};
}

platform::Clock::Duration VirtualBrush::AdvertisingInterval() const {
  std::lock_guard lock(mutex_);
  return advertising_interval_;
}

bool VirtualBrush::AcceptsConnection() {
  std::lock_guard lock(mutex_);
  // One central at a time: while a link exists, further connections are refused.
  return connectable_ && !link_;
}

int VirtualBrush::MaxMtu() const {
  std::lock_guard lock(mutex_);
  return max_mtu_;
}

std::vector<platform::ble::ServiceInfo> VirtualBrush::Services() {
  std::lock_guard lock(mutex_);
  return gatt_.Describe();
}

GattReply VirtualBrush::Read(const std::string& service, const std::string& characteristic) {
  ReadHandler handler;
  Bytes value;
  {
    std::lock_guard lock(mutex_);
    if (silent_) return {GattStatus::NoAnswer, {}};
    // Comes before the look-up, so a read of an unknown characteristic counts towards a planned
    // fault too.
    if (auto f = OperationFault(GattOperation::Read)) return {*f, {}};
    auto* c = gatt_.Find(service, characteristic);
    if (!c || !c->readable) return {GattStatus::Error, {}};
    // Handler and value are copied because the table may be rebuilt once the lock is released,
    // which would leave c dangling.
    handler = c->on_read;
    value = c->value;
  }
  return handler ? handler() : GattReply{GattStatus::Ok, std::move(value)};
}

GattStatus VirtualBrush::Write(const std::string& service, const std::string& characteristic, const Bytes& data) {
  WriteHandler handler;
  bool withhold = false;
  {
    std::lock_guard lock(mutex_);
    // Recorded before any check, so Writes() also lists writes that were refused or got no answer.
    writes_.push_back(ReceivedWrite{characteristic, data});
    if (silent_) return GattStatus::NoAnswer;
    if (auto f = OperationFault(GattOperation::Write)) return *f;
    auto* c = gatt_.Find(service, characteristic);
    if (!c || !c->writable) return GattStatus::Error;
    // Uses up one withheld confirmation for each matching write to a writable characteristic. An
    // empty name matches any characteristic.
    if (withhold_count_ > 0 && (withhold_characteristic_.empty() || SameId(withhold_characteristic_, characteristic))) {
      --withhold_count_;
      withhold = true;
    }
    handler = c->on_write;
    if (!handler) c->value = data;
  }
  auto status = handler ? handler(data) : GattStatus::Ok;
  // The write has taken effect and only its confirmation is held back. A failure from the handler
  // is passed on as it is, though the count has gone down all the same.
  return withhold && status == GattStatus::Ok ? GattStatus::NoAnswer : status;
}

GattStatus VirtualBrush::Subscribe(const std::string& service, const std::string& characteristic, bool enable) {
  SubscribeHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (silent_) return GattStatus::NoAnswer;
    if (auto f = OperationFault(enable ? GattOperation::Subscribe : GattOperation::Unsubscribe)) return *f;
    auto* c = gatt_.Find(service, characteristic);
    if (!c || !c->notifiable) return GattStatus::Error;
    handler = c->on_subscribe;
    if (SameId(service, uuids::kSensorService) && SameId(characteristic, uuids::kSensorData)) {
      if (enable) {
        StartStream();
      } else {
        streaming_ = false;
        // Makes the Tick that is already scheduled return without sending.
        ++stream_generation_;
      }
    }
  }
  return handler ? handler(enable) : GattStatus::Ok;
}

// A new connection starts without a stream and with a packet count of zero; the central has to
// subscribe again. connections_ keeps counting over the brush's life.
void VirtualBrush::OnConnected(std::shared_ptr<platform::ble::PeripheralLink> link) {
  std::lock_guard lock(mutex_);
  link_ = std::move(link);
  ++connections_;
  packets_sent_ = 0;
  streaming_ = false;
  ++stream_generation_;
}

void VirtualBrush::OnDisconnected() {
  std::lock_guard lock(mutex_);
  // From here Notify and ScheduleAfter return false, and AcceptsConnection can say yes again.
  link_.reset();
  streaming_ = false;
  ++stream_generation_;
}

}  // namespace sim
