// The readers of data that older game versions saved: the "GameData" preference of the
// profile-string editions and the binary save file of MOSAIC. Both read with bounds: a
// record or piece too short for its field positions is skipped, and a binary stream that
// ends early or holds an impossible count is refused as a whole.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "app/shell/app_start_hook.h"
#include "app/shell/seam_account.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"

namespace app {

using A = AppStartHook::AppType;

namespace {

// Splits at every character of `separators`, keeping empty pieces (as older versions did).
std::vector<std::string> SplitAny(const std::string& text, const std::string& separators) {
  // The separators are a set of single characters, not one string: with "&$!" the text "a&b$c"
  // gives three pieces, and "a&$b" gives "a", an empty piece and "b". Empty separators leave the
  // text whole. The result has at least one piece, an empty one for empty text.
  std::vector<std::string> out;
  std::string piece;
  for (char c : text) {
    if (separators.find(c) != std::string::npos) {
      out.push_back(std::move(piece));
      // A moved-from string has no specified content, so it is cleared before it is filled again.
      piece.clear();
    } else {
      piece += c;
    }
  }
  out.push_back(std::move(piece));
  return out;
}

void Publish(const std::vector<std::string>& ids) { Account().SetOndaviID(ids); }

// Little-endian reader of the binary save; every read checks the bytes left.
class SaveReader {
 public:
  // Only a reference to the bytes is kept, so the buffer must outlive the reader.
  explicit SaveReader(const std::vector<std::uint8_t>& bytes) : b_(bytes) {}

