// The record-file layer against a recording stand-in for the record manager:
// what goes out on each call, what comes back into the caller's record area,
// the lock modes and waits, and the fatal open path.
#include "store/record_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "app/config/paths.h"
#include "app/config/settings.h"
#include "platform/system.h"
#include "store/record_layouts.h"
#include "store/store_hooks.h"
#include "tests/support/child_process.h"
#include "tests/support/engine_client.h"
#include "tests/support/engine_installation.h"
#include "tests/support/installation.h"
#include "tests/support/temp_dir.h"

namespace store {
namespace {

using namespace std::string_literals;
using testing_support::CreationSpec;
using testing_support::KeyDefs;

struct SentCall {
  uint16_t op;
  std::string data;  // data buffer as sent, data_length bytes
  uint32_t data_length;
  std::string key;   // key buffer as sent, all 256 bytes for data calls
  uint8_t key_length;
  int8_t key_number;
};

struct Reply {
  int16_t status = 0;
  std::string data;  // copied into the data buffer, sets the returned length
  std::string key;   // copied into the key buffer
  bool has_data = false;
};

// Stands in for BTRCALL: records every call, answers from scripts.
struct FakeManager {
  std::vector<SentCall> calls;
  std::deque<int16_t> open_statuses;  // then 0
  int16_t create_status = 0;
  int16_t reset_status = 0;
  // Stat answers with the creation specification.
  std::string stat = CreationSpec(20, KeyDefs{{{1, 4, 0}}, {{5, 2, 0}, {7, 1, 0}}});
  std::deque<Reply> replies;  // for every other operation, then status 9
};
FakeManager* fake = nullptr;

int16_t FakeCall(uint16_t op, uint8_t* pos, void* data, uint32_t* len,
                 void* key, uint8_t key_len, int8_t key_number) {
  (void)pos;
  SentCall c{op, std::string(static_cast<char*>(data), op == kOpReset ? 4 : *len),
             *len, std::string(), key_len, key_number};
  size_t key_bytes = (op == kOpOpen || op == kOpCreate)   ? key_len + 1u
                     : (op == kOpGetPosition || op == kOpReset) ? 4u
                     : (op == kOpStat)                          ? kMaxKeyLength
                                                                : kKeyAreaSize;
  c.key.assign(static_cast<char*>(key), key_bytes);
  fake->calls.push_back(c);
  switch (op) {
    case kOpOpen: {
      if (fake->open_statuses.empty()) return 0;
      int16_t s = fake->open_statuses.front();
      fake->open_statuses.pop_front();
      return s;
    }
    case kOpCreate: return fake->create_status;
    case kOpReset: return fake->reset_status;
    case kOpStat:
      std::memcpy(data, fake->stat.data(), fake->stat.size());
      *len = static_cast<uint32_t>(fake->stat.size());
      return 0;
    default: {
      if (fake->replies.empty()) return kStEndOfFile;
      Reply r = fake->replies.front();
      fake->replies.pop_front();
      if (r.has_data) {
        // As the record manager does: never past the buffer it was given.
        const uint32_t n = std::min(*len, static_cast<uint32_t>(r.data.size()));
        std::memcpy(data, r.data.data(), n);
        *len = n;
      }
      std::memcpy(key, r.key.data(), std::min(r.key.size(), kKeyAreaSize));
      return r.status;
    }
  }
}

Reply Record(int16_t status, const std::string& data, const std::string& key) {
  return Reply{status, data, key, true};
}

class RecordFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFileTableState();
    ResetStoreHooksState();
    config::ResetPathsState();
    config::ResetSettingsState();
    fake = &manager;
    FileTableState().call = &FakeCall;
    platform::SetSleep([this](int ms) { sleeps.push_back(ms); });
    StoreHooksState().show_message = [this](int16_t row, const std::string& text) {
      events.push_back("show " + std::to_string(row) + " " + text);
    };
    StoreHooksState().pop_message = [this] { events.push_back("pop"); };
    StoreHooksState().beep = [this] { events.push_back("beep"); };
    StoreHooksState().wait_for_key = [this] { events.push_back("key"); };
    StoreHooksState().close_plain_files = [this] { events.push_back("close files"); };
    StoreHooksState().exit_program = [this](int code) {
      events.push_back("exit " + std::to_string(code));
    };
  }
  void TearDown() override {
    platform::SetSleep(nullptr);
    ResetFileTableState();
    ResetStoreHooksState();
    fake = nullptr;
  }

  void Open(int16_t id, const std::string& name = "DADES\\FinquesV") {
    int16_t status = -1;
    OpenRecordFile(id, name, &area, status);
    ASSERT_EQ(status, 0);
  }
  // Calls of one operation code (after any bias).
  std::vector<SentCall> CallsOf(uint16_t op) const {
    std::vector<SentCall> out;
    for (const SentCall& c : manager.calls) {
      if (c.op == op) out.push_back(c);
    }
    return out;
  }

  FakeManager manager;
  std::string area = std::string(20, 'x');
  std::vector<int> sleeps;
  std::vector<std::string> events;
};

