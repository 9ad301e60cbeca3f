#pragma once
// OVServiceDeviceInfo: reads model number, serial number, firmware and software revision
// one after the other from the Device Information service, cleans them, applies the fixed
// corrections and fills a DeviceInfo. One object per connection; a new read task on the
// same object reads only the fields that have not been answered yet.
//
// A field counts as read once the brush has answered it, also when the answer is empty after
// cleaning, so a brush cannot hold the read forever with empty values.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "device/link/ov_device_info.h"
#include "device/link/ov_service.h"

namespace Ondavi {

class OVServiceDeviceInfo : public OVService {
 public:
  // null when the read stopped early.
  using InfoRetrievedAction = std::function<void(const std::string& address, std::shared_ptr<DeviceInfo> info)>;

  static inline const std::string DeviceInfoServiceUUID = "0000180a-0000-1000-8000-00805f9b34fb";
  static inline const std::string ModelNumberUUID = "00002a24-0000-1000-8000-00805f9b34fb";
  static inline const std::string SerialNumberUUID = "00002a25-0000-1000-8000-00805f9b34fb";
  static inline const std::string FirmwareRevisionUUID = "00002a26-0000-1000-8000-00805f9b34fb";
  static inline const std::string SoftwareRevisionUUID = "00002a28-0000-1000-8000-00805f9b34fb";
  // The model-number text that one-bit corruptions are corrected to.
  static inline const std::string ElectricModelNumber = "OndaviElectric";

  // The identity of a brush without a Device Information service: every field empty.
  static inline const DeviceInfo EmptyInfo{};

  explicit OVServiceDeviceInfo(std::string address);

  // Worker task: reads the four values in order, waiting for each. Hands the filled info to
  // the main-thread dispatcher; when the task is told to stop (the current task's stop token,
  // or `stop`), reports null on this thread instead.
  void ReadDeviceInfo(InfoRetrievedAction infoRetrieved, std::stop_token stop = {});

  // Remembers the current read; asks the brush unless the field was already answered.
  void ReadCharacteristic(const std::string& characteristic, const std::string& characteristicCheck,
                          const std::string& field);
  // Repeats the current read.
  void ReadCharacteristic() override;
  using OVService::ReadCharacteristic;

  // A snapshot of the info being filled.
  DeviceInfo Info() const;
  // The value of a field ("ModelNumber", "SerialNumber", "FirmwareRevision",
  // "SoftwareRevision") as text; "" when unset or for any other name.
  std::string FieldValue(const std::string& field) const;
  // Whether the brush has answered that field.
  bool FieldAnswered(const std::string& field) const;

  // ---- the cleaning and correction rules ----
  // Drops trailing bytes outside 32..126, replaces other such bytes by 'b'. `replaced` gets
  // the replaced bytes in order.
  static std::string CleanValue(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>* replaced = nullptr);
  // A text of ElectricModelNumber's length one bit away from it becomes ElectricModelNumber.
  static std::string CorrectModelNumber(const std::string& modelNumber);
  // The fixed revision corrections for the model, then only digits and '.' kept (and the
  // dots at both ends dropped when the result ends in '.').
  static std::string CorrectSoftwareRevision(const std::string& modelNumber, const std::string& text);

 private:
  void OnRead(const std::string& field, const std::string& expected, const std::string& characteristicUUID,
              const std::vector<std::uint8_t>& bytes);
  void StoreValue(const std::string& field, const std::string& value);
  bool AnsweredLocked(const std::string& field) const;

  mutable std::mutex infoMutex_;
  std::condition_variable_any infoChanged_;
  DeviceInfo info_;
  bool answered_[4] = {false, false, false, false};
  std::string currentCharacteristic_;
  std::string currentCharacteristicCheck_;
  std::string currentField_;
};

}  // namespace Ondavi
