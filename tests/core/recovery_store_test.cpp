/*
 * Drives the recovery copies of unsaved edits from the record's bytes up to the timer that decides
 * when a copy is taken. Stores opened on one temporary folder stand for programs, and destroying a
 * store stands for a program's end, after which another store may list, read, adopt or discard the
 * record left behind. The writer puts requests through such a store, while the schedule's tests
 * need no folder and work on a text buffer alone. On POSIX systems the tests also set file modes,
 * links and owners by hand to see what the store refuses.
 */
#include "core/recovery_store.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/recovery_schedule.h"
#include "core/recovery_writer.h"
#include "core/text_buffer.h"
#include "support/environment.h"

namespace tessaline {
namespace {

namespace fs = std::filesystem;

std::string Joined(const TextPieces& pieces) {
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  return text;
}

TextPieces Pieces(std::string text) { return TextPieces{std::move(text)}; }

// Binary mode keeps CR LF pairs as they are on Windows, so the bytes can be compared with a header
// and text built in memory. A file that cannot be opened reads as an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates a file that is already there, which keeps its permissions: a record overwritten this
// way differs in content only.
void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Two calls with the same arguments give equal values, so a test can write with one and build the
// expected header from another.
RecoveryInfo SomeInfo(std::string path = "/work/a.sql", std::int64_t savedAt = 1700000000) {
  RecoveryInfo info;
  info.documentPath = std::move(path);
  info.format.encoding = Encoding::kUtf8;
  info.format.bom = true;
  info.format.breaks = LineBreaks::kLf;
  info.format.finalBreak = false;
  info.codePage = kCodePageGbk;
  info.savedAt = savedAt;
  return info;
}

// Passes the text as a single piece and hands back the store's result: 0 when written, otherwise
// an error number.
int Write(RecoveryStore& store, const RecoveryInfo& info, std::string_view text) {
  return store.WriteEdits(info, std::span<const std::string_view>(&text, 1));
}

// The file names of a folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
  // The order of a directory iterator is unspecified, so the names are sorted before they are
  // compared with a fixed list.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class RecoveryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSystemCodePage(kCodePageGbk);
    root_ = test_support::MakeTempFolder("tsl-recovery");
    ASSERT_FALSE(root_.empty());
    // Only the path is made here. Both levels below the root are left for Open to create, or for a
    // test to plant something in their place first.
    folder_ = (fs::path(root_) / "tessaline" / "recovery").string();
  }
  void TearDown() override {
    // With an error code the removal does not throw when something cannot be deleted. The stores
    // are locals of the test bodies, so they are gone by now.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // A store that opened, as a running program holds it.
  std::unique_ptr<RecoveryStore> Running() {
    // Held by pointer so that a test can end the program at a chosen point, by reset or at the end
    // of a scope. The check is an EXPECT because ASSERT cannot be used in a function that returns
    // a value.
    auto store = std::make_unique<RecoveryStore>(folder_);
    EXPECT_TRUE(store->Open()) << store->Error();
    return store;
  }
  std::string root_;
  std::string folder_;
};

// ---- the record's format ----

TEST_F(RecoveryStoreTest, ARecordReadsBackAsWritten) {
  // A path with a line break and Chinese in it, a text with NUL bytes and
  // every break: nothing of it is taken for the header.
  for (const RecoveryInfo& info : {SomeInfo("/tmp/a\nb \xD6\xD0.sql"), SomeInfo("")}) {
    // The length 8 is given because the NUL would otherwise end the literal after its first
    // character.
    const std::string text = std::string("a\0b\r\nc\n\r", 8) + "\n\ntext 3\n";
    const std::string bytes = RecordHeader(info, text.size()) + text;
    RecoveryInfo read;
    std::string readText;
    ASSERT_TRUE(ParseRecord(bytes, read, readText));
    EXPECT_EQ(read, info);
    EXPECT_EQ(readText, text);
  }
}

TEST_F(RecoveryStoreTest, AnythingButAWholeRecordIsRefused) {
  const RecoveryInfo info = SomeInfo();
  // The header announces 5 bytes, the length of "hello". The whole record must parse first, so
  // that each refusal below comes from its one change.
  const std::string whole = RecordHeader(info, 5) + "hello";
  RecoveryInfo read;
  std::string text;
  ASSERT_TRUE(ParseRecord(whole, read, text));
  // One byte too few, one too many, a cut inside the header, nothing at all, and another version:
  // the first line is 20 characters long, so the rest is kept from offset 20 and only the final
  // digit differs.
  for (const std::string& bad : {whole.substr(0, whole.size() - 1), whole + "!", whole.substr(0, 30),
                                 std::string(), "TESSALINE RECOVERY 2" + whole.substr(20),
                                 [&] {
                                   std::string s = whole;
                                   // Both strings are 14 characters long, so the header keeps its
                                   // length and only the encoding's name is unknown.
                                   s.replace(s.find("encoding UTF-8"), 14, "encoding EBCDI");
                                   return s;
                                 }()}) {
    EXPECT_FALSE(ParseRecord(bad, read, text)) << bad;
  }
}

// ---- naming: sessions never share a record ----

TEST_F(RecoveryStoreTest, TwoRunningProgramsKeepRecordsOfTheirOwnAndNeverSeeTheOthers) {
  // Both stores live in one process, so what marks a session as running must tell them apart even
  // there. POSIX fcntl record locks would not, as they never conflict within a process.
  auto first = Running();
  auto second = Running();
  EXPECT_NE(first->Session(), second->Session());
  EXPECT_NE(first->EditsPath(), second->EditsPath());
  // Two documents of one name: two records.
  ASSERT_EQ(Write(*first, SomeInfo("/a/x.sql"), "first"), 0);
  ASSERT_EQ(Write(*second, SomeInfo("/b/x.sql"), "second"), 0);
  EXPECT_TRUE(first->EndedRecords().empty());
  EXPECT_TRUE(second->EndedRecords().empty());

  first.reset();  // the first program ends without removing its record (a kill)
  const std::vector<RecoveryRecord> ended = second->EndedRecords();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].info, SomeInfo("/a/x.sql"));
  std::string text;
  ASSERT_TRUE(second->ReadText(ended[0], text));
  EXPECT_EQ(text, "first");
}

