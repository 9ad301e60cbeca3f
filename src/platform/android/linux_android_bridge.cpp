/*
 * Answers the bridge calls from the options given at construction and simulates a plugin that must
 * be started before its Bluetooth calls take effect. The constructor settles the android id once,
 * from the options, a hashed machine id or random numbers. Start sets started_, and the Bluetooth
 * methods then read or change the switch. Those two flags change under mutex_; the options and the
 * id stay fixed after construction and are read without it. Calls are recorded whether or not they
 * have an effect.
 */
#include "platform/android/linux_android_bridge.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <random>

namespace platform::android {

namespace {

// SHA-256 (FIPS 180-4), enough to hash a short id.
std::array<std::uint8_t, 32> Sha256(const std::string& text) {
  static constexpr std::uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string msg = text;
  // Taken from the text before padding, since the hash must cover the original length in bits.
  const std::uint64_t bits = static_cast<std::uint64_t>(text.size()) * 8;
  // Pads to whole 64-byte blocks: a 0x80 byte, zeros up to 56 modulo 64, then the length in 8
  // big-endian bytes. A 50-byte text gets 5 zeros and fills one block; a 56-byte text no longer
  // fits and needs two.
  msg += static_cast<char>(0x80);
  while (msg.size() % 64 != 56) msg += '\0';
  for (int i = 7; i >= 0; --i) msg += static_cast<char>((bits >> (i * 8)) & 0xff);
  // Needs n from 1 to 31, as a shift by 32 bits is undefined; the calls below use 2 to 25.
  auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (std::size_t off = 0; off < msg.size(); off += 64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      w[i] = 0;
      // Big-endian words. Without the cast, a byte from 0x80 up would be sign-extended where char
      // is signed and spoil the bits above it.
      for (int b = 0; b < 4; ++b) w[i] = (w[i] << 8) | static_cast<std::uint8_t>(msg[off + i * 4 + b]);
    }
    for (int i = 16; i < 64; ++i) {
      std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
      std::uint32_t ch = (e & f) ^ (~e & g);
      std::uint32_t t1 = hh + s1 + ch + k[i] + w[i];
      std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
      std::uint32_t mj = (a & b) ^ (a & c) ^ (b & c);
      std::uint32_t t2 = s0 + mj;
      // Moved from the last variable to the first, so each takes its neighbour's old value; e
      // needs d before d is overwritten.
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Added to the earlier state, not assigned, so the digest depends on every block.
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
  }
  std::array<std::uint8_t, 32> out{};
  for (int i = 0; i < 8; ++i)
    for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<std::uint8_t>(h[i] >> (24 - b * 8));
  return out;
}

// The first line of the first file that has text there wins, with trailing blanks cut off.
// Unreadable files and blank first lines are passed over; an empty result makes the constructor
// choose a random id.
std::string ReadMachineId(const std::vector<std::string>& paths) {
  for (const auto& p : paths) {
    std::ifstream in(p);
    std::string id;
    if (in && std::getline(in, id)) {
      while (!id.empty() && (id.back() == '\r' || id.back() == ' ' || id.back() == '\t')) id.pop_back();
      if (!id.empty()) return id;
    }
  }
  return {};
}

std::string Key(const std::string& class_name, const std::string& field_name) {
  return class_name + "/" + field_name;
}

}  // namespace

std::string LinuxAndroidBridge::DeriveAndroidId(const std::string& machine_id) {
  // Salted, so the phone-style id is specific to this app and the machine id stays private.
  auto digest = Sha256("ondavi-android-id:" + machine_id);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  // Uses the first 8 of the 32 digest bytes, high half first: 0x3f becomes "3f".
  for (int i = 0; i < 8; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0x0f];
  }
  return out;
}