TEST(RecordFileNameTest, SplitsDirectoryBaseAndExtension) {
  RecordFileName n = SplitRecordFileName("DADES\\FinquesV");
  EXPECT_EQ(n.directory, "DADES\\");
  EXPECT_EQ(n.base, "FinquesV");
  EXPECT_EQ(n.Path(), "DADES\\FinquesV.dat");

  n = SplitRecordFileName("a.b.c");
  EXPECT_EQ(n.directory, "");
  EXPECT_EQ(n.base, "a");
  EXPECT_EQ(n.extension, ".b.c");

  n = SplitRecordFileName("C:x");
  EXPECT_EQ(n.directory, "C:");
  EXPECT_EQ(n.base, "x");
  EXPECT_EQ(n.extension, ".dat");

  // A dot in a directory does not make an extension of the file.
  n = SplitRecordFileName("/srv/kel.v2/DADES/CobramV");
  EXPECT_EQ(n.directory, "/srv/kel.v2/DADES/");
  EXPECT_EQ(n.base, "CobramV");
  EXPECT_EQ(n.extension, ".dat");

  n = SplitRecordFileName("DADES\\x.y/z.q");
  EXPECT_EQ(n.directory, "DADES\\x.y/");
  EXPECT_EQ(n.Path(), "DADES\\x.y/z.q");
}

TEST_F(RecordFilesTest, OpenSendsOwnerNameAndPath) {
  Open(506);
  ASSERT_FALSE(manager.calls.empty());
  const SentCall& open = manager.calls[0];
  EXPECT_EQ(open.op, kOpOpen);
  EXPECT_EQ(open.data_length, 5u);
  ASSERT_EQ(open.data.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(isdigit(open.data[i])) << open.data;
  EXPECT_EQ(open.data[4], '\0');
  EXPECT_EQ(open.key, std::string("DADES\\FinquesV.dat") + '\0');
  EXPECT_EQ(open.key_length, 18);
  EXPECT_EQ(open.key_number, 0);
  // Record length and key 0 length come from the statistics.
  const FileSlot& slot = FileTableState().slots[40];
  EXPECT_EQ(slot.id, 506);
  EXPECT_EQ(slot.record_length, 20);
  EXPECT_EQ(slot.key_value, std::string(4, '\0'));
  EXPECT_EQ(slot.lock_mode, 0);
}

TEST_F(RecordFilesTest, TableFillsFromTheTopAndRefusesDoublesAndOverflow) {
  Open(1);
  EXPECT_EQ(FindFileSlot(1).slot, 40);
  for (int16_t id = 2; id <= 40; ++id) Open(id);
  EXPECT_EQ(FindFileSlot(40).slot, 1);
  size_t calls = manager.calls.size();
  int16_t status = 0;
  OpenRecordFile(41, "X", &area, status);
  EXPECT_EQ(status, kStTableFull);
  OpenRecordFile(7, "X", &area, status);
  EXPECT_EQ(status, kStAlreadyOpen);
  EXPECT_EQ(manager.calls.size(), calls) << "refusals must not call";
  EXPECT_EQ(FindFileSlot(41).kind, SlotSearch::kFull);
}

TEST_F(RecordFilesTest, WaitsThreeSecondsStepsWhileTheFileIsLocked) {
  manager.open_statuses = {kStFileLocked, kStFileLocked, kStFileLocked};
  Open(505);
  EXPECT_EQ(sleeps, (std::vector<int>{3000, 3000, 3000}));
  EXPECT_EQ(CallsOf(kOpOpen).size(), 4u);
  EXPECT_TRUE(events.empty()) << "no notice at open";
}

TEST_F(RecordFilesTest, CreatesAMissingFileFromItsDictionary) {
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / "kel_layer_create";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "ddf");
  std::string spec = "SPECBYTES";
  {
    std::ofstream out(root / "ddf" / "CobramV.xdf", std::ios::binary);
    out << static_cast<char>(spec.size()) << '\0' << spec << "trailing";
  }
  config::PathsState().root = root.string() + "/";
  manager.open_statuses = {kStFileNotFound};
  Open(509, "elsewhere\\CobramV");
  std::filesystem::remove_all(root);

  std::vector<SentCall> creates = CallsOf(kOpCreate);
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0].data_length, kDataAreaSize);
  EXPECT_EQ(creates[0].data, spec + std::string(kDataAreaSize - spec.size(), ' '));
  EXPECT_EQ(creates[0].key, std::string("elsewhere\\CobramV.dat") + '\0');
  EXPECT_EQ(creates[0].key_number, kCreateNoReplace);
  EXPECT_EQ(CallsOf(kOpOpen).size(), 2u);
  EXPECT_EQ(FileTableState().scratch, (std::array<uint8_t, kPositionBlockSize>{}));
}