TEST_F(RecoveryStoreTest, EndedRecordsComeNewestFirst) {
  // The times are out of order on purpose: neither the order of writing (100, 300, 200) nor its
  // reverse gives the expected 300, 200, 100. Each store ends with its turn of the loop, which
  // makes its record an ended one.
  for (std::int64_t savedAt : {100, 300, 200}) {
    auto store = Running();
    ASSERT_EQ(Write(*store, SomeInfo("/d/" + std::to_string(savedAt), savedAt), "t"), 0);
  }
  auto store = Running();
  std::vector<std::int64_t> order;
  for (const RecoveryRecord& r : store->EndedRecords()) order.push_back(r.info.savedAt);
  EXPECT_EQ(order, (std::vector<std::int64_t>{300, 200, 100}));
}

TEST_F(RecoveryStoreTest, AdoptedAndDiscardedRecordsAreNotOfferedAgain) {
  {
    auto ended = Running();
    ASSERT_EQ(Write(*ended, SomeInfo(), "edits"), 0);
  }
  {
    auto next = Running();
    std::vector<RecoveryRecord> records = next->EndedRecords();
    ASSERT_EQ(records.size(), 1u);
    // Adopting moves the record to the adopter's own path with its bytes unchanged, header
    // included, and the old path is gone.
    ASSERT_TRUE(next->Adopt(records[0]));
    EXPECT_EQ(ReadBytes(next->EditsPath()), RecordHeader(SomeInfo(), 5) + "edits");
    EXPECT_FALSE(fs::exists(records[0].path));
    // While the adopter runs, nobody else sees the record.
    auto other = Running();
    EXPECT_TRUE(other->EndedRecords().empty());
  }
  auto last = Running();
  std::vector<RecoveryRecord> records = last->EndedRecords();
  ASSERT_EQ(records.size(), 1u);  // the adopter ended too: its record is offered
  last->Discard(records[0]);
  EXPECT_TRUE(last->EndedRecords().empty());
  // Only the running store's own lock is left.
  EXPECT_EQ(NamesIn(folder_), std::vector<std::string>{last->Session() + ".lock"});
}

TEST_F(RecoveryStoreTest, DiscardEditsRemovesTheSessionsRecord) {
  auto store = Running();
  EXPECT_EQ(store->DiscardEdits(), 0);  // none yet: nothing to do
  ASSERT_EQ(Write(*store, SomeInfo(), "x"), 0);
  ASSERT_TRUE(fs::exists(store->EditsPath()));
  EXPECT_EQ(store->DiscardEdits(), 0);
  EXPECT_FALSE(fs::exists(store->EditsPath()));
}

