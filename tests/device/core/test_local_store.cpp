/*
 * Checks OVLocalStore against real files in a test folder. A store opened as new writes under a
 * .tmp name and receives its final .dat or .bin name on Close, whereas one opened as existing uses
 * the final name from the start. Text and bytes are also held in memory, so a later save can make
 * good a failed write or a deleted file. Disk errors come from a fault hook that returns an errno
 * for a chosen operation, which makes full disks and read errors repeatable.
 */
#include <cerrno>
#include <filesystem>

#include "core_test_env.h"
#include "device/core/ov_exceptions.h"

using Ondavi::OVLocalStore;
using FileOp = Ondavi::OVLocalStore::FileOperation;

namespace {

class LocalStoreTest : public coretest::CoreEnv {
 protected:
  // Makes every operation `op` fail with `err`.
  void FailOn(FileOp op, int err) {
    // Returning 0 lets an operation go ahead. Both values are captured by copy because the hook is
    // used after this call has returned.
    OVLocalStore::SetFaultHook([op, err](FileOp o, const std::string&) { return o == op ? err : 0; });
  }
};

// Each character becomes one underscore and neighbours are not merged: twelve go in and twelve
// come out, and "::" gives two. Blanks, dots, dashes and brackets stay as they are.
TEST_F(LocalStoreTest, SafeNamesReplaceEachOfTheTwelveCharacters) {
  EXPECT_EQ(OVLocalStore::GetSafeFilename("+:\"<>|/\\?!*%"), "____________");
  EXPECT_EQ(OVLocalStore::GetSafeFilename("::"), "__");
  EXPECT_EQ(OVLocalStore::GetSafeFilename("OVCoreLog_2026-01-01T10:20:30.1234567+01:00"),
            "OVCoreLog_2026-01-01T10_20_30.1234567_01_00");
  EXPECT_EQ(OVLocalStore::GetSafeFilename(" a.b-c_d (1) "), " a.b-c_d (1) ");
}

// This check refuses a name where GetSafeFilename would alter it. Empty names, "." and "..", both
// kinds of slash and control characters such as a line feed or 0x7f are rejected. "..hidden"
// passes, because the dots are barred only as the whole name.
TEST_F(LocalStoreTest, OutsideNamesAreCheckedBeforeUse) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"fw_1.2.3.bin", true}, {"a b(1)", true}, {"", false},       {".", false},
               {"..", false},          {"../x", false},  {"a/b", false},    {"a\\b", false},
               {"a\nb", false},        {"\x7f", false},  {"..hidden", true}};
  for (const auto& c : cases) EXPECT_EQ(OVLocalStore::IsAcceptableFilename(c.name), c.ok) << c.name;
}

// A name counts as taken whether the file found is a .tmp or a .dat, and it is compared after
// unsafe characters are replaced, so "a:b" collides with a_b.tmp.
TEST_F(LocalStoreTest, NewFilesTakeTheNextFreeName) {
  WriteFile(Path("F/a_b.tmp"), "");
  auto first = OVLocalStore::Open("F", "a:b");
  EXPECT_EQ(std::filesystem::path(first->GetPath()).filename(), "a_b(1).tmp");
  EXPECT_EQ(first->FileName(), "a_b(1)");
  WriteFile(Path("F/x.dat"), "kept");
  auto second = OVLocalStore::Open("F", "x");
  EXPECT_EQ(std::filesystem::path(second->GetPath()).filename(), "x(1).tmp");
  EXPECT_TRUE(std::filesystem::exists(second->GetPath()));
  EXPECT_EQ(ReadFile(Path("F/x.dat")), "kept");
  // Now a_b, a_b(1) from the first store and a_b(2) are all in use, so the next free number is 3.
  WriteFile(Path("F/a_b(2).dat"), "");
  auto third = OVLocalStore::Open("F", "a:b");
  EXPECT_EQ(std::filesystem::path(third->GetPath()).filename(), "a_b(3).tmp");
}