  std::int32_t Int() {
    Need(4);
    // Built from unsigned shifts, so the result does not depend on the host's byte order and no
    // signed shift can overflow. The bytes 2C 01 00 00 give 44 + 256 = 300.
    std::uint32_t v = static_cast<std::uint32_t>(b_[p_]) | static_cast<std::uint32_t>(b_[p_ + 1]) << 8 |
                      static_cast<std::uint32_t>(b_[p_ + 2]) << 16 |
                      static_cast<std::uint32_t>(b_[p_ + 3]) << 24;
    p_ += 4;
    return static_cast<std::int32_t>(v);
  }
  bool Bool() {
    Need(1);
    return b_[p_++] != 0;
  }
  float Float() {
    std::int32_t bits = Int();
    float f;
    // Copying the bits keeps the stored value exactly and avoids reading an int through a float
    // pointer, which is undefined.
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  std::string Text() {
    // Byte count in 7-bit groups, lowest first, at most five bytes.
    std::uint32_t len = 0;
    for (int shift = 0;; shift += 7) {
      // A shift of 28 belongs to the fifth byte. A sixth is refused before it is read, because
      // shifting a 32-bit value by 35 would be undefined. A valid length such as AC 02 gives 44 +
      // (2 << 7) = 300.
      if (shift > 28) throw std::runtime_error("Text length is malformed.");
      Need(1);
      std::uint8_t byte = b_[p_++];
      len |= static_cast<std::uint32_t>(byte & 0x7f) << shift;
      if (!(byte & 0x80)) break;
    }
    if (len > 0x7fffffffu) throw std::runtime_error("Text length is negative.");
    // Checked before the string is made, so a false length cannot cause a huge allocation.
    Need(len);
    std::string s(reinterpret_cast<const char*>(b_.data() + p_), len);
    p_ += len;
    return s;
  }
  // A count of elements of at least `elementBytes` bytes each.
  std::int32_t Count(std::size_t elementBytes) {
    std::int32_t n = Int();
    if (n < 0) throw std::runtime_error("Count is negative.");
    // Dividing the bytes left avoids the overflow that multiplying the count could cause. With 10
    // bytes left and 4-byte elements, at most 2 are accepted, so the loops built on this are
    // bounded by the data.
    if (static_cast<std::size_t>(n) > Left() / elementBytes)
      throw std::runtime_error("Count exceeds the data.");
    return n;
  }
  // The values are read only to move the position past them, as in the other list readers except
  // Serials.
  void Ints() {
    for (std::int32_t i = Count(4); i > 0; --i) Int();
  }
  void Bools() {
    for (std::int32_t i = Count(1); i > 0; --i) Bool();
  }
  void FloatGroups(int perElement) {
    for (std::int32_t i = Count(4 * perElement); i > 0; --i)
      for (int k = 0; k < perElement; ++k) Float();
  }
  void Serials(std::vector<std::string>& out) {
    // A text takes at least its one length byte, hence an element size of 1 for the count.
    for (std::int32_t i = Count(1); i > 0; --i) out.push_back(Text());
  }

 private:
  // Cannot wrap around, because p_ moves forward only after Need has confirmed that the bytes are
  // there.
  std::size_t Left() const { return b_.size() - p_; }
  void Need(std::size_t n) {
    if (n > Left()) throw std::runtime_error("Unexpected end of stream.");
  }
  const std::vector<std::uint8_t>& b_;
  std::size_t p_ = 0;
};

void BlockC(SaveReader& r) {
  // One count serves three lists stored one after another, not interleaved: with 2 the order is
  // two texts, two bools, two bools. It skips the check in Count, but a count too large for the
  // data runs out of bytes and throws.
  std::int32_t n = r.Int();
  if (n <= 0) return;
  for (std::int32_t i = 0; i < n; ++i) r.Text();
  for (std::int32_t i = 0; i < n; ++i) r.Bool();
  for (std::int32_t i = 0; i < n; ++i) r.Bool();
}

// The part shared by version 1 and versions 4 and up. The calls follow the stored layout, so they
// cannot be reordered even though only the serials are kept.
void BlockB(SaveReader& r, std::vector<std::string>& serials) {
  r.Int();
  r.Ints();
  r.Bools();
  r.Float();
  r.Bools();
  r.FloatGroups(16);
  r.Serials(serials);
  BlockC(r);
}

}  // namespace

void AppStartHook::GetOVIDsFromProfileString(const std::string& profileData,
                                             std::vector<std::string>& targetList) {
  // With "&" and "%" as keys and index 2, "a&b&OV1%ov2%OV1" yields the field "OV1%ov2%OV1" and
  // adds OV1 once; "ov2" fails the case-sensitive prefix test.
  std::vector<std::string> fields = SplitAny(profileData, profileSplitKey);
  if (ondaviIDindex < 0 || static_cast<std::size_t>(ondaviIDindex) >= fields.size())
    return;  // too short: skipped
  for (const std::string& serial : SplitAny(fields[ondaviIDindex], arraySplitKey)) {
    if (serial.rfind("OV", 0) != 0) continue;
    // The caller passes one list for all its records, so a serial shared by several profiles
    // appears once, in the order first met.
    if (std::find(targetList.begin(), targetList.end(), serial) == targetList.end())
      targetList.push_back(serial);
  }
}

std::vector<int> AppStartHook::FindDataTypeIndex(const std::string& DataType) {
  std::vector<int> out;
  for (std::size_t i = 0; i < GameDataListType.size(); ++i)
    if (GameDataListType[i] == DataType) out.push_back(static_cast<int>(i));
  return out;
}

std::vector<std::pair<std::string, std::string>> AppStartHook::TYPES(const std::string& DataType) {
  std::vector<std::pair<std::string, std::string>> out;
  // The type, name and value lists are parallel: an index found in one is valid in the others,
  // because GetOndaviSavedIDs clears and fills them together.
  for (int i : FindDataTypeIndex(DataType)) out.emplace_back(GameDataListName[i], GameDataListValue[i]);
  return out;
}

// Sets the separators and field positions of the running edition first, since the helpers read
// them from shared state, then collects the serials and publishes them. Data that is absent or
// yields no serial ends in the placeholder ID.
void AppStartHook::GetOndaviSavedIDs() {
  A app = currentApp();
  switch (app) {
    case A::VELLORA:
    case A::LANTERN:
      dataSplitKey = "^";
      profileSplitKey = "&";
      arraySplitKey = "%";
      varKey.clear();
      ondaviIDindex = 2;
      gameCountIndex = 5;
      break;
    case A::HARBOR:
    case A::CAROUSEL:
    case A::ONDAVIAPP:
      dataSplitKey = "&$!";
      varKey = "%^*";
      profileSplitKey = "~";
      arraySplitKey = "`";
      // The position of the serial field depends on the edition, so it has to be set along with
      // the keys before any profile is split.
      ondaviIDindex = app == A::ONDAVIAPP ? 4 : 2;
      gameCountIndex = app == A::ONDAVIAPP ? 10 : 5;
      break;
    case A::MOSAIC:
    case A::GROWNUPAPP:
      dataSplitKey.clear();
      varKey.clear();
      profileSplitKey.clear();
      arraySplitKey.clear();
      break;
  }
  std::vector<std::string> ids;
  std::string data = platform::engine::PlayerPrefs::GetString(gameDataStringName, "");
  if (app == A::VELLORA || app == A::LANTERN) {
    for (const std::string& record : SplitAny(data, dataSplitKey)) GetOVIDsFromProfileString(record, ids);
  } else if (app == A::HARBOR || app == A::CAROUSEL || app == A::ONDAVIAPP) {
    // Cleared first, so that a second call does not add the same entries again.
    GameDataListType.clear();
    GameDataListName.clear();
    GameDataListValue.clear();
    for (const std::string& entry : SplitAny(data, dataSplitKey)) {
      std::vector<std::string> parts = SplitAny(entry, varKey);
      if (parts.size() < 3) continue;  // no type, name and value: skipped
      GameDataListType.push_back(parts[0]);
      GameDataListName.push_back(parts[1]);
      GameDataListValue.push_back(parts[2]);
    }
    auto profiles = TYPES(ProfileType);
    // Only the first six profile entries are used; entries of other types do not count towards the
    // six.
    for (std::size_t i = 0; i < profiles.size() && i < 6; ++i)
      GetOVIDsFromProfileString(profiles[i].second, ids);
  }
  // This edition's serials come from its save file through LoadMosaicSavedData, so neither a
  // placeholder nor a publication may happen here.
  if (app == A::MOSAIC) return;
  if (ids.empty()) ids.push_back(Account().placeholderOVID());
  retrievedOVIDs = ids;
  Publish(ids);
}

// Works only on its arguments and leaves shared state alone. A failure gives nullopt, even if some
// serials were already read, whereas an empty list means a readable save without serials.
std::optional<std::vector<std::string>> AppStartHook::ParseMosaicSave(const std::vector<std::uint8_t>& bytes,
                                                                      std::string* error) {
  std::vector<std::string> serials;
  try {
    SaveReader r(bytes);
    std::int32_t version = r.Int();
    // Other version numbers, such as 2, read nothing further and return an empty list, not an
    // error.
    if (version == 1 || version >= 3) {
      // Most values are dropped, but each read must stay: one too many or too few would shift
      // everything behind it.
      for (int i = 0; i < 3; ++i) r.Int();
      r.Bool();
      r.Bool();
      r.Int();
      r.Text();
      for (int i = 0; i < 3; ++i) r.Bool();
      for (int profile = 0; profile < 6; ++profile) {
        r.Text();
        for (int i = 0; i < 8; ++i) r.Int();
        if (version == 1) {
          for (int i = 0; i < 3; ++i) r.Text();
          BlockB(r, serials);
        } else if (version == 3) {
          // Version 3 has its own layout with groups of 12 floats; BlockB reads groups of 16.
          for (int i = 0; i < 3; ++i) r.Text();
          r.Bool();
          r.Int();
          r.Ints();
          r.Bools();
          r.Bools();
          r.FloatGroups(12);
          r.Serials(serials);
          BlockC(r);
        } else {
          for (int i = 0; i < 3; ++i) r.Text();
          r.Bool();
          BlockB(r, serials);
          // The profile's layout grows with the version: 4 has a bool ahead of BlockB, and 5 adds
          // this closing text.
          if (version >= 5) r.Text();
        }
      }
      if (version > 3) r.Bool();
    }
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
  return serials;
}

platform::engine::Coroutine AppStartHook::LoadGameData() {
  std::string error;
  auto serials = ParseMosaicSave(m_loadBuffer, &error);
  if (!serials) {
    Ondavi::OVDebug::LogError("Loading failed: " + error);
  } else {
    // Appends to the IDs already held, unlike GetOndaviSavedIDs, which replaces them. After a
    // failed parse the list stays as it was and nothing is published.
    for (auto& s : *serials) retrievedOVIDs.push_back(s);
    if (serials->empty()) retrievedOVIDs.push_back("ov123456789");
    Publish(retrievedOVIDs);
  }
  // Reached after success and failure alike, so the busy flag is also cleared for a damaged save.
  m_state = ESaveLoadState::None;
  m_loadBuffer.clear();
  dataOpInprogress = false;
  co_return;
}

void AppStartHook::LoadMosaicSavedData() {
  // The two parts are joined as plain text, so any separator between them must already be in one
  // of them.
  std::filesystem::path path = platform::engine::Application::PersistentDataPath() + m_saveFilename;
  std::error_code ec;
  // With the error code overload a failed lookup does not throw; it counts as no file.
  if (!std::filesystem::is_regular_file(path, ec)) {
    if (retrievedOVIDs.empty()) retrievedOVIDs.push_back(Account().placeholderOVID());
    Publish(retrievedOVIDs);
    return;
  }
  std::ifstream in(path, std::ios::binary);
  // The whole file is read into memory first. If it cannot be opened the buffer stays empty, and
  // the parser refuses it at the version number.
  m_loadBuffer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Set before the coroutine starts, because LoadGameData clears it at its end; setting it
  // afterwards could leave it on for good.
  dataOpInprogress = true;
  // The parse runs as a main-thread task on a host object of its own, gone when it ends.
  auto* host = platform::engine::GameObject::Create("LegacySaveReader");
  auto* behaviour = host->AddComponent<Ondavi::EmptyBehaviour>();
  // Keeps the host, and with it the running parse, alive across a scene change.
  platform::engine::DontDestroyOnLoad(host);
  // The host is passed as a parameter, not captured: parameters are copied into the coroutine's
  // frame, while captures live in the temporary lambda, which is gone by the time the coroutine
  // resumes.
  behaviour->StartCoroutine([](platform::engine::GameObject* h) -> platform::engine::Coroutine {
    co_await LoadGameData();
    platform::engine::Destroy(h);
  }(host));
}

}  // namespace app