TEST_F(RecordFilesTest, FailedCreateIsFatalWithTheLanguageText) {
  config::PathsState().root = "/nonexistent-kel-root/";
  config::SettingsState().language = "GLG";
  manager.open_statuses = {kStFileNotFound};
  manager.create_status = 29;
  int16_t status = 0;
  OpenRecordFile(507, "DADES\\DepartaV", &area, status);
  EXPECT_EQ(status, 29);
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0], "show 12 NOM SE PODE ACEDER AO FICHEIRO DADES\\DepartaV (29)");
  EXPECT_EQ(events[1], "beep");
  EXPECT_EQ(events[2], "key");
  EXPECT_EQ(events[3], "pop");
  EXPECT_EQ(events[4], "close files");
  EXPECT_EQ(events[5], "exit 0");
  EXPECT_EQ(CallsOf(kOpReset).size(), 1u);
  EXPECT_EQ(FileTableState().slots[40].id, 0) << "all slots freed by the close";
}

TEST_F(RecordFilesTest, OtherOpenFailureIsFatalAndNamesTheStatus) {
  manager.open_statuses = {kStNotRecordFile};
  int16_t status = 0;
  OpenRecordFile(505, "DADES\\PropietV", &area, status);
  EXPECT_EQ(status, kStNotRecordFile);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0], "show 12 NO ES POT ACCEDIR AL FITXER DADES\\PropietV (30)");
  EXPECT_TRUE(CallsOf(kOpCreate).empty());
}

TEST_F(RecordFilesTest, OverlongPathIsRefusedBeforeTheCall) {
  int16_t status = 0;
  OpenRecordFile(505, std::string(300, 'a'), &area, status);
  EXPECT_EQ(status, kStInvalidFileName);
  EXPECT_TRUE(CallsOf(kOpOpen).empty());
  EXPECT_EQ(events.back(), "exit 0");
}

TEST_F(RecordFilesTest, WithoutHooksTheFailureGoesToStandardErrorAndEnds) {
  ResetStoreHooksState();
  config::SettingsState().language = "SPA";
  manager.open_statuses = {kStIoError};
  EXPECT_EXIT(
      {
        int16_t status = 0;
        OpenRecordFile(505, "DADES\\PropietV", &area, status);
        std::exit(3);  // not reached: the failure ends the program
      },
      ::testing::ExitedWithCode(0),
      "NO SE PUEDE ACCEDER AL FICHERO DADES\\\\PropietV \\(2\\)");
}

TEST(LayerTextTest, TextsInTheFourLanguages) {
  EXPECT_EQ(OpenFailureText("SPA"), "NO SE PUEDE ACCEDER AL FICHERO ");
  EXPECT_EQ(OpenFailureText("OCI"), "NON SE P\xE3T ACCEDIR ATH FICH\xD4R ");
  EXPECT_EQ(OpenFailureText("   "), "NO ES POT ACCEDIR AL FITXER ");
  EXPECT_EQ(OpenFailureText("ENG"), "NO ES POT ACCEDIR AL FITXER ");
  EXPECT_EQ(LockNoticeText("GLG"), "FICHEIRO BLOQUEADO. ESPERE UM MOMENTO.");
  EXPECT_EQ(LockNoticeText("OCI"), "FICH\xD4R BLOQUEJAT. ESPERATZ UN MOMENT.");
  EXPECT_EQ(LockNoticeText("CAT"), "FITXER BLOQUEJAT. ESPEREU UN MOMENT.");
}

TEST_F(RecordFilesTest, ReadFileInfoAddsChainedSegments) {
  Open(506);
  int16_t key_length = -1;
  int32_t record_length = -1;
  ReadFileInfo(506, 1, key_length, record_length);
  EXPECT_EQ(key_length, 3);
  EXPECT_EQ(record_length, 20);
  ReadFileInfo(506, 2, key_length, record_length);
  EXPECT_EQ(key_length, 0);
  ReadFileInfo(999, 0, key_length, record_length);
  EXPECT_EQ(key_length, 0);
  EXPECT_EQ(record_length, 0);
}

TEST_F(RecordFilesTest, ReadFileInfoSurvivesAGarbledReply) {
  Open(506);
  manager.stat = std::string(kDataAreaSize, '\xFF');  // 65535 keys, every segment chained
  int16_t key_length = -1;
  int32_t record_length = 0;
  ReadFileInfo(506, 3, key_length, record_length);
  EXPECT_EQ(key_length, 0);
  std::string value = CollateKey("abc", 506);
  EXPECT_EQ(value.size(), 3u);
}

