/*
 * Builds the record of one brushing session, saves it as JSON and plugs the recorders into the
 * device layer. Readings gather in data.AccData while collection is on; SetStats and SetProfileID
 * fill in more fields, and SessionEnded turns the whole into text and passes it to SaveRecordFile.
 * SetStats has to run before SessionEnded, since the length test adds up the side times it copies.
 * InstallRecorderHooks supplies the callbacks that create and feed the recorders; those for a
 * motor-mode change end and restart the pressure recording on the main thread.
 */
#include "device/sensing/ov_collector.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "device/core/ov_exceptions.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_log.h"
#include "device/link/ov_battery_discharge_test.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_manager.h"
#include "device/link/ov_device_manager_commands.h"
#include "device/link/ov_device_model_manager.h"
#include "device/sensing/ov_pressure_collector.h"
#include "device/sensing/ov_statistics.h"
#include "platform/tasks/clock.h"
#include "platform/text/format.h"
#include "platform/text/json.h"

namespace Ondavi {

namespace {

const Logger& Log() {
  static const Logger logger{"Ondavi.OVCollector"};
  return logger;
}

// Widening 0.1f straight to double would print 0.10000000149011612 in the file; the record's times
// and samples go through here to keep their short form.
double F(float value) { return platform::text::JsonFloat(value); }

}  // namespace

namespace recorderdetail {

// Takes the time of day as what is left after the whole days and splits its seconds: 50709 gives
// 50709 / 3600 = 14 hours, 309 / 60 = 5 minutes and 9 seconds, so 14:05:09.
std::string SortableLocalNow() {
  using namespace std::chrono;
  auto local = platform::Clock::Default().LocalNow();
  auto day = floor<days>(local);
  year_month_day ymd{day};
  auto inDay = duration_cast<seconds>(local - day);
  long long s = inDay.count();
  char buf[64];  // room for any int the compiler cannot rule out
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), s / 3600,
                (s % 3600) / 60, s % 60);
  return buf;
}

std::string RoundTripLocalNow() {
  return OVDeviceManager::RoundTripLocalText(platform::Clock::Default().UtcNow());
}

// `smaller` is called only after a full disk, so it may throw away data that the normal path still
// needs. Other exceptions from the first Save pass straight to the caller.
void SaveRecordFile(const std::string& dir, const std::string& base, std::string newData,
                    const std::function<std::string()>& smaller, const Logger& log, LogMessage retry) {
  auto file = OVLocalStore::Open(dir, base + "_" + SortableLocalNow());
  bool saved = false;
  try {
    saved = file->Save(newData);
  } catch (const DiskFullException&) {
    newData = smaller();
    log.Debug(OV_CTX(newData), retry);
    // What the failed write left goes first; the same file object then takes the shorter text.
    file->Delete();
    saved = file->Save(newData);
  }
  if (saved) {
    file->Close();
  } else {
    // The store has logged why; a half-written file would never be uploaded.
    file->Delete();
  }
}

}  // namespace recorderdetail

// ---- OVData ----

nlohmann::ordered_json OVData::ToJson() const {
  // ordered_json keeps keys in the order they are assigned, so moving a line here moves the key in
  // the file. CustomFields goes in as a string that itself holds JSON, so a reader has to parse it
  // a second time.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["Samplerate"] = Samplerate;
  j["OndaviID"] = OndaviID;
  j["Timestamp"] = Timestamp;
  j["ProfileID"] = ProfileID;
  j["ProfileName"] = ProfileName;
  j["EmailID"] = EmailID;
  j["LeftTime"] = F(LeftTime);
  j["RightTime"] = F(RightTime);
  j["UpTime"] = F(UpTime);
  j["DownTime"] = F(DownTime);
  j["NoneTime"] = F(NoneTime);
  j["TargetDuration"] = TargetDuration;
  j["OVCoreVersion"] = OVCoreVersion;
  j["CustomFields"] = CustomFields;
  auto acc = nlohmann::ordered_json::array();
  for (const OVDataPoint& p : AccData) {
    nlohmann::ordered_json s = nlohmann::ordered_json::object();
    s["X"] = F(p.X);
    s["Y"] = F(p.Y);
    s["Z"] = F(p.Z);
    s["L"] = p.L;
    acc.push_back(std::move(s));
  }
  j["AccData"] = std::move(acc);
  return j;
}

// ---- OVCollector ----

OVCollector::OVCollector(int samplerate) {
  data.Samplerate = samplerate;
  data.TargetDuration = DefaultTargetDuration;
  OVBackend::RegisterFolderForUpload(sensorsDir, OVBackend::Endpoint::SENSORS);
}