// ---- atomicity: whole or not at all ----

TEST_F(RecoveryStoreTest, ACancelledWriteLeavesTheRecordAsItWasAndNoTemporaryFile) {
  auto store = Running();
  ASSERT_EQ(Write(*store, SomeInfo(), "old copy"), 0);
  const std::string before = ReadBytes(store->EditsPath());
  const std::string big(3 << 20, 'n');
  const std::string_view text = big;
  // Set before the call, so the outcome does not depend on timing. The earlier record must survive
  // byte for byte, since a new one replaces it only when complete.
  std::atomic<bool> cancel{true};
  EXPECT_EQ(store->WriteEdits(SomeInfo(), std::span<const std::string_view>(&text, 1), &cancel), ECANCELED);
  EXPECT_EQ(ReadBytes(store->EditsPath()), before);
  EXPECT_EQ(NamesIn(folder_), (std::vector<std::string>{store->Session() + ".edits", store->Session() + ".lock"}));
}

TEST_F(RecoveryStoreTest, WhatAnEndedProgramLeftHalfWrittenIsNeverOfferedAndTheTemporaryFileGoes) {
  std::string session;
  {
    auto ended = Running();
    session = ended->Session();
    ASSERT_EQ(Write(*ended, SomeInfo(), "whole text"), 0);
  }
  // A write cut short (the rename never happened) and a record cut short
  // (a file system that lost its end).
  WriteBytes(folder_ + "/" + session + ".tmp-abc123", "TESSALINE RECOVERY 1\nkind ed");
  // Taken now, while the record is whole, and put back short only after the listing. Without its
  // last byte the text has 9 bytes where the header says 10.
  std::string cut = ReadBytes(folder_ + "/" + session + ".edits");
  cut.pop_back();
  auto next = Running();
  std::vector<RecoveryRecord> records = next->EndedRecords();
  EXPECT_FALSE(fs::exists(folder_ + "/" + session + ".tmp-abc123"));
  ASSERT_EQ(records.size(), 1u);
  // The record was whole when it was listed, so ReadText has to check the file again and cannot
  // rely on the listing.
  WriteBytes(records[0].path, cut);
  std::string text;
  EXPECT_FALSE(next->ReadText(records[0], text));
}

// ---- privacy ----

TEST_F(RecoveryStoreTest, WithoutAFolderNameTheStoreIsUnavailable) {
  RecoveryStore store("");
  EXPECT_FALSE(store.Open());
  EXPECT_NE(Write(store, SomeInfo(), "x"), 0);
}

