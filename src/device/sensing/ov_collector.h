#pragma once
// The sensor recording of one brush's brushing session (OVCollector with its record OVData):
// the acceleration of every sensor packet, the seconds per side, the per-side pressure
// seconds and free custom fields. Ending a session writes the record as one JSON file into
// the store folder "sensorsData", which the backend client uploads to its SENSORS endpoint.
//
// Every brush object owns one (OVDevice::DataCollector); InstallRecorderHooks() makes the
// device objects create them and the model handlers feed them.
//
// Threads: samples, session start and session end come from the main thread; nothing here
// is locked.

#include <concepts>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/format.h"

namespace Ondavi {

class OVStatistics;
class Logger;
struct LogMessage;

// One sensor packet: acceleration in g and a label (always "N/A").
struct OVDataPoint {
  float X = 0.0f;
  float Y = 0.0f;
  float Z = 0.0f;
  std::string L;
};

// The sensor record; the fields are the file's keys, in this order.
struct OVData {
  int Samplerate = 0;
  std::string OndaviID;
  std::string Timestamp;
  std::string ProfileID;
  std::string ProfileName;
  std::string EmailID;
  float LeftTime = 0.0f;
  float RightTime = 0.0f;
  float UpTime = 0.0f;
  float DownTime = 0.0f;
  float NoneTime = 0.0f;
  // A map field: never set and, like every map field, not written. The per-side pressure
  // seconds travel inside CustomFields.
  std::map<std::string, std::map<std::string, float>> PressureTimes;
  int TargetDuration = 120;
  std::string OVCoreVersion;
  // The custom fields as the text of one JSON object.
  std::string CustomFields;
  std::vector<OVDataPoint> AccData;

  // The record as the file holds it (keys in field order, map fields left out).
  nlohmann::ordered_json ToJson() const;
};

class OVCollector {
 public:
  static constexpr int MinSeconds = 30;
  static constexpr int DefaultTargetDuration = 120;
  static inline const std::string sensorsDir = "sensorsData";
  static inline const std::string sensorsFilenameBase = "session";
  static inline const std::string DateTimeFormat = "o";

  // Per side ("up", "down", "left", "right") the seconds per pressure class ("none", "low",
  // "moderate", "high"), both in this order.
  using PressureClassTimes = std::vector<std::pair<std::string, float>>;
  using PressureDict = std::vector<std::pair<std::string, PressureClassTimes>>;

  // A new record with the sample rate and a target duration of 120 s; registers "sensorsData"
  // for upload (a folder registered before keeps its first registration).
  explicit OVCollector(int samplerate);

  static PressureDict GetPressureDict(const OVStatistics& stats);
  // The dictionary as nested JSON objects in its order.
  static nlohmann::ordered_json PressureDictJson(const PressureDict& dict);

  void SetSamplerate(int samplerate) { data.Samplerate = samplerate; }
  int GetSamplerate() const { return data.Samplerate; }
  void SetOndaviID(const std::string& serial) { data.OndaviID = serial; }
  int GetTargetDuration() const { return data.TargetDuration; }

  // The text goes to "ProfileName" when isName is set, else to "ProfileID"; the other of the
  // two is emptied, so a session never carries the id of an earlier profile. "EmailID" is the
  // account id now.
  void SetProfileID(const std::string& profileID, bool isName);
  // The custom field "PressureTimes" and the five side times.
  void SetStats(const OVStatistics& stats);
  // Adds or replaces a custom field; a new key goes last.
  void SetCustomField(const std::string& key, nlohmann::ordered_json value);
  // Floats as their shortest text. Only a float picks this form; ints and texts go to the one
  // above unchanged.
  template <class F>
  requires std::same_as<F, float>
  void SetCustomField(const std::string& key, F value) {
    SetCustomField(key, nlohmann::ordered_json(platform::text::JsonFloat(value)));
  }
  void SetTargetDuration(int duration);
  // One sample while collecting.
  void AddReading(float x, float y, float z, const std::string& label);
  bool IsEmpty() const { return data.AccData.empty(); }
  // Less than 30 s of side time, the time without a side included.
  bool IsTooShort() const;
  void SetDataCollection(bool collect) { shouldCollect = collect; }
  // Empties the samples and the custom fields; the other fields stay.
  void ClearData();
  // Sets "Timestamp" to now and returns the record's JSON text.
  std::string GetJson();
  // Writes the "session_..." file unless the session is too short. A full disk costs the
  // samples, not the file. Failures of the retried save reach the caller.
  void SessionEnded();

  OVData data;
  // The custom fields in the order they were first set.
  nlohmann::ordered_json customFields = nlohmann::ordered_json::object();
  bool shouldCollect = false;

 private:
  std::string RecordText() const;
};

// Makes every new brush object create its sensor and pressure recorders and lets the model
// handlers, the motor-mode change and the battery-discharge test use them. Call once before
// OVCore::Initialise (again after the hooks were reset).
void InstallRecorderHooks();

namespace recorderdetail {
// The local time now in the sortable form "yyyy-MM-ddTHH:mm:ss".
std::string SortableLocalNow();
// The local time now in the round-trip form, seven fraction digits and the offset.
std::string RoundTripLocalNow();
// Writes `newData` into a new local-store file of `dir` named "<base>_<SortableLocalNow()>".
// When the disk is full, `log` writes `retry` (with the text `smaller` returns, as from where
// `retry` was made) and that text is written instead. A file that could not be written is deleted.
void SaveRecordFile(const std::string& dir, const std::string& base, std::string newData,
                    const std::function<std::string()>& smaller, const Logger& log, LogMessage retry);
}  // namespace recorderdetail

}  // namespace Ondavi