// The switch is read from options_, not from the parameter, which has been moved from by then.
// This relies on options_ being declared before bluetooth_on_.
LinuxAndroidBridge::LinuxAndroidBridge(LinuxBridgeOptions options)
    : options_(std::move(options)), bluetooth_on_(options_.bluetooth_enabled) {
  // A configured id is used unchanged, without hashing.
  if (options_.android_id) {
    android_id_ = *options_.android_id;
  } else {
    std::string machine_id = ReadMachineId(options_.machine_id_paths);
    if (machine_id.empty()) {
      // No machine id: a random one, stable for this bridge's life.
      std::random_device rd;
      machine_id = std::to_string(rd()) + "-" + std::to_string(rd()) + "-" + std::to_string(rd());
    }
    android_id_ = DeriveAndroidId(machine_id);
  }
}

std::optional<int> LinuxAndroidBridge::GetStaticIntField(const std::string& class_name,
                                                         const std::string& field_name) {
  log_.Record(kGetStaticIntField, {class_name, field_name});
  // Checked before the map, so an entry for this field in static_int_fields has no effect.
  if (class_name == kBuildVersionClass && field_name == kSdkIntField) return options_.sdk_int;
  auto it = options_.static_int_fields.find(Key(class_name, field_name));
  if (it == options_.static_int_fields.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> LinuxAndroidBridge::GetSecureSetting(const std::string& name) {
  log_.Record(kGetSecureSetting, {name});
  if (name == kAndroidIdSetting) return android_id_;
  auto it = options_.secure_settings.find(name);
  if (it == options_.secure_settings.end()) return std::nullopt;
  return it->second;
}

bool LinuxAndroidBridge::HasHelperPlugin() { return options_.helper_plugin_installed; }

void LinuxAndroidBridge::Start(const std::string& receiver_object) {
  log_.Record(kStart, {receiver_object});
  std::lock_guard g(mutex_);
  // Nothing sets this back to false. Without the plugin it stays false, so Bluetooth reads as off
  // and MTU requests fail.
  if (options_.helper_plugin_installed) started_ = true;
}

bool LinuxAndroidBridge::HasPluginInstance() {
  std::lock_guard g(mutex_);
  return started_;
}

void LinuxAndroidBridge::ForgetOndavies() { log_.Record(kForgetOndavies); }

void LinuxAndroidBridge::EnableBluetooth() {
  log_.Record(kEnableBluetooth);
  // The stand-in user always agrees to switch Bluetooth on.
  std::lock_guard g(mutex_);
  // Before Start the call is only logged and the switch stays as it was.
  if (started_) bluetooth_on_ = true;
}

void LinuxAndroidBridge::RestartBluetooth() {
  log_.Record(kRestartBluetooth);
  std::lock_guard g(mutex_);
  // Only the end state is modelled: the radio is on afterwards, even if it was off before.
  if (started_) bluetooth_on_ = true;
}

void LinuxAndroidBridge::RefreshServices(const std::string& address) {
  log_.Record(kRefreshServices, {address});
}

std::string LinuxAndroidBridge::IsBluetoothEnabled() {
  log_.Record(kIsBluetoothEnabled);
  std::lock_guard g(mutex_);
  return started_ && bluetooth_on_ ? "true" : "false";
}

int LinuxAndroidBridge::RequestMTUSize(const std::string& address, int mtu) {
  log_.Record(kRequestMTUSize, {address, std::to_string(mtu)});
  std::lock_guard g(mutex_);
  // The ATT minimum is 23; a link needs the radio on.
  if (!started_ || !bluetooth_on_ || mtu < 23) return -1;
  // With the default limit of 517, a request for 600 gets 517 and one for 185 gets 185.
  return std::min(mtu, options_.max_mtu);
}

std::string LinuxAndroidBridge::GetMessage() {
  log_.Record(kGetMessage);
  return options_.message;
}

void LinuxAndroidBridge::SetBluetoothEnabled(bool on) {
  std::lock_guard g(mutex_);
  // Works before Start too, but IsBluetoothEnabled shows the change only once the plugin has
  // started.
  bluetooth_on_ = on;
}

}  // namespace platform::android
