// The device-data backend's Content-Disposition header of a firmware download, and the white
// space folding of the texts its failures are logged with.
//
// Input: the header value.
// Invariants: a name taken from the header is a piece of the header, valid UTF-8, at most
// MaxDownloadFilenameLength UTF-16 units, holds no path separator, control character, "." or
// "..", and names a file inside the firmware folder; written back as a plain filename= value
// it is read again unchanged. CollapseWhiteSpace leaves no two blanks together and changes
// nothing when run again.
//
// The log-in answer has a target of its own (fuzz_backend_login).

#include <filesystem>

#include "device/core/ov_backend.h"
#include "device/core/ov_local_store.h"
#include "device/firmware/ov_firmware_image.h"
#include "fuzz_check.h"
#include "platform/text/text.h"

using namespace Ondavi;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Paths are only computed here, never created.
  OVLocalStore::SetDataPath("/nonexistent/ondavi-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value = fuzzutil::Text(data, size);
  const std::optional<std::string> name = OVBackend::FilenameFromContentDisposition(value);
  if (name) {
    FUZZ_CHECK(value.find("filename=") != std::string_view::npos);
    if (!name->empty()) {
      FUZZ_CHECK(value.find(*name) != std::string_view::npos);
      FUZZ_CHECK(platform::text::IsValidUtf8(*name));
      FUZZ_CHECK(platform::text::Utf16Length(*name) <= OVBackend::MaxDownloadFilenameLength);
      FUZZ_CHECK(*name != "." && *name != "..");
      FUZZ_CHECK(OVLocalStore::IsAcceptableFilename(*name));
      for (unsigned char c : *name) FUZZ_CHECK(c >= 0x20 && c != 0x7F && c != '/' && c != '\\');

      const std::filesystem::path stored = OVFirmwareImage::StoredImagePath(*name);
      FUZZ_CHECK(!stored.empty());
      FUZZ_CHECK(stored.parent_path() == std::filesystem::path(OVLocalStore::GetDirPath("Firmware")));

      if (name->find_first_of(";\"' \t") == std::string::npos) {
        const auto again = OVBackend::FilenameFromContentDisposition("attachment; filename=" + *name + "; x=1");
        FUZZ_CHECK(again && *again == *name);
      }
    }
  }

  const std::string collapsed = OVBackend::CollapseWhiteSpace(value);
  FUZZ_CHECK(collapsed.find("  ") == std::string::npos);
  FUZZ_CHECK(OVBackend::CollapseWhiteSpace(collapsed) == collapsed);
  return 0;
}