// The third argument asks for an existing file; if there is none, an empty one is made under the
// final name and no error is raised. The fourth selects binary content, which is kept as bytes in
// a .bin file.
TEST_F(LocalStoreTest, ExistingFilesAreLoadedOrCreatedUnderTheirFinalName) {
  WriteFile(Path("Firmware/SeenDevices.dat"), "{\"a\":1}");
  auto text = OVLocalStore::Open("Firmware", "SeenDevices", true);
  EXPECT_EQ(text->GetData(), "{\"a\":1}");
  auto missing = OVLocalStore::Open("Firmware", "AvailableFirmware", true);
  EXPECT_EQ(missing->GetData(), "");
  EXPECT_TRUE(std::filesystem::exists(Path("Firmware/AvailableFirmware.dat")));
  auto bin = OVLocalStore::Open("Firmware", "image", true, true);
  // The bytes 0 and 255 show that binary content is neither cut at a zero nor treated as text.
  ASSERT_TRUE(bin->Save(std::vector<std::uint8_t>{1, 2, 0, 255}));
  auto again = OVLocalStore::Open("Firmware", "image", true, true);
  EXPECT_EQ(again->GetBytes(), (std::vector<std::uint8_t>{1, 2, 0, 255}));
  EXPECT_EQ(std::filesystem::path(again->GetPath()).filename(), "image.bin");
}

// Append returns the length of the whole text, not of the added part, counted in UTF-16 units.
// "ab" is 2, the accented letter 1 and the emoji 2, which makes 5, although the file holds 8
// bytes.
TEST_F(LocalStoreTest, SaveAndAppendKeepTheTextAndCountUtf16Units) {
  auto store = OVLocalStore::Open("T", "s");
  EXPECT_TRUE(store->Save("ab"));
  EXPECT_TRUE(store->Save(""));  // writes the held text again
  EXPECT_EQ(ReadFile(store->GetPath()), "ab");
  // "é" is one unit, the emoji a surrogate pair.
  EXPECT_EQ(store->Append("\xC3\xA9\xF0\x9F\x98\x80"), 5);
  EXPECT_EQ(ReadFile(store->GetPath()), "ab\xC3\xA9\xF0\x9F\x98\x80");

  WriteFile(Path("T/old.dat"), "xyz");
  auto loaded = OVLocalStore::Open("T", "old", true);
  EXPECT_EQ(loaded->Append("1"), 4);  // counts the text loaded at opening

  auto bin = OVLocalStore::Open("T", "b", false, true);
  coretest::LogRecorder rec;
  EXPECT_EQ(bin->Append("x"), -1);
  EXPECT_EQ(rec.Count("Can't append a binary file."), 1);
}

// When the final name is taken by the time of closing, the store moves to a numbered name and the
// other file keeps its content.
TEST_F(LocalStoreTest, CloseGivesTheFinalNameAndNeverReplacesAFile) {
  auto store = OVLocalStore::Open("C", "x");
  store->Save("new");
  WriteFile(Path("C/x.dat"), "old");  // appears while the store is written
  coretest::LogRecorder rec;
  store->Close();
  EXPECT_EQ(ReadFile(Path("C/x.dat")), "old");
  auto name = std::filesystem::path(store->GetPath()).filename().string();
  // Only both ends of the name are compared, so this test does not fix what stands between the
  // brackets.
  EXPECT_TRUE(name.starts_with("x(") && name.ends_with(").dat")) << name;
  EXPECT_EQ(ReadFile(store->GetPath()), "new");
  EXPECT_EQ(rec.Count("Error during file moving, destination file already exists."), 1);
  EXPECT_FALSE(std::filesystem::exists(Path("C/x.tmp")));

  std::string closed = store->GetPath();
  store->Close();  // already closed
  EXPECT_EQ(store->GetPath(), closed);

  // A store opened as existing already has its final name, and Close leaves it there.
  auto kept = OVLocalStore::Open("C", "list", true);
  kept->Close();
  EXPECT_EQ(std::filesystem::path(kept->GetPath()).filename(), "list.dat");

  auto bin = OVLocalStore::Open("C", "img", false, true);
  bin->Close();
  EXPECT_EQ(std::filesystem::path(bin->GetPath()).filename(), "img.bin");
}

