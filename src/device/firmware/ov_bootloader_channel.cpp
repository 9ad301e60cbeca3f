/*
 * Moves single bootloader requests through delegates that the caller supplies, and holds two byte
 * helpers: cutting a payload into rows and printing bytes as hex for the log. Both request
 * functions trace the outgoing bytes before writing them; the size of the response buffer on entry
 * decides whether an answer is read as well.
 */
#include "device/firmware/ov_bootloader_channel.h"

namespace Ondavi {

std::optional<std::vector<Bytes>> SplitIntoRows(std::span<const std::uint8_t> payload, int rowSize) {
  if (rowSize <= 0) return std::nullopt;
  const auto size = static_cast<std::size_t>(rowSize);
  // A partial last row is refused rather than padded: 288 bytes in rows of 144 give 2 rows, 289
  // give none.
  if (payload.size() % size != 0) return std::nullopt;
  std::vector<Bytes> rows;
  rows.reserve(payload.size() / size);
  for (std::size_t off = 0; off < payload.size(); off += size)
    rows.emplace_back(payload.begin() + static_cast<std::ptrdiff_t>(off),
                      payload.begin() + static_cast<std::ptrdiff_t>(off + size));
  return rows;
}

std::string BootloaderHexString(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += '-';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

bool BootloaderSendRequest(const BootloaderWriteDataDelegate& writeData, const BootloaderReadDataDelegate& readData,
                           const Bytes& request, Bytes& response, const Logger& logger,
                           const SourceLocation& where) {
  if (!writeData || !readData) return false;
  const std::string requestString = BootloaderHexString(request);
  logger.Trace(OV_CTX(requestString), LogMessage("Writing data.", where));
  if (!writeData(request)) return false;
  // An empty buffer asks for no answer, so a confirmed write is already success; otherwise its
  // size is the length asked for.
  if (response.empty()) return true;
  std::optional<Bytes> answer = readData(static_cast<int>(response.size()));
  if (!answer || answer->empty()) {
    logger.Trace(LogMessage("Response empty.", where));
    response.clear();
    return false;
  }
  // The answer replaces the buffer, so its size can differ from what came in; callers must check
  // it.
  response = std::move(*answer);
  const std::string responseString = BootloaderHexString(response);
  logger.Trace(OV_CTX(responseString), LogMessage("Data read.", where));
  return true;
}

bool BootloaderWriteRequest(const BootloaderWriteDataDelegate& writeData, const Bytes& request, const Logger& logger,
                            const SourceLocation& where) {
  const std::string requestString = BootloaderHexString(request);
  logger.Trace(OV_CTX(requestString), LogMessage("Writing data.", where));
  // Without a delegate the request is still traced, then reported as failed.
  return writeData && writeData(request);
}

}  // namespace Ondavi
