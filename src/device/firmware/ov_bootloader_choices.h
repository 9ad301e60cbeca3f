#pragma once
// Byte values of the bootloader protocols that the brush firmware and this app agree on
// and that no wire table fixes. They are this system's own choice; the app and the virtual
// brush both take them from here, so change them only together with the brush side.

#include <cstdint>

namespace Ondavi::BootloaderChoices {

// Request-numbered protocol: the model-family byte of activation, which the bootloader
// echoes. Chosen as the family's letter: 'A' for "OVAV..." and 'J' for "OVJV..." model numbers.
inline constexpr std::uint8_t NordicFamilyOVAV = 0x41;
inline constexpr std::uint8_t NordicFamilyOVJV = 0x4A;

// Request-numbered protocol: the guard byte after opcode 0xFC that makes a reboot request
// start the bootloader instead of the application.
inline constexpr std::uint8_t NordicBootloaderEntryGuard = 0xB1;

// Opcode protocol: the restart-into-bootloader request (opcode and two guard bytes).
inline constexpr std::uint8_t OpcodeStartBootloader = 0xF6;
inline constexpr std::uint8_t OpcodeStartBootloaderGuard1 = 0x55;
inline constexpr std::uint8_t OpcodeStartBootloaderGuard2 = 0xAA;

}  // namespace Ondavi::BootloaderChoices
