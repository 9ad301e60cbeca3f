// The offline-session files: one compact JSON object per session in "OfflineSessions".

#include <cmath>
#include <cstdio>

#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "device/core/ov_exceptions.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_log.h"
#include "device/link/ov_device_manager.h"
#include "device/protocol/ov_offline_session.h"
#include "device/protocol/ov_protocol_text.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace Ondavi {

namespace {
const Logger logger{"Ondavi.OVDeviceManager"};

// A text member: quotes and backslash escaped, the usual short escapes, every other
// character outside printable ASCII as \u and four lower-case hexadecimal digits of its
// UTF-16 code units. An empty text is a missing one: null.
void AppendText(std::string& out, const std::string& text) {
  if (text.empty()) {
    out += "null";
    return;
  }
  out += '"';
  for (char16_t c : platform::text::ToUtf16(text)) {
    switch (c) {
      case u'"': out += "\\\""; break;
      case u'\\': out += "\\\\"; break;
      case u'\b': out += "\\b"; break;
      case u'\f': out += "\\f"; break;
      case u'\n': out += "\\n"; break;
      case u'\r': out += "\\r"; break;
      case u'\t': out += "\\t"; break;
      default:
        if (c >= 32 && c <= 126) {
          out += static_cast<char>(c);
        } else {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        }
    }
  }
  out += '"';
}

// A float in the general format with up to seven significant digits ("12.5", "1E-05").
// Not-a-number and infinities have no JSON form and are written as 0.
void AppendFloat(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out += '0';
    return;
  }
  std::string text = platform::text::FormatFloatG(value, 7);
  for (char& ch : text)
    if (ch == 'e') ch = 'E';
  out += text;
}

// Adds a member name to the outermost object. The length decides on the comma: while the text is
// only the opening brace (size 1) the member is the first one. Nested objects can't use this, as
// the text is longer by then. The key is not escaped, so it must be a plain literal.
void AppendKey(std::string& out, const char* key) {
  if (out.size() > 1) out += ',';
  out += '"';
  out += key;
  out += "\":";
}

// The return after the switch catches a value outside the four cases, which then counts as none.
// Good is written as "moderate".
const char* PressureKey(BrushingPressure pressure) {
  switch (pressure) {
    case BrushingPressure::None: return "none";
    case BrushingPressure::Low: return "low";
    case BrushingPressure::Good: return "moderate";
    case BrushingPressure::High: return "high";
  }
  return "none";
}
}  // namespace

std::string OVDeviceManager::RoundTripLocalText(platform::Clock::UtcTimePoint utc) {
  return logdetail::RoundTripLocalText(utc);
}

