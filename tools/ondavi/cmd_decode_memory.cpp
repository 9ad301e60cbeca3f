// ondavi decode-memory: a 16 KiB brush memory image through the offline-session decoder,
// each session printed as the line the device manager writes into "OfflineSessions".

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "device/core/ov_core.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_manager.h"
#include "device/protocol/ov_offline_session.h"
#include "tools/ondavi/commands.h"
#include "tools/ondavi/tool_common.h"
#include "tools/ondavi/virtual_world.h"

namespace ondavi_tool {

namespace {

// This one size both tells a raw image from hex text and is the length that decoded hex must have.
constexpr std::size_t kMemoryBytes = 16384;

// The mode is held as an int and narrowed to a byte only for the decoder. Its default of 2 never
// takes effect from the command line, where --mode is required.
struct DecodeOptions {
  int mode = 2;
  int timeDifference = 0;
  int targetDuration = 0;
  std::string serial, email, modelNumber, firmware;
  std::string file;
  bool verbose = false;
};

// Length alone picks the form: exactly 16384 bytes are returned as they are, and anything else is
// parsed as hex text. A full image in hex needs at least 32768 digits, so it cannot be mistaken
// for a binary one.
std::vector<std::uint8_t> LoadImage(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  if (bytes.size() == kMemoryBytes) return bytes;
  std::string error;
  auto hex = ParseHexText(std::string(bytes.begin(), bytes.end()), &error);
  if (!hex) {
    throw ToolError("'" + path + "' is neither a " + std::to_string(kMemoryBytes) +
                    "-byte memory image nor hexadecimal text (" + error + ")");
  }
  // Well-formed hex can still be too short or too long: 32766 digits give 16383 bytes and are
  // refused, so the decoder gets full images only.
  if (hex->size() != kMemoryBytes) {
    throw ToolError("'" + path + "' holds " + std::to_string(hex->size()) + " bytes, a brush memory has " +
                    std::to_string(kMemoryBytes));
  }
  return *hex;
}

int DecodeMemory(const DecodeOptions& o) {
  RouteDeviceConsole(o.verbose);
  auto image = LoadImage(o.file);
  // The cast loses nothing, because the --mode option accepts only 0 to 255.
  auto sessions = Ondavi::OfflineSessionDecoder::GetSessions(image, static_cast<std::uint8_t>(o.mode),
                                                              o.timeDifference);
  // An image without sessions counts as success: the note goes to stderr, stdout stays empty, and
  // no virtual world is built.
  if (sessions.empty()) {
    std::fprintf(stderr, "ondavi decode-memory: no sessions in '%s' (mode %d)\n", o.file.c_str(), o.mode);
    return 0;
  }
  // The file form takes the brush's identity from its Device Information, so a virtual
  // brush reports the identity given here over the in-process radio.
  VirtualWorld world({});
  auto device = ReadIdentity(world, Ondavi::DeviceModel::Gen2017, {o.serial, o.modelNumber, o.firmware, {}}).device;
  // The target duration is not among the identity values handed to ReadIdentity, so it is set on
  // the device directly, before any session is formatted.
  device->InitialOfflineTargetDuration = o.targetDuration;
  // OfflineSessionJson takes no account argument; the id is set through a static call and has to
  // be in place before the loop.
  Ondavi::OVCore::SetAccountID(o.email);
  for (const auto& session : sessions)
    std::printf("%s\n", Ondavi::OVDeviceManager::OfflineSessionJson(*device, session).c_str());
  std::fflush(stdout);
  world.Shutdown();
  return 0;
}

}  // namespace

// CLI11 keeps references to the option fields and fills them during parsing, after this function
// has returned. The callback's copy of the shared pointer keeps them alive; exitCode must likewise
// stay valid until parsing ends.
void AddDecodeMemory(CLI::App& app, int* exitCode) {
  auto o = std::make_shared<DecodeOptions>();
  auto* cmd = app.add_subcommand("decode-memory",
                                 "Decode a 16 KiB brush memory image (binary, or hex text) into offline sessions, "
                                 "one JSON line each, as the device manager writes them");
  cmd->add_option("--mode", o->mode, "Offline mode of the brush (2, 3, 5 or 6)")->required()->check(CLI::Range(0, 255));
  cmd->add_option("--time-difference", o->timeDifference,
                  "Seconds the phone's clock is ahead of the brush's clock");
  cmd->add_option("--serial", o->serial, "Serial number of the brush (OndaviID)");
  cmd->add_option("--email", o->email, "Account id written as EmailID");
  cmd->add_option("--model-number", o->modelNumber, "Model number of the brush");
  cmd->add_option("--firmware", o->firmware, "Firmware revision of the brush");
  cmd->add_option("--target-duration", o->targetDuration, "Offline target duration of the brush, seconds");
  cmd->add_flag("--verbose", o->verbose, "Show the device layer's log on stderr");
  cmd->add_option("FILE", o->file, "Memory image")->required();
  cmd->callback([o, exitCode] {
    try {
      *exitCode = DecodeMemory(*o);
    } catch (const ToolError& e) {
      // Only ToolError becomes a message and exit code 1; other exceptions leave through the CLI11
      // parse call.
      std::fprintf(stderr, "ondavi decode-memory: %s\n", e.what());
      *exitCode = 1;
    }
  });
}

}  // namespace ondavi_tool