// Walks two fixed tables, so the result has 4 x 4 = 16 times in the same order on each call.
// BrushingPressure::Good is written as "moderate", and a side without statistics gets four zeros
// rather than being left out. Brushing without a side is not in here.
OVCollector::PressureDict OVCollector::GetPressureDict(const OVStatistics& stats) {
  static const std::pair<BrushingDirection, const char*> sides[] = {{BrushingDirection::Up, "up"},
                                                                    {BrushingDirection::Down, "down"},
                                                                    {BrushingDirection::Left, "left"},
                                                                    {BrushingDirection::Right, "right"}};
  static const std::pair<BrushingPressure, const char*> classes[] = {{BrushingPressure::None, "none"},
                                                                     {BrushingPressure::Low, "low"},
                                                                     {BrushingPressure::Good, "moderate"},
                                                                     {BrushingPressure::High, "high"}};
  PressureDict dict;
  for (const auto& [side, sideKey] : sides) {
    std::shared_ptr<PressureStats> sideStats = stats.GetPressureStats(side);
    PressureClassTimes times;
    for (const auto& [pressure, classKey] : classes)
      times.emplace_back(classKey, sideStats ? sideStats->GetTime(pressure) : 0.0f);
    dict.emplace_back(sideKey, std::move(times));
  }
  return dict;
}

nlohmann::ordered_json OVCollector::PressureDictJson(const PressureDict& dict) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const auto& [side, times] : dict) {
    nlohmann::ordered_json inner = nlohmann::ordered_json::object();
    for (const auto& [pressure, seconds] : times) inner[pressure] = F(seconds);
    j[side] = std::move(inner);
  }
  return j;
}

void OVCollector::SetProfileID(const std::string& profileID, bool isName) {
  if (isName) {
    data.ProfileName = profileID;
    data.ProfileID.clear();
  } else {
    data.ProfileID = profileID;
    data.ProfileName.clear();
  }
  data.EmailID = OVCore::AccountID();
}

// Copies the times as they stand now; seconds added to the statistics later do not reach the
// record until the next call. Missing direction statistics give zero for all five times, which
// IsTooShort then takes for a short session.
void OVCollector::SetStats(const OVStatistics& stats) {
  SetCustomField("PressureTimes", PressureDictJson(GetPressureDict(stats)));
  std::shared_ptr<DirectionStats> sides = stats.GetDirectionStats();
  auto time = [&](BrushingDirection d) { return sides ? sides->GetTime(d) : 0.0f; };
  data.LeftTime = time(BrushingDirection::Left);
  data.RightTime = time(BrushingDirection::Right);
  data.UpTime = time(BrushingDirection::Up);
  data.DownTime = time(BrushingDirection::Down);
  data.NoneTime = time(BrushingDirection::None);
}

void OVCollector::SetCustomField(const std::string& key, nlohmann::ordered_json value) {
  customFields[key] = std::move(value);
}

void OVCollector::SetTargetDuration(int duration) {
  Log().Debug(OV_CTX(duration), "Target session duration set.");
  data.TargetDuration = duration;
}

// Readings that come while collection is off are dropped without a log line.
void OVCollector::AddReading(float x, float y, float z, const std::string& label) {
  if (!shouldCollect) return;
  data.AccData.push_back(OVDataPoint{x, y, z, label});
}

// The test uses the side times, not the number of samples: 12 s without a side plus 6, 5, 4 and 2
// s on the sides make 29 s, too short, while exactly 30 s is kept.
bool OVCollector::IsTooShort() const {
  float total = data.NoneTime;
  total += data.LeftTime;
  total += data.RightTime;
  total += data.UpTime;
  total += data.DownTime;
  return total < static_cast<float>(MinSeconds);
}

void OVCollector::ClearData() {
  data.AccData.clear();
  customFields = nlohmann::ordered_json::object();
}

std::string OVCollector::RecordText() const { return platform::text::DumpJson(data.ToJson()); }

// Stamps the record first and then builds the text. RecordText alone leaves the stamp untouched,
// so the retry text after a full disk carries the same time as the first attempt.
std::string OVCollector::GetJson() {
  data.Timestamp = recorderdetail::RoundTripLocalNow();
  return RecordText();
}

// Neither a dropped nor a saved session empties the record here; ClearData is left to the caller.
// Only the full-disk retry removes the samples.
void OVCollector::SessionEnded() {
  Log().Debug("Brushing sessison finished.");
  if (IsTooShort()) {
    const int minSeconds = MinSeconds;
    const int Samplerate = data.Samplerate;
    const auto sampleCount = data.AccData.size();
    Log().Debug(OV_CTX(minSeconds, Samplerate, sampleCount), "Sesison too short, dropping.");
    return;
  }
  // The custom fields and the version have to be in `data` before GetJson, which builds the text
  // from it.
  data.CustomFields = platform::text::DumpJson(customFields);
  data.OVCoreVersion = OVCore::Version();
  std::string newData = GetJson();
  Log().Trace(OV_CTX(newData), "Saving brushing session data.");
  recorderdetail::SaveRecordFile(
      sensorsDir, sensorsFilenameBase, std::move(newData),
      [this] {
        data.AccData.clear();
        return RecordText();
      },
      Log(), "Retrying save without acceleration data.");
}

