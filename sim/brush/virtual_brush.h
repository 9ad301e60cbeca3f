#pragma once
// One simulated brush on the far side of the VirtualBleCentral: advertisement, GATT table of
// its model (Device Information, sensor stream, API service, bootloader service), the sensor
// stream from a brushing script or a recorded capture, and faults.
//
// The API and bootloader characteristics confirm every write and answer nothing until later
// work plugs in a handler (SetApiWriteHandler / SetBootloaderWriteHandler) that answers with
// NotifyApi / NotifyBootloader. Everything here may be called from any thread.
//
// Create brushes with VirtualBrush::Create (they schedule work on themselves through weak
// references) or with the factories in brush_factory.h.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/core/ov_types.h"
#include "platform/ble/virtual_ble_central.h"
#include "platform/ble/virtual_peripheral.h"
#include "platform/tasks/clock.h"
#include "sim/brush/brush_model.h"
#include "sim/brush/brushing_script.h"
#include "sim/brush/gatt_database.h"

namespace sim {

enum class DeviceInfoField { ModelNumber, SerialNumber, FirmwareRevision, SoftwareRevision };

// Company identifier 0x0254, low byte first.
inline constexpr std::uint8_t kCompanyIdLow = 0x54;
inline constexpr std::uint8_t kCompanyIdHigh = 0x02;

class VirtualBrush final : public platform::ble::VirtualPeripheral,
                           public std::enable_shared_from_this<VirtualBrush> {
 public:
  // `clock` gives the origin of RSSI scripts; the stream itself runs on the central's events.
  static std::shared_ptr<VirtualBrush> Create(Ondavi::DeviceModel model, std::string address,
                                              std::shared_ptr<platform::Clock> clock = platform::Clock::DefaultShared());
  VirtualBrush(Ondavi::DeviceModel model, std::string address, std::shared_ptr<platform::Clock> clock);

  Ondavi::DeviceModel Model() const { return model_; }

  // ---- advertisement ----
  void SetName(std::optional<std::string> name);  // none: no name in the advertisement
  // Raw manufacturer-specific data (company id first); empty: none.
  void SetManufacturerData(Bytes data);
  // Company id 0x0254 followed by `payload`.
  void SetManufacturerPayload(const Bytes& payload);
  Bytes ManufacturerData() const;
  void SetRssi(int rssi);
  // Steps of (time since the brush was made, RSSI); the last step reached is in force.
  void SetRssiScript(std::vector<std::pair<platform::Clock::Duration, int>> steps);
  void SetConnectable(bool connectable);
  void SetAdvertising(bool advertising);
  // A linked brush stops advertising unless told otherwise.
  void SetAdvertiseWhileConnected(bool on);
  void SetAdvertisingInterval(platform::Clock::Duration interval);
  void SetMaxMtu(int mtu);

  // ---- identity (Device Information) ----
  void SetDeviceInfo(DeviceInfoField field, const std::string& text);
  // Any bytes, also malformed ones (non-printable, trailing zeros, empty).
  void SetDeviceInfoRaw(DeviceInfoField field, Bytes bytes);
  std::string DeviceInfoText(DeviceInfoField field) const;
  void SetModelNumber(const std::string& t) { SetDeviceInfo(DeviceInfoField::ModelNumber, t); }
  void SetSerialNumber(const std::string& t) { SetDeviceInfo(DeviceInfoField::SerialNumber, t); }
  void SetFirmwareRevision(const std::string& t) { SetDeviceInfo(DeviceInfoField::FirmwareRevision, t); }
  void SetSoftwareRevision(const std::string& t) { SetDeviceInfo(DeviceInfoField::SoftwareRevision, t); }

  // ---- sensor stream ----
  void SetScript(BrushingScript script);
  // Replays recorded packets at the model's rate instead of the script.
  void SetCapture(std::vector<Bytes> packets, bool loop = false);
  // The layout and rate in force (from the model, the model number and the firmware revision,
  // unless overridden).
  StreamFormat Format() const;
  void SetSampleRate(double packets_per_second);
  void SetPacketLength(std::size_t length);
  // The calibration and motor power the motor current follows (an ApiResponder keeps them in
  // step with its own).
  void SetMotorLoad(MotorLoad load);
  // The packet the stream sends as its n-th (from 0), faults aside.
  Bytes PacketAt(std::uint64_t n) const;

  // ---- services for later work ----
  // Direct access to the table; lock with the returned guard while touching it.
  std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex>(mutex_); }
  GattDatabase& Gatt() { return gatt_; }
  std::string ApiService() const;
  std::string ApiCharacteristic() const;
  std::string BootloaderCharacteristic() const;
  bool HasApiService() const;
  void SetApiWriteHandler(WriteHandler handler);
  void SetBootloaderWriteHandler(WriteHandler handler);
  // Notifications on the brush's characteristics; false while not linked or not subscribed.
  bool Notify(const std::string& service, const std::string& characteristic, Bytes value);
  bool NotifyApi(Bytes value);
  bool NotifyBootloader(Bytes value);
  // Runs fn after `delay` of virtual time while the link lasts (answers that take time).
  bool ScheduleAfter(platform::Clock::Duration delay, std::function<void()> fn, bool background = false);