// Appends the members one after another to a single text. The set varies: a session has either
// Timestamp or TimeSinceBoot, and TargetDuration only when it is not 0. The device info is copied
// once, so serial number, model and firmware come from the same state.
std::string OVDeviceManager::OfflineSessionJson(const OVDevice& device, const OfflineBrushingSession& session) {
  const Ondavi::DeviceInfo info = device.DeviceInfo();
  std::string out = "{";
  AppendKey(out, "OndaviID");
  AppendText(out, info.SerialNumber);
  bool valid = !session.timeIsSinceBoot;
  AppendKey(out, "TimestampValid");
  AppendText(out, valid ? "True" : "False");
  if (valid) {
    AppendKey(out, "Timestamp");
    AppendText(out, RoundTripLocalText(platform::Clock::UtcTimePoint(session.GetSessionStartTimeUTC().time_since_epoch())));
  } else {
    AppendKey(out, "TimeSinceBoot");
    AppendText(out, protocoldetail::DurationText(session.startTime));
  }
  AppendKey(out, "EmailID");
  AppendText(out, OVCore::AccountID());

  auto directions = session.Stats.GetDirectionStats();
  // Without direction statistics each time is 0, so the five members are still written.
  auto directionTime = [&](BrushingDirection d) { return directions ? directions->GetTime(d) : 0.0f; };
  AppendKey(out, "UpTime");
  AppendFloat(out, directionTime(BrushingDirection::Up));
  AppendKey(out, "DownTime");
  AppendFloat(out, directionTime(BrushingDirection::Down));
  AppendKey(out, "LeftTime");
  AppendFloat(out, directionTime(BrushingDirection::Left));
  AppendKey(out, "RightTime");
  AppendFloat(out, directionTime(BrushingDirection::Right));
  AppendKey(out, "NoneTime");
  AppendFloat(out, directionTime(BrushingDirection::None));

  AppendKey(out, "PressureTimes");
  out += '{';
  const std::pair<BrushingDirection, const char*> sides[] = {{BrushingDirection::Up, "up"},
                                                              {BrushingDirection::Down, "down"},
                                                              {BrushingDirection::Left, "left"},
                                                              {BrushingDirection::Right, "right"}};
  // The nested objects keep their own first-member flags, because the length test of AppendKey
  // only works at the start of the text.
  bool firstSide = true;
  for (const auto& [side, sideKey] : sides) {
    if (!firstSide) out += ',';
    firstSide = false;
    out += '"';
    out += sideKey;
    out += "\":{";
    // A side without pressure statistics gets four zeros, so PressureTimes has 4 sides with 4
    // classes, 16 numbers, for each session.
    auto stats = session.Stats.GetPressureStats(side);
    bool firstClass = true;
    for (BrushingPressure p : {BrushingPressure::None, BrushingPressure::Low, BrushingPressure::Good,
                               BrushingPressure::High}) {
      if (!firstClass) out += ',';
      firstClass = false;
      out += '"';
      out += PressureKey(p);
      out += "\":";
      AppendFloat(out, stats ? stats->GetTime(p) : 0.0f);
    }
    out += '}';
  }
  out += '}';

  AppendKey(out, "ModelNumber");
  AppendText(out, info.ModelNumber);
  AppendKey(out, "FirmwareVersion");
  AppendText(out, info.FirmwareRevisionText());
  // Loaded once, so the value tested against 0 is also the one written, even if another thread
  // changes it in between.
  int targetDuration = device.InitialOfflineTargetDuration.load();
  if (targetDuration != 0) {
    AppendKey(out, "TargetDuration");
    out += std::to_string(targetDuration);
  }
  out += '}';
  return out;
}

// Writes one file per session, then asks for the upload. A failed session is logged and makes the
// result false, but the loop goes on. An empty list gives true and still starts the upload; a null
// device gives false before anything is done.
bool OVDeviceManager::OnOfflineDataRead(const std::shared_ptr<OVDevice>& device,
                                        const std::vector<OfflineBrushingSession>& brushingSessions) {
  if (!device) return false;
  bool allWritten = true;
  int written = 0;
  for (const auto& session : brushingSessions) {
    // The name carries the time of writing, not that of the session. It is built outside the try
    // block so that the catch block can log it.
    std::string fileName = OfflineSessionFilenameBase + "_" + RoundTripLocalText(platform::Clock::Default().UtcNow());
    try {
      std::string content = OfflineSessionJson(*device, session);
      auto file = OVLocalStore::Open(OfflineSessionsDir, fileName);
      if (!file->Save(content)) {
        // The file is deleted before the throw, as the whole folder is registered for upload
        // below.
        file->Delete();
        throw IOException("Offline session file could not be saved.");
      }
      file->Close();
      // The path is tested after Close: one that does not end in OVLocalStore::Ext by then counts
      // as a failed close, and the session is not added to the written count.
      if (!file->GetPath().ends_with(OVLocalStore::Ext)) throw IOException("Offline session file could not be closed.");
      ++written;
    } catch (const std::exception& e) {
      // The other sessions are still written; this one is lost for the upload.
      allWritten = false;
      logger.Error(e, OV_CTX(fileName), "Offline session file could not be written.");
    }
  }
  // Also when nothing new was written: files left waiting in the folder go up now.
  OVBackend::RegisterFolderForUpload(OfflineSessionsDir, OVBackend::Endpoint::OFFLINE_SESSIONS);
  // Without a backend object the folder is registered, but no upload is started here.
  if (OVCore::Backend) OVCore::Backend->TryUploadNow();
  logger.Debug(OV_CTX(written), "Offline session files written.");
  return allWritten;
}

}  // namespace Ondavi