// ---- hooks ----

namespace {

// The end of the pressure recording before a motor-mode change (main thread). The record is
// emptied once its file is written, so a session that ends before the restart does not
// write the same samples again.
void EndPressureRecordingNow(OVDevice& device) {
  std::shared_ptr<OVPressureCollector> recorder = device.PressureCollector;
  if (!recorder) return;
  try {
    recorder->SessionEnded();
    recorder->ClearData();
  } catch (const std::exception& e) {
    Log().Error(e, "Pressure session couldn't be saved.");
  }
  // Reached after a failed save too, so collection stops either way; ClearData was skipped in that
  // case.
  recorder->SetDataCollection(false);
}

// The restart after the change (main thread); nothing when the session has ended meanwhile.
void RestartPressureRecordingNow(OVDevice& device) {
  std::shared_ptr<OVPressureCollector> recorder = device.PressureCollector;
  if (!recorder || !device.BrushingSessionActive.load()) return;
  // Still collecting with samples: the end never ran (its hand-over was dropped).
  if (recorder->shouldCollect && !recorder->IsEmpty()) EndPressureRecordingNow(device);
  // Collection is switched on last, so no reading is taken before the record has been emptied and
  // given the brush's current fields.
  recorder->ClearData();
  recorder->SetFields(device);
  recorder->SetDataCollection(true);
}

// Runs `step` with the device on the main thread; the brush object is kept alive until then.
void OnMainThread(OVDevice& device, void (*step)(OVDevice&)) {
  // lock() gives nothing when no shared_ptr owns the device or its last owner is already gone. The
  // step can then only run at once on the main thread; from another thread it is dropped, because
  // nothing would keep the device alive until the hand-over.
  std::shared_ptr<OVDevice> keep = device.weak_from_this().lock();
  if (!keep) {
    if (OVCore::IsOnMainThread()) step(device);
    return;
  }
  OVCore::RunOnMainThread([keep, step] { step(*keep); });
}

}  // namespace

void InstallRecorderHooks() {
  auto& device = OVDevice::RecorderHooks();
  device.CreateDataCollector = [](OVDevice&, int sampleRate) {
    return std::make_shared<OVCollector>(sampleRate);
  };
  device.CreatePressureCollector = [](OVDevice&) { return std::make_shared<OVPressureCollector>(); };
  device.SampleRate = [](const OVCollector& collector) { return collector.GetSamplerate(); };

  auto& model = OVDeviceModelManager::RecorderHooks();
  model.SetOndaviID = [](OVCollector& collector, const std::string& serial) {
    collector.SetOndaviID(serial);
  };
  model.SetSampleRate = [](OVCollector& collector, int sampleRate) { collector.SetSamplerate(sampleRate); };
  model.AddReading = [](OVCollector& collector, float x, float y, float z, const std::string& label) {
    collector.AddReading(x, y, z, label);
  };
  model.GetTargetDuration = [](const OVCollector& collector) { return collector.GetTargetDuration(); };
  model.AddPressureReading = [](OVPressureCollector& collector, BrushingPressure newPressure,
                                int motorCurrentRaw, int batteryVoltageRaw, BatteryLevel batteryLevel,
                                BrushingDirection direction, int force, int dynamics) {
    // AddReading has no parameter for the pressure class, so the field is set first.
    collector.newPressure = newPressure;
    collector.AddReading(motorCurrentRaw, batteryVoltageRaw, static_cast<int>(batteryLevel),
                         static_cast<int>(direction), force, dynamics);
  };

  OVDeviceCommands::EndPressureRecording = [](OVDevice& d) { OnMainThread(d, &EndPressureRecordingNow); };
  OVDeviceCommands::RestartPressureRecording = [](OVDevice& d) {
    OnMainThread(d, &RestartPressureRecordingNow);
  };

  // A sensing device that is not an OVDevice is ignored. Each recorder has its own try block, so a
  // failed save of the brushing session does not cost the pressure session.
  BatteryDischargeTest::DeviceHooks().EndRecordings = [](OVSensingDevice& sensing) {
    auto* d = dynamic_cast<OVDevice*>(&sensing);
    if (!d) return;
    try {
      if (d->DataCollector) d->DataCollector->SessionEnded();
    } catch (const std::exception& e) {
      Log().Error(e, "Brushing session couldn't be saved.");
    }
    try {
      if (d->PressureCollector) d->PressureCollector->SessionEnded();
    } catch (const std::exception& e) {
      Log().Error(e, "Pressure session couldn't be saved.");
    }
  };
}

}  // namespace Ondavi