#ifndef _WIN32
unsigned ModeOf(const std::string& path) {
  // lstat describes a link itself, not its target. The structure starts zeroed, so a failed call
  // gives mode 0, which matches none of the expected modes. The mask keeps the setuid, setgid and
  // sticky bits, so a stray one shows as well.
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST_F(RecoveryStoreTest, FoldersAndRecordsAreTheUsersAlone) {
  ::umask(022);
  // Under umask 022 the usual creation modes would end as 0755 for folders and 0644 for files, so
  // 0700 and 0600 show that the store asks for them itself.
  auto store = Running();
  EXPECT_EQ(ModeOf(root_ + "/tessaline"), 0700u);
  EXPECT_EQ(ModeOf(folder_), 0700u);
  ASSERT_EQ(Write(*store, SomeInfo(), "x"), 0);
  EXPECT_EQ(ModeOf(store->EditsPath()), 0600u);
  EXPECT_EQ(ModeOf(folder_ + "/" + store->Session() + ".lock"), 0600u);
}

TEST_F(RecoveryStoreTest, AFolderOfTheUsersOwnOpenToOthersIsMadePrivate) {
  fs::create_directories(folder_);
  ::chmod((root_ + "/tessaline").c_str(), 0755);
  ::chmod(folder_.c_str(), 0777);
  auto store = Running();
  EXPECT_EQ(ModeOf(root_ + "/tessaline"), 0700u);
  EXPECT_EQ(ModeOf(folder_), 0700u);
}

// A folder that is a link, not a folder, or another user's is not used:
// nothing is written through it, and nothing in it is offered.
struct Planted {
  // Also selects the branch of the test body by comparison, so a renamed case must be renamed
  // there too.
  const char* name;
  int error;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Planted.
// Without it a failure would print the raw bytes of the structure.
void PrintTo(const Planted& p, std::ostream* os) { *os << p.name; }

// RecoveryStoreTest already derives from testing::Test, so only the parameter interface is added:
// TestWithParam would bring in a second Test base.
class PlantedFolderTest : public RecoveryStoreTest, public ::testing::WithParamInterface<Planted> {};

TEST_P(PlantedFolderTest, IsRefusedAndNothingIsWrittenThroughIt) {
  const std::string which = GetParam().name;
  // The link's target is a real folder with mode 0700, so it gives no reason of its own for a
  // refusal: only the link does.
  const std::string elsewhere = root_ + "/elsewhere";
  fs::create_directories(elsewhere);
  ::chmod(elsewhere.c_str(), 0700);
  if (which == "FolderIsALink" || which == "ParentIsALink") {
    const std::string link = which == "FolderIsALink" ? folder_ : root_ + "/tessaline";
    fs::create_directories(fs::path(link).parent_path());
    fs::create_directory_symlink(elsewhere, link);
    // Through the linked parent the store's path leads to this existing folder, so the last
    // component looks ordinary and the link is found only by checking the parent.
    if (which == "ParentIsALink") fs::create_directories(elsewhere + "/recovery");
  } else if (which == "FolderIsAFile") {
    fs::create_directories(root_ + "/tessaline");
    WriteBytes(folder_, "a file");
  } else if (which == "AnotherUsersFolder") {
    // Only root may give a folder away. Root could also write into it, so the refusal has to come
    // from comparing owners, not from the file system.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another's folder";
    fs::create_directories(folder_);
    ASSERT_EQ(::chown(folder_.c_str(), 54321, 54321), 0);
  }
  // Built directly, as Running expects Open to succeed.
  RecoveryStore store(folder_);
  EXPECT_FALSE(store.Open());
  EXPECT_EQ(store.Error(), GetParam().error);
  EXPECT_NE(Write(store, SomeInfo(), "x"), 0);
  EXPECT_TRUE(store.EndedRecords().empty());
  // With a linked parent, elsewhere holds the recovery folder made above, so emptiness is checked
  // one level further down.
  EXPECT_TRUE(fs::is_empty(elsewhere + (which == "ParentIsALink" ? "/recovery" : "")));
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedFolderTest,
                         ::testing::Values(Planted{"FolderIsALink", ELOOP}, Planted{"ParentIsALink", ELOOP},
                                           Planted{"FolderIsAFile", ENOTDIR}, Planted{"AnotherUsersFolder", EPERM}),
                         [](const auto& info) { return std::string(info.param.name); });

// A record is read only when it is a plain file of the user's, closed to
// others: a link put in its place is never followed.
TEST_F(RecoveryStoreTest, ARecordThatIsALinkOrOpenToOthersIsNotRead) {
  std::string session;
  {
    auto ended = Running();
    session = ended->Session();
    ASSERT_EQ(Write(*ended, SomeInfo(), "kept"), 0);
  }
  const std::string record = folder_ + "/" + session + ".edits";
  const std::string secret = root_ + "/secret";
  fs::rename(record, secret);  // a whole record, so only the link can refuse it
  fs::create_symlink(secret, record);
  auto next = Running();
  EXPECT_TRUE(next->EndedRecords().empty());
  fs::remove(record);
  fs::rename(secret, record);
  ::chmod(record.c_str(), 0644);
  // The same store looks at the files anew at each call, and a refusal leaves the record in place:
  // once the mode is 0600 again it is offered.
  EXPECT_TRUE(next->EndedRecords().empty());
  ::chmod(record.c_str(), 0600);
  EXPECT_EQ(next->EndedRecords().size(), 1u);
}
#endif

// ---- the writer ----

TEST_F(RecoveryStoreTest, TheWriterDoesItsRequestsInOrder) {
  auto store = Running();
  {
    // The writer works on the store by reference, so its scope lies inside the store's lifetime.
    RecoveryWriter writer(*store);
    writer.Write(SomeInfo(), Pieces("one"));
    // An empty piece among the others adds nothing: the header counts 3 bytes for "two".
    writer.Write(SomeInfo(), {"t", "", "wo"});
    writer.Wait();
    EXPECT_EQ(ReadBytes(store->EditsPath()), RecordHeader(SomeInfo(), 3) + "two");
    // A removal after a write: no copy comes back, however far the write got.
    writer.Write(SomeInfo(), Pieces(std::string(5 << 20, 'w')));
    // The large write may be waiting, under way or done at this point. The result after Wait has
    // to be the same in each case.
    writer.Discard();
    writer.Wait();
    EXPECT_FALSE(fs::exists(store->EditsPath()));
    // A write after a removal stands.
    writer.Discard();
    writer.Write(SomeInfo(), Pieces("three"));
    writer.Wait();
    EXPECT_EQ(ReadBytes(store->EditsPath()), RecordHeader(SomeInfo(), 5) + "three");
    // No Wait follows, so the check after the scope passes only if the destructor carries out what
    // is still pending.
    writer.Write(SomeInfo(), Pieces("four"));
  }  // the writer finishes before it goes
  EXPECT_EQ(ReadBytes(store->EditsPath()), RecordHeader(SomeInfo(), 4) + "four");
  EXPECT_EQ(NamesIn(folder_), (std::vector<std::string>{store->Session() + ".edits", store->Session() + ".lock"}));
}

// ---- the schedule ----

// A copy taken in slices is the document's text, wherever the gap stood
// between two slices; a change drops the copy under way.
TEST(RecoveryScheduleTest, ACopyInSlicesIsTheDocumentsText) {
  std::string text;
  // Two and a half slices and a little more, which makes three ticks: two return kSlice, the third
  // hands over the copy and returns kStop. The numbered lines differ, so a slice lost, repeated or
  // misplaced changes the text.
  for (int i = 0; text.size() < 5 * RecoverySchedule::kSliceBytes / 2; ++i) text += "line " + std::to_string(i) + "\r\n";
  TextBuffer buffer(text);
  buffer.Replace(text.size() / 3, 0, "typed");  // the gap in the middle
  // The string grows only after the buffer's edit, so both insertions use the same offset, a third
  // of the original length.
  text.insert(text.size() / 3, "typed");
  RecoverySchedule schedule;
  EXPECT_EQ(schedule.Changed(), RecoverySchedule::Timer::kIdle);
  std::optional<TextPieces> copy;
  int ticks = 0;
  RecoverySchedule::Timer next;
  do {
    next = schedule.Tick(buffer, copy);
    ++ticks;
    // The gap moves (as a view's read moves it); the text stays.
    buffer.View(static_cast<std::size_t>(ticks) * 1000003 % buffer.Length(), 10);
  } while (next == RecoverySchedule::Timer::kSlice);
  EXPECT_EQ(next, RecoverySchedule::Timer::kStop);
  EXPECT_EQ(ticks, 3);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->size(), 3u);
  // Compared inside EXPECT_TRUE so that a failure does not print both texts in full.
  EXPECT_TRUE(Joined(*copy) == text);
  EXPECT_TRUE(Joined(RecoverySchedule::CopyNow(buffer)) == text);
}

TEST(RecoveryScheduleTest, AChangeDuringACopyStartsItOver) {
  // Three full slices, so the first tick cannot finish the copy.
  TextBuffer buffer(std::string(3 * RecoverySchedule::kSliceBytes, 'a'));
  RecoverySchedule schedule;
  std::optional<TextPieces> copy;
  EXPECT_EQ(schedule.Tick(buffer, copy), RecoverySchedule::Timer::kSlice);
  EXPECT_TRUE(schedule.Copying());
  // The length stays the same, so only the first byte tells old from new: a slice kept from before
  // the change would begin with 'a'.
  buffer.Replace(0, 1, "b");
  EXPECT_EQ(schedule.Changed(), RecoverySchedule::Timer::kIdle);
  EXPECT_FALSE(schedule.Copying());
  while (schedule.Tick(buffer, copy) == RecoverySchedule::Timer::kSlice) {
  }
  ASSERT_TRUE(copy.has_value());
  const std::string joined = Joined(*copy);
  EXPECT_EQ(joined.front(), 'b');
  EXPECT_EQ(joined.size(), buffer.Length());

  // With the last copy handed over, a further tick begins a new one. Unchanged then drops it half
  // done and stops the timer, where Changed sets it back to kIdle.
  EXPECT_EQ(schedule.Tick(buffer, copy), RecoverySchedule::Timer::kSlice);
  EXPECT_EQ(schedule.Unchanged(), RecoverySchedule::Timer::kStop);
  EXPECT_FALSE(schedule.Copying());
}

}  // namespace
}  // namespace tessaline