TEST_F(RecordFilesTest, SeekCutsOrPadsTheKeyAndPicksTheOperation) {
  Open(506);
  manager.replies = {Record(0, "r1", "ABCD"), Record(0, "r2", "AB"),
                     Record(0, "r3", "Z")};
  int16_t status = -1;
  SeekByKey(506, 0, "ABCDEF", 0, status);
  EXPECT_EQ(status, 0);
  SeekByKey(506, 0, "AB", 1, status);
  SeekByKey(506, 1, "Z", -1, status);
  std::vector<SentCall> reads;
  for (const SentCall& c : manager.calls) {
    if (c.op != kOpOpen && c.op != kOpStat) reads.push_back(c);
  }
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0].op, kOpGetEqual);
  EXPECT_EQ(reads[0].key_length, 4);
  EXPECT_EQ(reads[0].key, "ABCD" + std::string(252, ' '));
  EXPECT_EQ(reads[1].op, kOpGetGreaterOrEqual);
  EXPECT_EQ(reads[1].key, std::string("AB\0\0", 4) + std::string(252, '\0'));
  EXPECT_EQ(reads[2].op, kOpGetLessOrEqual);
  EXPECT_EQ(reads[2].key_length, 3);
  EXPECT_EQ(reads[2].key_number, 1);
  EXPECT_EQ(reads[2].key, std::string("Z\0\0", 3) + std::string(253, '\xFF'));
  // The data buffer carries the record area, record-length bytes of it.
  EXPECT_EQ(reads[0].data_length, 20u);
  EXPECT_EQ(reads[0].data, std::string(20, 'x'));
  EXPECT_EQ(area.substr(0, 2), "r3");
  EXPECT_EQ(FileTableState().slots[40].key_number, 1);
  EXPECT_EQ(FileTableState().slots[40].key_value, "Z\0\0"s);
}

TEST_F(RecordFilesTest, SeekOnAMissingKeyOrFileChangesNothing) {
  Open(506);
  size_t calls = manager.calls.size();
  int16_t status = 0;
  SeekByKey(506, 2, "A", 0, status);
  EXPECT_EQ(status, kStNoSuchKey);
  EXPECT_EQ(FileTableState().slots[40].key_number, 0);
  EXPECT_EQ(manager.calls.size(), calls + 1) << "only the statistics call";
  SeekByKey(505, 0, "A", 0, status);
  EXPECT_EQ(status, kStIdNotOpen);
  SkipRecords(505, 1, status);
  EXPECT_EQ(status, kStIdNotOpen);
  EXPECT_EQ(RecordPosition(505, 0), kStIdNotOpen);
  EXPECT_EQ(RecordPosition(505, 77), kStIdNotOpen);
  SetFileModes(505, "A", status);
  EXPECT_EQ(status, kStIdNotOpen);
  EXPECT_EQ(CurrentKeyCollated(505), "");
  EXPECT_EQ(CollateKey("\x01\x02", 505), "\x01\x02");
  EXPECT_EQ(manager.calls.size(), calls + 1);
}

