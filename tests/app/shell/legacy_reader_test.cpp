// The readers of older saved data: the "GameData" profile strings and the binary save.

#include <cstring>

#include "shell_env.h"

namespace shelltest {
namespace {

using app::AppStartHook;
using Ids = std::vector<std::string>;

// Fixture for running a profile string through the reader of a given edition. The result is taken
// from the test account, so publishing is covered as well as parsing.
class LegacyReaderTest : public ShellEnv {
 protected:
  // The hook keeps its state in statics, so it is reset before each read; serials of an earlier
  // case would otherwise join the next. The account is emptied too, so an empty result means that
  // nothing was published.
  Ids ReadIds(AppType app, const std::string& gameData) {
    AppStartHook::ResetForTesting();
    UseEdition(app);
    PlayerPrefs::SetString("GameData", gameData);
    account->ids.clear();
    account->published = 0;
    AppStartHook::GetOndaviSavedIDs();
    return account->ids;
  }
};

// Serials must begin with a capital OV: "xx", "ov1" and "XOV2" are dropped. Repeated ones are kept
// once, in order of first appearance, and if none remains the placeholder 123456789 is published.
TEST_F(LegacyReaderTest, ProfileStringsPerScheme) {
  // In the first HARBOR case the SOUND and junk entries are passed over, and the last profile,
  // "C", has no serial field and is skipped without an error.
  struct Case {
    AppType app;
    // ONDAVIAPP keeps its serials in field 4, where HARBOR and CAROUSEL use field 2. Its second
    // profile ends at field 2, so OV6 is not found.
    std::string data;
    Ids ids;
  } cases[] = {
      // records "^", fields "&", serials "%"; serial field 2
      {AppType::VELLORA, "Anna&3&OV1%OV2%xx&0&0&7^Ben&1&OV2%OV3^Cid&1^^", {"OV1", "OV2", "OV3"}},
      {AppType::LANTERN, "Anna&3&ov1%XOV2", {"123456789"}},
      {AppType::LANTERN, "", {"123456789"}},
      // entries "&$!", cut at "%^*" into type, name, value; fields "~", serials "`"
      {AppType::HARBOR,
       "PROFILE%p0%A~1~OV1`OV2~x$SOUND^s^1!PROFILE*p1*B~1~OV2`OV3&junk&PROFILE%p2%C",
       {"OV1", "OV2", "OV3"}},
      {AppType::CAROUSEL, "PROFILE%p0%A~1~OV9", {"OV9"}},
      {AppType::ONDAVIAPP, "PROFILE%p0%A~1~2~3~OV4`OV5~5~6~7~8~9~10&PROFILE%p1%A~1~OV6", {"OV4", "OV5"}},
      // only the first six profile entries are scanned
      {AppType::HARBOR,
       "PROFILE%0%a~~OV0&PROFILE%1%a~~OV1&PROFILE%2%a~~OV2&PROFILE%3%a~~OV3&PROFILE%4%a~~OV4&PROFILE%5%a~~"
       "OV5&"
       "PROFILE%6%a~~OV6",
       {"OV0", "OV1", "OV2", "OV3", "OV4", "OV5"}},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ReadIds(c.app, c.data), c.ids) << AppStartHook::AppTypeName(c.app) << " " << c.data;
    EXPECT_EQ(AppStartHook::retrievedOVIDs, c.ids);
    // One publication per read, however many serials or profiles were found.
    EXPECT_EQ(account->published, 1);
  }
}

// Not even the placeholder is published for this edition, unlike the others.
TEST_F(LegacyReaderTest, MosaicReadsNoProfileStrings) {
  EXPECT_TRUE(ReadIds(AppType::MOSAIC, "Anna&3&OV1").empty());
  EXPECT_EQ(account->published, 0);
}

// Writes the binary save as older versions did.
class SaveWriter {
 public:
  // Low byte first: 258 becomes 02 01 00 00. The cast to unsigned keeps the shifts well defined
  // for negative values.
  SaveWriter& Int(std::int32_t v) {
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return *this;
  }
  SaveWriter& Bool(bool v) {
    b.push_back(v ? 1 : 0);
    return *this;
  }
  SaveWriter& Float(float f) {
    std::int32_t bits;
    std::memcpy(&bits, &f, 4);
    return Int(bits);
  }
  // The byte length goes first in groups of seven bits, lowest group first, with the top bit set
  // while more follow: 300 becomes AC 02. The do loop makes an empty text still write its single
  // zero byte.
  SaveWriter& Text(const std::string& s) {
    std::uint32_t n = static_cast<std::uint32_t>(s.size());
    do {
      std::uint8_t byte = n & 0x7f;
      n >>= 7;
      b.push_back(byte | (n ? 0x80 : 0));
    } while (n);
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  SaveWriter& Ints(int n) {
    Int(n);
    for (int i = 0; i < n; ++i) Int(i);
    return *this;
  }
  SaveWriter& Bools(int n) {
    Int(n);
    for (int i = 0; i < n; ++i) Bool(i % 2);
    return *this;
  }
  // The count written is n, but n * per values follow: Floats(2, 16) writes a 2 and then 32
  // floats.
  SaveWriter& Floats(int n, int per) {
    Int(n);
    for (int i = 0; i < n * per; ++i) Float(0.5f);
    return *this;
  }
  SaveWriter& Serials(const Ids& ids) {
    Int(static_cast<std::int32_t>(ids.size()));
    for (auto& s : ids) Text(s);
    return *this;
  }
  // One count covers two lists, n texts and then 2 * n flags.
  SaveWriter& BlockC(int n) {
    Int(n);
    for (int i = 0; i < n; ++i) Text("item");
    for (int i = 0; i < 2 * n; ++i) Bool(true);
    return *this;
  }
  // The serials lie behind several lists of variable length, so a reader finds them only by
  // stepping over each one exactly.
  SaveWriter& BlockB(const Ids& ids) {
    Int(4).Ints(3).Bools(2).Float(1.5f).Bools(1).Floats(2, 16).Serials(ids).BlockC(2);
    return *this;
  }
  std::vector<std::uint8_t> b;
};

// Builds a whole save with six profiles; perProfile needs six entries, as it is indexed without a
// check.
std::vector<std::uint8_t> Save(int version, const std::vector<Ids>& perProfile) {
  SaveWriter w;
  w.Int(version);
  w.Int(1).Int(2).Int(3).Bool(true).Bool(false).Int(9).Text("header").Bool(true).Bool(true).Bool(false);
  for (int p = 0; p < 6; ++p) {
    const Ids& ids = perProfile[p];
    w.Text("Profile " + std::to_string(p));
    for (int i = 0; i < 8; ++i) w.Int(i);
    w.Text("2019-01-01").Text("2019-01-02").Text("2019-01-03");
    // Version 1 has the block alone, version 4 and later put a flag before it, and version 5 and
    // later add a text after it.
    if (version == 1) {
      w.BlockB(ids);
    } else if (version == 3) {
      // Version 3 has a layout of its own: one more flag list, and 12 floats per item instead of
      // 16.
      w.Bool(true).Int(5).Ints(2).Bools(3).Bools(0).Floats(1, 12).Serials(ids).BlockC(0);
    } else {
      w.Bool(false).BlockB(ids);
      if (version >= 5) w.Text("extra");
    }
  }
  if (version > 3) w.Bool(true);
  return w.b;
}

TEST_F(LegacyReaderTest, BinarySaveEveryVersionWholeAndCutShort) {
  std::vector<Ids> profiles = {{"OV1"}, {}, {"OV2", "OV3"}, {}, {}, {"OV4"}};
  for (int version : {1, 3, 4, 5, 6}) {
    auto bytes = Save(version, profiles);
    auto ids = AppStartHook::ParseMosaicSave(bytes);
    ASSERT_TRUE(ids) << "version " << version;
    EXPECT_EQ(*ids, (Ids{"OV1", "OV2", "OV3", "OV4"})) << "version " << version;
    // Any cut ends reading with an error and nothing read.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      // Even a save that lacks only its last byte, long after the final serial, must be refused
      // whole.
      std::vector<std::uint8_t> shortBytes(bytes.begin(), bytes.begin() + cut);
      std::string error;
      EXPECT_FALSE(AppStartHook::ParseMosaicSave(shortBytes, &error))
          << "version " << version << " cut " << cut;
      EXPECT_FALSE(error.empty());
    }
  }
  // Versions 0 and 2 hold nothing after the version.
  for (int version : {0, 2, -1}) {
    auto ids = AppStartHook::ParseMosaicSave(SaveWriter().Int(version).b);
    ASSERT_TRUE(ids);
    EXPECT_TRUE(ids->empty());
  }
}

TEST_F(LegacyReaderTest, BinarySaveImpossibleCountsAreRefused) {
  // A profile's first count is negative, or larger than the bytes left.
  for (std::int32_t count : {-1, 1000000, 0x7fffffff}) {
    SaveWriter w;
    w.Int(1).Int(1).Int(2).Int(3).Bool(true).Bool(false).Int(9).Text("h").Bool(true).Bool(true).Bool(false);
    w.Text("P");
    for (int i = 0; i < 8; ++i) w.Int(i);
    // This follows the version 1 layout up to the first list. The count 0x7fffffff times four
    // bytes would overflow 32 bits, so the limit has to hold without relying on that product.
    w.Text("a").Text("b").Text("c").Int(4).Int(count);
    std::string error;
    EXPECT_FALSE(AppStartHook::ParseMosaicSave(w.b, &error)) << count;
    EXPECT_FALSE(error.empty());
  }
  // A text length whose 7-bit groups never end.
  std::vector<std::uint8_t> bad = SaveWriter().Int(1).Int(1).Int(2).Int(3).Bool(true).Bool(false).Int(9).b;
  // Placed where the header text belongs. Five groups already carry 35 bits, more than a 32-bit
  // length can use, and the fifth still announces another.
  bad.insert(bad.end(), {0xff, 0xff, 0xff, 0xff, 0xff, 0x01});
  EXPECT_FALSE(AppStartHook::ParseMosaicSave(bad));
}

TEST_F(LegacyReaderTest, SaveFileIsReadOnAMainThreadTaskAndPublished) {
  UseEdition(AppType::MOSAIC);
  std::string path = dir.str() + AppStartHook::m_saveFilename;
  auto write = [&](const std::vector<std::uint8_t>& b) {
    testing_support::WriteFile(path, std::string(b.begin(), b.end()));
  };
  write(Save(5, {{"OV7"}, {}, {}, {}, {}, {}}));
  AppStartHook::LoadMosaicSavedData();
  // The load finishes during a frame, so the results are read only after it.
  Frame();
  EXPECT_EQ(account->ids, Ids{"OV7"});
  EXPECT_EQ(AppStartHook::State(), AppStartHook::ESaveLoadState::None);

  // No serials in the file: the reader's own placeholder.
  AppStartHook::retrievedOVIDs.clear();
  // The static list was emptied just before; OV7 from the first load would otherwise count as a
  // serial found.
  write(Save(4, {{}, {}, {}, {}, {}, {}}));
  AppStartHook::LoadMosaicSavedData();
  Frame();
  EXPECT_EQ(account->ids, Ids{"ov123456789"});

  // A damaged file publishes nothing.
  AppStartHook::retrievedOVIDs.clear();
  account->published = 0;
  auto bytes = Save(5, {{"OV8"}, {}, {}, {}, {}, {}});
  // Half the file still has a valid version and header, so the failure comes from within the data.
  bytes.resize(bytes.size() / 2);
  write(bytes);
  AppStartHook::LoadMosaicSavedData();
  Frame();
  EXPECT_EQ(account->published, 0);
  EXPECT_TRUE(Logged("Loading failed: "));

  // No file: the account's placeholder.
  std::filesystem::remove(path);
  // No frame is needed here: with the file missing, the placeholder is published during the call
  // itself.
  AppStartHook::LoadMosaicSavedData();
  EXPECT_EQ(account->ids, Ids{"123456789"});
}

}  // namespace
}  // namespace shelltest