  // ---- bootloader mode ----
  // Advertises `payload` after the company id (default: "Boot" 426F6F74; "b3EA" 62334541 on an
  // OrbitPro, "b3ES" 62334553 on a PulsarTwo), offers only Device Information and the
  // bootloader service, and drops a current link.
  void EnterBootloader(std::optional<Bytes> payload = std::nullopt);
  void LeaveBootloader();
  bool InBootloader() const;

  // ---- faults ----
  // Requests go unanswered and the stream falls silent; the link stays up.
  void StopAnswering(bool silent = true);
  // Drops the link after n sensor packets of a connection (0: never).
  void DropLinkAfterPackets(int n);
  // Drops the link at the nth (from 1) request of that kind from now on: Read, Write,
  // Subscribe, Unsubscribe.
  void DropLinkAt(platform::ble::GattOperation operation, int nth);
  // The next `count` writes (to `characteristic`, or any when empty) are taken but never confirmed.
  void WithholdWriteConfirmations(int count, std::string characteristic = "");
  // The next sensor packet is cut to `length` bytes.
  void SendShortPacket(std::size_t length);
  // The next sensor packet is replaced by `bytes`.
  void SendMalformedPacket(Bytes bytes);
  void ClearFaults();

  // ---- observation ----
  bool IsConnected() const;
  bool IsStreaming() const;
  int PacketsSent() const;  // sensor packets of the current (or last) connection
  struct ReceivedWrite {
    std::string characteristic;
    Bytes data;
  };
  std::vector<ReceivedWrite> Writes() const;
  int Connections() const;

  // ---- VirtualPeripheral ----
  std::string Address() const override;
  std::optional<platform::ble::AdvertisementData> Advertise(platform::Clock::TimePoint now) override;
  platform::Clock::Duration AdvertisingInterval() const override;
  bool AcceptsConnection() override;
  int MaxMtu() const override;
  std::vector<platform::ble::ServiceInfo> Services() override;
  GattReply Read(const std::string& service, const std::string& characteristic) override;
  GattStatus Write(const std::string& service, const std::string& characteristic, const Bytes& data) override;
  GattStatus Subscribe(const std::string& service, const std::string& characteristic, bool enable) override;
  void OnConnected(std::shared_ptr<platform::ble::PeripheralLink> link) override;
  void OnDisconnected() override;

 private:
  void BuildGatt();  // mutex_ held
  Bytes DeviceInfoValue(DeviceInfoField field) const;
  std::optional<GattStatus> OperationFault(platform::ble::GattOperation op);  // mutex_ held
  void StartStream();                                                       // mutex_ held
  void Tick(std::uint64_t generation);
  StreamFormat FormatLocked() const;
  std::string BootloaderCharacteristicLocked() const;

  const Ondavi::DeviceModel model_;
  const std::string address_;
  std::shared_ptr<platform::Clock> clock_;
  platform::Clock::TimePoint origin_;

  mutable std::mutex mutex_;
  GattDatabase gatt_;
  std::optional<std::string> name_ = std::string("Ondavi");
  Bytes manufacturer_data_;
  int rssi_ = -60;
  std::vector<std::pair<platform::Clock::Duration, int>> rssi_steps_;
  bool connectable_ = true;
  bool advertising_ = true;
  bool advertise_while_connected_ = false;
  platform::Clock::Duration advertising_interval_ = std::chrono::milliseconds(100);
  int max_mtu_ = 247;

  std::string info_text_[4];
  std::optional<Bytes> info_raw_[4];

  BrushingScript script_;
  std::vector<Bytes> capture_;
  bool capture_loop_ = false;
  std::optional<double> rate_override_;
  std::optional<std::size_t> length_override_;
  std::optional<MotorLoad> motor_load_;

  WriteHandler api_write_;
  WriteHandler bootloader_write_;

  bool bootloader_ = false;
  Bytes saved_manufacturer_data_;

  std::shared_ptr<platform::ble::PeripheralLink> link_;
  int connections_ = 0;
  bool streaming_ = false;
  std::uint64_t stream_generation_ = 0;
  std::uint64_t stream_index_ = 0;
  int packets_sent_ = 0;
  std::vector<ReceivedWrite> writes_;

  bool silent_ = false;
  int drop_after_packets_ = 0;
  struct OpFault {
    platform::ble::GattOperation op;
    int nth;
    int seen = 0;
  };
  std::vector<OpFault> op_faults_;
  int withhold_count_ = 0;
  std::string withhold_characteristic_;
  std::optional<std::size_t> short_packet_;
  std::optional<Bytes> malformed_packet_;
};

}  // namespace sim