// With nothing to rename, Close logs the reason and returns. The path still ends in .tmp, so
// callers must not take a return from Close as proof of a finished file.
TEST_F(LocalStoreTest, CloseOfAVanishedFileLogsAndKeepsThePath) {
  auto store = OVLocalStore::Open("C", "gone");
  std::filesystem::remove(store->GetPath());
  coretest::LogRecorder rec;
  store->Close();
  EXPECT_EQ(rec.Count("Error during file moving, source file does not exist."), 1);
  EXPECT_TRUE(store->GetPath().ends_with("gone.tmp"));
}

// Only names ending in .dat count, so the .tmp, .bin and .part files are left out and the size is
// 5 rather than 8. Before a file is written, the list is empty and the size 0.
TEST_F(LocalStoreTest, ListingSeesFinishedTextFilesOnly) {
  EXPECT_TRUE(OVLocalStore::GetFilenamesFromDirectory("L").empty());
  EXPECT_EQ(OVLocalStore::GetDirectorySize("L"), 0);
  WriteFile(Path("L/a.dat"), "12345");
  WriteFile(Path("L/b.tmp"), "1");
  WriteFile(Path("L/c.bin"), "1");
  WriteFile(Path("L/d.dat.part"), "1");
  EXPECT_EQ(OVLocalStore::GetFilenamesFromDirectory("L"), std::vector<std::string>{"a"});
  EXPECT_EQ(OVLocalStore::GetDirectorySize("L"), 5);
  auto all = OVLocalStore::GetAllFromDirectory("L");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]->GetData(), "12345");
  EXPECT_EQ(all[0]->FileName(), "a");
  EXPECT_EQ(OVLocalStore::GetDirPath("L"), Path("L"));
}

// Both errno values for lack of space raise the special exception, which carries the original
// error as its inner one. The failure is logged once, and the old content must still be readable
// afterwards.
TEST_F(LocalStoreTest, FullDiskRaisesDiskFullAndKeepsTheOldContent) {
  auto store = OVLocalStore::Open("D", "list", true);
  ASSERT_TRUE(store->Save("precious"));
  for (int err : {ENOSPC, EDQUOT}) {
    FailOn(FileOp::Write, err);
    coretest::LogRecorder rec;
    try {
      store->Save("replacement");
      FAIL() << "no DiskFullException";
    } catch (const Ondavi::DiskFullException& e) {
      EXPECT_TRUE(
          std::string(e.what()).starts_with("Error during file saving, disk full. Original message: "));
      EXPECT_TRUE(e.InnerException() != nullptr);
      EXPECT_TRUE(OVLocalStore::IsDiskFull(e));
    }
    EXPECT_EQ(rec.Count("Error during file saving."), 1);
    EXPECT_EQ(ReadFile(store->GetPath()), "precious");
  }
  // Saving bytes raises the same exception as saving text.
  FailOn(FileOp::Write, ENOSPC);
  EXPECT_THROW(store->Save(std::vector<std::uint8_t>{1}), Ondavi::DiskFullException);
}

// A folder that cannot be created for a full disk: the file cannot be created either, and the
// caller hears it as the disk-full error; any other folder failure is only logged.
TEST_F(LocalStoreTest, FullDiskWhileCreatingTheFolderRaisesDiskFull) {
  FailOn(FileOp::CreateDirectory, ENOSPC);
  coretest::LogRecorder rec;
  EXPECT_THROW(OVLocalStore::Open("NewFolder", "a"), Ondavi::DiskFullException);
  EXPECT_EQ(rec.Count("Error during folder creation."), 1);
  FailOn(FileOp::CreateDirectory, EACCES);
  EXPECT_NO_THROW(OVLocalStore::Open("OtherFolder", "a"));
  OVLocalStore::SetFaultHook({});
}