TEST_F(RecordFilesTest, BufferTooShortCountsAsSuccessAndLengthIsCut) {
  Open(506);
  std::string long_record = std::string(20, 'R') + "OVERFLOW";
  manager.replies = {Record(kStBufferTooShort, long_record, "KEY1")};
  int16_t status = -1;
  SeekByKey(506, 0, "KEY1", 0, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(area, std::string(20, 'R'));

  manager.replies = {Record(kStBufferTooShort, "NEXT", "KEY2")};
  SkipRecords(506, 1, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(area.substr(0, 4), "NEXT");

  std::string pos_reply = "\x05\0\0\0"s + std::string(30, 'P');
  manager.replies = {Record(kStBufferTooShort, pos_reply, "KEY3")};
  EXPECT_EQ(RecordPosition(506, 5), 0);
  EXPECT_EQ(area, pos_reply.substr(0, 20));
  EXPECT_EQ(FileTableState().slots[40].key_value, "KEY3");
}

TEST_F(RecordFilesTest, ShortRecordAreaIsGrownNotOverrun) {
  area = "ab";
  Open(506);
  manager.replies = {Record(0, std::string(20, 'Q'), "K")};
  int16_t status = -1;
  SeekByKey(506, 0, "K", 0, status);
  EXPECT_EQ(area, std::string(20, 'Q'));
}

TEST_F(RecordFilesTest, SkipZeroMakesNoCall) {
  Open(506);
  size_t calls = manager.calls.size();
  int16_t status = -1;
  SkipRecords(506, 0, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(manager.calls.size(), calls);
}

TEST_F(RecordFilesTest, SkipBackThreeMakesTwoPlainMovesAndOneRead) {
  Open(506);
  size_t first = manager.calls.size();
  manager.replies = {Record(0, "first", std::string("K1\0", 3)),
                     Record(0, "second", "K2AB"),
                     Record(0, "third", "K3CD")};
  int16_t status = -1;
  SkipRecords(506, -3, status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(manager.calls.size(), first + 3);
  const SentCall& a = manager.calls[first];
  const SentCall& b = manager.calls[first + 1];
  const SentCall& c = manager.calls[first + 2];
  for (const SentCall* s : {&a, &b, &c}) EXPECT_EQ(s->op, kOpGetPrevious);
  EXPECT_EQ(a.data_length, kDataAreaSize);
  EXPECT_EQ(a.key_length, 0);
  EXPECT_EQ(a.key, std::string(kKeyAreaSize, '\0'));
  EXPECT_EQ(b.key_length, 2) << "length up to the first zero byte";
  EXPECT_EQ(b.key.substr(0, 3), std::string("K1\0", 3));
  // The last move carries the current key value, refreshed from the second.
  EXPECT_EQ(c.data_length, 20u);
  EXPECT_EQ(c.key.substr(0, 4), "K2AB");
  EXPECT_EQ(c.key_length, 4);
  EXPECT_EQ(area.substr(0, 5), "third");
  EXPECT_EQ(area.substr(5), std::string(15, 'x'));
  EXPECT_EQ(FileTableState().slots[40].key_value, "K3CD");
}

TEST_F(RecordFilesTest, SkipStopsAtTheFirstFailure) {
  Open(506);
  size_t first = manager.calls.size();
  manager.replies = {Record(0, "one", "A"), Reply{kStEndOfFile, "", "", false}};
  int16_t status = 0;
  SkipRecords(506, 5, status);
  EXPECT_EQ(status, kStEndOfFile);
  EXPECT_EQ(manager.calls.size(), first + 2);
  EXPECT_EQ(area, std::string(20, 'x')) << "plain moves leave the area alone";
}

TEST_F(RecordFilesTest, RecordPositionBothForms) {
  Open(506);
  manager.replies = {Record(0, "\x78\x56\x34\x12", "")};
  EXPECT_EQ(RecordPosition(506, 0), 0x12345678);
  const SentCall& get = manager.calls.back();
  EXPECT_EQ(get.op, kOpGetPosition);
  EXPECT_EQ(get.key_length, 0);
  manager.replies = {Reply{kStNotOpen, "", "", false}};
  EXPECT_EQ(RecordPosition(506, 0), 0);

  manager.replies = {Reply{kStInvalidRecordAddress, "", "", false}};
  EXPECT_EQ(RecordPosition(506, 0x01020304), kStInvalidRecordAddress);
  const SentCall& direct = manager.calls.back();
  EXPECT_EQ(direct.op, kOpGetDirect);
  EXPECT_EQ(direct.data.substr(0, 4), "\x04\x03\x02\x01");
  EXPECT_EQ(area, std::string(20, 'x'));
}

TEST_F(RecordFilesTest, CollateKeyReversesBinaryAndMapsCollatedSegments) {
  // Key 0: 2-byte binary; key 1: 3 collated bytes then 2 binary bytes.
  manager.stat = CreationSpec(
      20, KeyDefs{{{1, 2, kSegBinary}}, {{3, 3, kSegCollated}, {6, 2, kSegBinary}}},
      testing_support::AsciiFoldingTable());
  Open(505);
  EXPECT_EQ(CollateKey("\x01\x02", 505), "\x02\x01");
  EXPECT_EQ(CollateKey("\x07", 505), std::string("\0\x07", 2));
  EXPECT_EQ(CurrentKeyCollated(505), std::string(2, '\0'));

  manager.replies = {Record(0, "rec", "abc\x01\x02")};
  int16_t status = -1;
  SeekByKey(505, 1, "abc\x01\x02", 1, status);
  EXPECT_EQ(CollateKey("abc\x01\x02", 505), "ABC\x02\x01");
  // A short value is extended where a binary segment needs its bytes.
  EXPECT_EQ(CollateKey("ab", 505), std::string("AB\0\0\0", 5));
  EXPECT_EQ(CollateKey("abcd", 505), std::string("ABC\0d", 5));
  EXPECT_EQ(CurrentKeyCollated(505), "ABC\x02\x01");
}

TEST_F(RecordFilesTest, LockModesAndTheirStack) {
  Open(506);
  Open(507);
  FileSlot& slot = FileTableState().slots[40];
  int16_t status = 77;
  SetFileModes(506, "+b", status);
  EXPECT_EQ(status, 77) << "status left as the caller set it";
  EXPECT_EQ(slot.lock_mode, 2);
  SetFileModes(506, "-", status);
  EXPECT_EQ(slot.lock_mode, 0);

  SetFileModes(506, "a", status);
  SetFileModes(506, "+A+B", status);
  EXPECT_EQ(slot.lock_mode, 2);
  SetFileModes(506, "-", status);
  EXPECT_EQ(slot.lock_mode, 1);
  SetFileModes(506, "-", status);
  EXPECT_EQ(slot.lock_mode, 1);
  SetFileModes(506, "+B+D--", status);
  EXPECT_EQ(slot.lock_mode, 1);
  EXPECT_TRUE(FileTableState().lock_stack.empty());

  // Pops find the slot's own newest pair past other files' pairs.
  SetFileModes(506, "+D", status);
  SetFileModes(507, "A+B", status);
  SetFileModes(506, "-", status);
  EXPECT_EQ(slot.lock_mode, 1);
  EXPECT_EQ(FileTableState().lock_stack, "\x27\x01");
  SetFileModes(506, "-x?", status);
  EXPECT_EQ(slot.lock_mode, 1) << "nothing saved: no change";
}

TEST_F(RecordFilesTest, LockBiasOnlyOutsideModeZero) {
  Open(506);
  int16_t status = 0;
  manager.replies = {Record(0, "a", "A")};
  SeekByKey(506, 0, "A", 1, status);
  EXPECT_EQ(manager.calls.back().op, kOpGetGreaterOrEqual);
  SetFileModes(506, "A", status);
  manager.replies = {Record(0, "a", "A")};
  SeekByKey(506, 0, "A", 1, status);
  EXPECT_EQ(manager.calls.back().op, 209);
  // The biased code decides the padding: neither 8-9 nor 10-11.
  EXPECT_EQ(manager.calls.back().key.substr(4), std::string(252, ' '));
  // Plain moves of a skip and reads by position take no bias.
  manager.replies = {Record(0, "a", "A"), Record(0, "b", "B")};
  SkipRecords(506, 2, status);
  EXPECT_EQ(manager.calls[manager.calls.size() - 2].op, kOpGetNext);
  EXPECT_EQ(manager.calls.back().op, 206);
  manager.replies = {Record(0, "\1\0\0\0", "")};
  RecordPosition(506, 0);
  EXPECT_EQ(manager.calls.back().op, kOpGetPosition);
  // Codes outside the biased set go as they are.
  EXPECT_EQ(DoFileOperation(40, kOpInsert), kStEndOfFile);
  EXPECT_EQ(manager.calls.back().op, kOpInsert);
  EXPECT_EQ(DoFileOperation(41, kOpGetEqual), kStIdNotOpen);
  EXPECT_EQ(DoFileOperation(1, kOpGetEqual), kStIdNotOpen);
}

TEST_F(RecordFilesTest, ModeOneWaitsOutLocksWithOneNotice) {
  config::SettingsState().language = "SPA";
  Open(506);
  int16_t status = 0;
  SetFileModes(506, "A", status);
  Reply locked{kStRecordLocked, "", "", false};
  manager.replies = {locked, locked, locked, Record(0, "got", "A")};
  size_t first = manager.calls.size() + 1;  // after the statistics call
  SeekByKey(506, 0, "A", 0, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(manager.calls.size(), first + 4);
  EXPECT_EQ(events, (std::vector<std::string>{
                        "show 24 FICHERO BLOQUEADO. ESPERE UN MOMENTO.", "pop"}));
  ASSERT_EQ(sleeps.size(), 3u);
  for (int ms : sleeps) {
    EXPECT_GE(ms, 1);
    EXPECT_LE(ms, 10001);
  }
  EXPECT_EQ(area.substr(0, 3), "got");
}

TEST_F(RecordFilesTest, EachTryStartsFromWhatTheLastOneLeft) {
  Open(506);
  int16_t status = 0;
  SetFileModes(506, "A", status);
  manager.replies = {Record(kStRecordLocked, "half", "AB"),
                     Record(0, "done", "ABCD")};
  SeekByKey(506, 0, "A", 0, status);
  EXPECT_EQ(status, 0);
  const SentCall& second = manager.calls.back();
  EXPECT_EQ(second.data.substr(0, 4), "half");
  EXPECT_EQ(second.key.substr(0, 4), std::string("AB\0\0", 4));
  EXPECT_EQ(area.substr(0, 4), "done");
}

TEST_F(RecordFilesTest, NoticeShownBeforeTheSecondTryRemovedAfterTheLast) {
  Open(506);
  int16_t status = 0;
  SetFileModes(506, "A", status);
  Reply locked{kStFileLocked, "", "", false};
  manager.replies = {locked, Reply{kStKeyNotFound, "", "", false}};
  FileTableState().call = [](uint16_t op, uint8_t* pos, void* data, uint32_t* len,
                        void* key, uint8_t key_len, int8_t key_number) -> int16_t {
    int16_t s = FakeCall(op, pos, data, len, key, key_len, key_number);
    if (op != kOpStat) StoreHooksState().beep();  // marks each data call in the events
    return s;
  };
  StoreHooksState().beep = [this] { events.push_back("try"); };
  SeekByKey(506, 0, "A", 0, status);
  EXPECT_EQ(status, kStKeyNotFound) << "another failure ends the wait";
  EXPECT_EQ(events, (std::vector<std::string>{
                        "try", "show 24 FITXER BLOQUEJAT. ESPEREU UN MOMENT.",
                        "try", "pop"}));
}

TEST_F(RecordFilesTest, EveryRunDrawsItsOwnRetryDelays) {
  // Two programs that meet the same lock must not retry in step: a fresh
  // table, as each program starts with, gives its own delays.
  auto delays = [this] {
    ResetFileTableState();
    FileTableState().call = &FakeCall;
    manager.calls.clear();
    sleeps.clear();
    Open(506);
    int16_t status = 0;
    SetFileModes(506, "A", status);
    Reply locked{kStRecordLocked, "", "", false};
    manager.replies = {locked, locked, locked, locked, locked, locked,
                       Record(0, "got", "A")};
    SeekByKey(506, 0, "A", 0, status);
    EXPECT_EQ(status, 0);
    return sleeps;
  };
  std::vector<int> first = delays();
  std::vector<int> second = delays();
  ASSERT_EQ(first.size(), 6u);
  ASSERT_EQ(second.size(), 6u);
  EXPECT_NE(first, second);
}

TEST_F(RecordFilesTest, ModeTwoAndModeZeroHandLocksBack) {
  Open(506);
  int16_t status = 0;
  for (const char* mode : {"B", "D"}) {
    SetFileModes(506, mode, status);
    manager.replies = {Reply{kStRecordLocked, "", "", false}};
    SeekByKey(506, 0, "A", 0, status);
    EXPECT_EQ(status, kStRecordLocked) << mode;
  }
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(RecordFilesTest, CloseAllFreesSlotsOnlyOnSuccess) {
  Open(506);
  Open(507);
  int16_t status = -1;
  manager.reset_status = kStIoError;
  CloseAllRecordFiles(status);
  EXPECT_EQ(status, kStIoError);
  EXPECT_EQ(FindFileSlot(506).kind, SlotSearch::kOpen);
  manager.reset_status = 0;
  CloseAllRecordFiles(status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FindFileSlot(506).kind, SlotSearch::kFree);
  EXPECT_EQ(FindFileSlot(506).slot, 40);
  const SentCall& reset = manager.calls.back();
  EXPECT_EQ(reset.op, kOpReset);
  EXPECT_EQ(reset.data_length, 0u);
  // The table can be filled again afterwards.
  Open(506);
  EXPECT_EQ(FindFileSlot(506).slot, 40);
}

}  // namespace
}  // namespace store

// The layer over the real record manager, on files created from the
// installation's own dictionaries.
namespace store {
namespace {

using testing_support::PackedCode;
using testing_support::PackedDate;

using testing_support::TestEngine;

// The layer over both engines: SQLite files and the test server.
class RecordFilesOnEngineTest : public ::testing::TestWithParam<TestEngine> {
 protected:
  void SetUp() override {
    testing_support::ResetEngines();
    ResetFileTableState();
    ResetStoreHooksState();
    config::ResetPathsState();
    config::ResetSettingsState();
    StoreHooksState().exit_program = [this](int code) { exit_code = code; };
    StoreHooksState().show_message = [this](int16_t, const std::string& text) {
      message = text;
    };
    testing_support::InstallDictionaries(dir_.path());
    // Without its final "/": the tests add "\" or "/" themselves.
    root = dir_.path().substr(0, dir_.path().size() - 1);
    config::PathsState().root = root + "\\";
    std::string why;
    if (!installation_.SetUp(GetParam(), dir_.path(), why)) GTEST_SKIP() << why;
  }
  void TearDown() override {
    int16_t status = 0;
    CloseAllRecordFiles(status);
    ResetFileTableState();
    ResetStoreHooksState();
    testing_support::ResetEngines();
  }
  void Insert(int16_t id, const std::string& record) {
    ASSERT_EQ(testing_support::InsertRecord(id, record), 0);
  }
  static std::string Receipt(int unit, const std::string& issued, char state) {
    return testing_support::ReceiptRecord(1, unit, issued, "", 0, state);
  }

  testing_support::TempDir dir_;
  testing_support::EngineInstallation installation_;
  std::string root;
  int exit_code = -1;
  std::string message;
};

INSTANTIATE_TEST_SUITE_P(Engines, RecordFilesOnEngineTest,
                         ::testing::Values(TestEngine::kSqlite, TestEngine::kPostgres),
                         testing_support::EngineName);

TEST_P(RecordFilesOnEngineTest, CreatesFromTheDictionaryAndWalksByKey) {
  std::string area;
  int16_t status = -1;
  OpenRecordFile(receipt::kFileId, root + "\\DADES\\CobramV", &area, status);
  ASSERT_EQ(status, 0) << message;
  EXPECT_EQ(std::filesystem::exists(root + "/DADES/CobramV.dat"), GetParam() == TestEngine::kSqlite);
  int16_t key_length = 0;
  int32_t record_length = 0;
  ReadFileInfo(receipt::kFileId, 0, key_length, record_length);
  EXPECT_EQ(size_t(key_length), receipt::kKey.width);
  EXPECT_EQ(size_t(record_length), receipt::kLength);

  const std::string unit1 = PackedCode(1) + PackedCode(1);
  const std::string unit2 = PackedCode(1) + PackedCode(2);
  const std::string jan = PackedDate("20260101"), feb = PackedDate("20260201");
  Insert(receipt::kFileId, Receipt(2, "20260101", 'P'));
  Insert(receipt::kFileId, Receipt(1, "20260201", 'D'));
  Insert(receipt::kFileId, Receipt(1, "20260101", 'P'));
  Insert(receipt::kFileId, Receipt(1, "20260201", 'C'));  // same key as the 'D' one

  SeekByKey(receipt::kFileId, 0, unit1 + feb, 1, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(area.size(), receipt::kLength);
  EXPECT_EQ(FieldText(area, receipt::kState), "D")
      << "duplicates come in the order they were added";
  int32_t position = RecordPosition(receipt::kFileId, 0);
  EXPECT_NE(position, 0);
  SkipRecords(receipt::kFileId, 1, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FieldText(area, receipt::kState), "C");
  SkipRecords(receipt::kFileId, 1, status);
  EXPECT_EQ(FieldText(area, receipt::kUnitKey), unit2);
  SkipRecords(receipt::kFileId, -3, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FieldText(area, receipt::kKey), unit1 + jan);
  SkipRecords(receipt::kFileId, -1, status);
  EXPECT_EQ(status, kStEndOfFile);

  // Back to the remembered record, and stepping goes on from there.
  EXPECT_EQ(RecordPosition(receipt::kFileId, position), 0);
  EXPECT_EQ(FieldText(area, receipt::kState), "D");
  SkipRecords(receipt::kFileId, 1, status);
  EXPECT_EQ(FieldText(area, receipt::kState), "C");

  SeekByKey(receipt::kFileId, 0, unit1 + PackedDate("20260110"), -1, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FieldText(area, receipt::kKey), unit1 + jan);
  SeekByKey(receipt::kFileId, 0, unit1 + PackedDate("20260110"), 0, status);
  EXPECT_EQ(status, kStKeyNotFound);
  SeekByKey(receipt::kFileId, 3, unit1, 0, status);
  EXPECT_EQ(status, kStNoSuchKey);
}

// Programs starting together on a fresh installation all meet the missing
// file: whichever of them makes it, every one opens it.
TEST_P(RecordFilesOnEngineTest, ProgramsStartingTogetherAllOpenTheFileOneOfThemMade) {
  std::vector<std::unique_ptr<testing_support::Child>> programs;
  for (int i = 0; i < 6; ++i)
    programs.push_back(std::make_unique<testing_support::Child>([this](testing_support::Child& c) {
      c.Hear();
      std::string area;
      int16_t status = -1;
      OpenRecordFile(receipt::kFileId, root + "\\DADES\\CobramV", &area, status);
      return int{status};
    }));
  for (auto& p : programs) p->Tell_('g');
  for (auto& p : programs) EXPECT_EQ(p->Wait(), 0);
}

TEST_P(RecordFilesOnEngineTest, CollatedKeyOrderIsTheManagersOrder) {
  std::string area;
  int16_t status = -1;
  if (GetParam() == TestEngine::kSqlite) {
    // A folder that does not exist: neither open nor create can succeed.
    std::string nowhere = root + "\\NOWHERE\\PropietV";
    OpenRecordFile(owner::kFileId, nowhere, &area, status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(message, "NO ES POT ACCEDIR AL FITXER " + nowhere + " (" +
                           std::to_string(status) + ")");
    EXPECT_EQ(FindFileSlot(owner::kFileId).kind, SlotSearch::kFree);
  }

  OpenRecordFile(owner::kFileId, root + "/DADES/PropietV", &area, status);
  ASSERT_EQ(status, 0);
  const char* names[] = {"\xB7ngel", "albert", "Zoe", "\x85ngela", "Carles",
                         "\x87" "ela", "ALBA"};
  int number = 1;
  for (const char* name : names)
    Insert(owner::kFileId, testing_support::OwnerRecord(number++, name));
  SeekByKey(owner::kFileId, 1, "", 1, status);
  ASSERT_EQ(status, 0);
  std::vector<std::string> order;
  std::string previous;
  while (status == 0) {
    std::string collated = CurrentKeyCollated(owner::kFileId);
    EXPECT_EQ(collated.size(), owner::kName.width);
    EXPECT_LE(previous, collated) << "byte order of the collated keys";
    previous = collated;
    order.push_back(area.substr(owner::kName.pos, 6));
    SkipRecords(owner::kFileId, 1, status);
  }
  EXPECT_EQ(status, kStEndOfFile);
  ASSERT_EQ(order.size(), 7u);
  EXPECT_EQ(order[0], "ALBA  ");
  EXPECT_EQ(order[1], "albert");
  EXPECT_EQ(order.back(), "Zoe   ");
}

// A server that cannot be reached, or a setting that names none, is fatal
// like a file that cannot be opened: the message names the file and 20.
TEST(RecordFilesEngineSettingTest, UnreachableServerOrBadSettingEndsWithStatus20) {
  testing_support::TempDir dir;
  for (const char* motor : {"postgresql:///kel?host=/nonexistent/socket", "sqlite please",
                            "postgresql://user:secret@localhost/kel"}) {
    ResetFileTableState();
    ResetStoreHooksState();
    int exit_code = -1;
    std::string message;
    StoreHooksState().exit_program = [&](int code) { exit_code = code; };
    StoreHooksState().show_message = [&](int16_t, const std::string& text) { message = text; };
    std::ofstream(dir.path() + "Tavo.ini") << "[Dades]\r\nMotor=" << motor << "\r\n";
    std::string area;
    int16_t status = -1;
    const std::string name = dir.path() + "DADES\\CobramV";
    OpenRecordFile(receipt::kFileId, name, &area, status);
    EXPECT_EQ(status, kStEngineInactive) << motor;
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(message, "NO ES POT ACCEDIR AL FITXER " + name + " (20)") << motor;
  }
  ResetFileTableState();
  ResetStoreHooksState();
}

}  // namespace
}  // namespace store
