#pragma once
// What the three bootloader protocols share: the request/answer channel that the bootloader
// GATT service lends them, the row sizes, and the cutting of an image into rows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/core/ov_log.h"

namespace Ondavi {

using Bytes = std::vector<std::uint8_t>;

// Writes one request; true when the write was confirmed.
using BootloaderWriteDataDelegate = std::function<bool(const Bytes& data)>;
// Returns the next answer (the whole next notification, whatever length is asked for);
// none when no answer came.
using BootloaderReadDataDelegate = std::function<std::optional<Bytes>(int length)>;

// Row (block) size of each protocol, in bytes of payload.
inline constexpr int SerialBootloaderRowSize = 131;
inline constexpr int OpcodeBootloaderRowSize = 144;
inline constexpr int NordicBootloaderBlockSize = 4112;

// The payload cut into rows of rowSize bytes, in order; none when the payload is not a
// whole number of rows (or rowSize is not positive). An empty payload has no rows.
std::optional<std::vector<Bytes>> SplitIntoRows(std::span<const std::uint8_t> payload, int rowSize);

// "0A-FF-17": upper-case hexadecimal pairs joined by "-", as the bootloader logs show bytes.
std::string BootloaderHexString(std::span<const std::uint8_t> bytes);

// One request of the opcode and request-numbered protocols, traced by `logger` as logged from
// `where`. Send: writes it and, unless `response` is empty, reads the answer into `response`
// (cleared when none came); false without both delegates, on a failed write or without an
// answer. Write: writes it without an answer.
bool BootloaderSendRequest(const BootloaderWriteDataDelegate& writeData, const BootloaderReadDataDelegate& readData,
                           const Bytes& request, Bytes& response, const Logger& logger,
                           const SourceLocation& where);
bool BootloaderWriteRequest(const BootloaderWriteDataDelegate& writeData, const Bytes& request, const Logger& logger,
                            const SourceLocation& where);

}  // namespace Ondavi
