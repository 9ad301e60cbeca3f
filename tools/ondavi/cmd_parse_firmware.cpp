// ondavi parse-firmware: a firmware image parsed with the layout that the brush's software
// revision selects, printed as one JSON object of its header fields, or the refusal.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "device/core/ov_log.h"
#include "device/firmware/ov_firmware_image.h"
#include "tools/ondavi/commands.h"
#include "tools/ondavi/tool_common.h"

namespace ondavi_tool {

namespace {

// Reads an image file, lets the software revision choose the layout, and runs the device layer's
// parser while a log observer keeps its last complaint. The header fields are decoded here from
// the raw bytes, apart from the parser, so a refused image can still show them. Everything is
// gathered in one JSON object on stdout, and the exit code is 0 for an accepted image and 1 for a
// refused one.
struct ParseOptions {
  std::string sw;
  std::string modelNumber;
  std::string file;
  bool verbose = false;
};

// Little-endian: 78 56 34 12 gives 0x12345678. There is no bounds check, so the caller must know
// that four bytes exist from this offset.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// Goes from the highest byte down and builds the value unsigned, so the sign appears only in the
// last cast: eight bytes of FF give -1.
std::int64_t I64(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return static_cast<std::int64_t>(v);
}
// Ends at the width or at the first zero byte. Bytes from 0x80 up become '?', which keeps the tag
// plain ASCII for the JSON output.
std::string Tag(const std::vector<std::uint8_t>& b, std::size_t width) {
  std::string tag;
  for (std::size_t i = 0; i < width && i < b.size(); ++i) {
    if (b[i] == 0) break;
    tag += b[i] < 0x80 ? static_cast<char>(b[i]) : '?';
  }
  return tag;
}

// The header fields as the layout places them (the firmware parser checks them).
nlohmann::ordered_json HeaderFields(const Ondavi::FirmwareLayoutChoice& choice, const std::vector<std::uint8_t>& b) {
  using Ondavi::FirmwareLayout;
  using Ondavi::Version;
  nlohmann::ordered_json j;
  // A file shorter than the header gives an empty result, and the caller's copy loop then adds no
  // fields.
  if (b.size() < static_cast<std::size_t>(choice.headerSize)) return j;
  Version fw, boot;
  // The layouts differ only in the first ten bytes: a five-byte tag moves the versions along,
  // Electric skips byte 7, and Platform3 has a three-part bootloader version. From byte 10 on they
  // agree, so the rest is read once below.
  switch (choice.layout) {
    case FirmwareLayout::Layout2_5:
      j["Tag"] = Tag(b, 5);
      fw = Version(b[5], b[6], b[7]);
      boot = Version(b[8], b[9]);
      break;
    case FirmwareLayout::Electric:
      j["Tag"] = Tag(b, 4);
      fw = Version(b[4], b[5], b[6]);
      boot = Version(b[8], b[9]);
      break;
    case FirmwareLayout::Platform3:
      j["Tag"] = Tag(b, 4);
      fw = Version(b[4], b[5], b[6]);
      boot = Version(b[7], b[8], b[9]);
      break;
    case FirmwareLayout::None:
      return j;
  }
  j["FirmwareVersion"] = fw.ToString();
  j["BootloaderVersion"] = boot.ToString();
  j["Type"] = static_cast<int>(b[10] | (b[11] << 8));
  j["BuildDate"] = I64(b, 12);
  j["PayloadLength"] = U32(b, 24);
  j["PayloadSum"] = U32(b, 20);
  return j;
}

int ParseFirmware(const ParseOptions& o) {
  RouteDeviceConsole(o.verbose);
  auto image = ReadFileBytes(o.file);
  const auto choice = Ondavi::ChooseFirmwareLayout(o.sw);

  // The parser tells why it refuses an image in its log; the last error is the reason.
  std::mutex m;
  std::string reason, reasonContext;
  // The lambda refers to local variables, so it must be removed before they go out of scope.
  int observer = Ondavi::AddLogObserver([&](const Ondavi::LogEvent& e) {
    // Lower levels are ignored; each later warning or error overwrites the one before.
    if (e.level < Ondavi::LogLevel::Warn) return;
    std::lock_guard g(m);
    reason = e.message;
    reasonContext = e.context;
  });
  auto parsed = Ondavi::OVFirmwareImage::ParseFirmware(o.modelNumber, o.sw, image);
  // Removed right after parsing, so later log lines cannot replace the reason.
  Ondavi::RemoveLogObserver(observer);

  nlohmann::ordered_json out;
  out["File"] = o.file;
  out["SoftwareRevision"] = o.sw;
  out["ModelNumber"] = o.modelNumber;
  out["Layout"] = Ondavi::EnumName(choice.layout);
  out["Protocol"] = Ondavi::EnumName(choice.protocol);
  out["Valid"] = parsed.has_value();
  const nlohmann::ordered_json header = HeaderFields(choice, image);
  for (auto it = header.begin(); it != header.end(); ++it) out[it.key()] = it.value();
  if (parsed) {
    out["HWType"] = parsed->HWType.ToString();
    out["PayloadBytes"] = parsed->Data.size();
  } else {
    // Without a layout this plain reason replaces whatever was logged, along with its context.
    if (choice.layout == Ondavi::FirmwareLayout::None) {
      reason = "Software revision selects no firmware layout.";
      reasonContext.clear();
    }
    out["Reason"] = reason.empty() ? std::string("Firmware image refused.") : reason;
    if (!reasonContext.empty()) {
      // With exceptions turned off, a context that is not JSON comes back as discarded and is left
      // out.
      auto context = nlohmann::ordered_json::parse(reasonContext, nullptr, false);
      if (!context.is_discarded()) out["ReasonContext"] = context;
    }
  }
  // The replace handler matters for file names or log texts that are not valid UTF-8, on which
  // dump would otherwise throw. The indent of -1 keeps the object on one line.
  std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
  if (!parsed) {
    std::fprintf(stderr, "ondavi parse-firmware: '%s' refused: %s\n", o.file.c_str(),
                 out["Reason"].get<std::string>().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// The callback shares ownership of the options, because it runs after this function has returned.
void AddParseFirmware(CLI::App& app, int* exitCode) {
  auto o = std::make_shared<ParseOptions>();
  auto* cmd = app.add_subcommand(
      "parse-firmware", "Parse a firmware image with the layout the software revision selects and print its header");
  cmd->add_option("--sw", o->sw, "Software revision of the brush (2.5, 8.6.17, 8.4.25, 9.7.13, 9.7.14, 1.0, 1.1, 1.0.0)")
      ->required();
  cmd->add_option("--model-number", o->modelNumber, "Model number of the brush")->required();
  cmd->add_flag("--verbose", o->verbose, "Show the device layer's log on stderr");
  cmd->add_option("FILE", o->file, "Firmware image")->required();
  cmd->callback([o, exitCode] {
    try {
      *exitCode = ParseFirmware(*o);
    } catch (const ToolError& e) {
      std::fprintf(stderr, "ondavi parse-firmware: %s\n", e.what());
      *exitCode = 1;
    }
  });
}

}  // namespace ondavi_tool