TEST_F(LocalStoreTest, OtherSaveFailuresAreReportedNotRaised) {
  auto store = OVLocalStore::Open("D", "x", true);
  store->Save("v1");
  FailOn(FileOp::Write, EIO);
  coretest::LogRecorder rec;
  EXPECT_FALSE(store->Save("v2"));
  EXPECT_EQ(rec.Count("Error during file saving."), 1);
  EXPECT_EQ(ReadFile(store->GetPath()), "v1");
  // Memory and disk now differ: the store holds "v2" while the file has "v1". Save with an empty
  // string writes the held text, so "v2" arrives below without being passed again.
  EXPECT_EQ(store->GetData(), "v2");  // held for a later save
  OVLocalStore::SetFaultHook({});
  EXPECT_TRUE(store->Save(""));
  EXPECT_EQ(ReadFile(store->GetPath()), "v2");
}

TEST_F(LocalStoreTest, DiskFullRecognition) {
  // For an IOException the low 16 bits of the code decide, and the high bits may be anything. A
  // plain runtime_error carries no such code and does not count as a full disk.
  struct Case {
    void (*raise)();
    bool full;
  } cases[] = {{&OVLocalStore::TestDiskFullException1, true},
               {&OVLocalStore::TestDiskFullException2, true},
               {[] { OVLocalStore::TestIOExceptionFunction("", ""); }, false},
               {[] { throw Ondavi::IOException("x", 0x70070070); }, true},  // low 16 bits 112
               {[] { throw std::runtime_error("x"); }, false}};
  for (const auto& c : cases) {
    try {
      c.raise();
      // Reached only when nothing was thrown; without it such a row would pass unchecked.
      FAIL();
    } catch (const std::exception& e) {
      EXPECT_EQ(OVLocalStore::IsDiskFull(e), c.full) << e.what();
    }
  }
}

// Save reports an ordinary write error by returning false, but Append raises it. The new text is
// already held by then, although the file lacks it.
TEST_F(LocalStoreTest, AppendFailureWarnsOnTheConsoleAndRaises) {
  auto store = OVLocalStore::Open("A", "x");
  FailOn(FileOp::Append, EIO);
  EXPECT_THROW(store->Append("abc"), Ondavi::IOException);
  EXPECT_EQ(store->GetData(), "abc");
  auto console = Console();
  // Guards the call to back(), which is undefined on an empty container.
  ASSERT_FALSE(console.empty());
  EXPECT_EQ(console.back(), "Error during file appending, path: " + store->GetPath());
}

// A failed Load clears held text but leaves held bytes alone. Empty text after Load may therefore
// mean an unreadable file as well as an empty one.
TEST_F(LocalStoreTest, ReadFailureEmptiesTextButKeepsBytes) {
  WriteFile(Path("R/t.dat"), "text");
  auto text = OVLocalStore::Open("R", "t", true);
  auto bin = OVLocalStore::Open("R", "b", true, true);
  bin->Save(std::vector<std::uint8_t>{7});
  FailOn(FileOp::Read, EIO);
  coretest::LogRecorder rec;
  text->Load();
  bin->Load();
  EXPECT_EQ(text->GetData(), "");
  EXPECT_EQ(bin->GetBytes(), std::vector<std::uint8_t>{7});
  EXPECT_EQ(rec.Count("Error during file reading."), 2);
}

// Delete removes the file but not the held text, so saving an empty string afterwards brings the
// file back with "data".
TEST_F(LocalStoreTest, DeleteRemovesAndALaterSaveRecreates) {
  auto store = OVLocalStore::Open("X", "r");
  store->Save("data");
  store->Delete();
  EXPECT_FALSE(std::filesystem::exists(store->GetPath()));
  coretest::LogRecorder rec;
  store->Delete();  // a missing file is no failure
  EXPECT_EQ(rec.Count("Error during file deleting."), 0);
  EXPECT_TRUE(store->Save(""));
  EXPECT_EQ(ReadFile(store->GetPath()), "data");
}

}  // namespace
