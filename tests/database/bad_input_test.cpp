// Files and folders the store cannot use: every operation reports failure,
// nothing crashes or hangs, and nothing already stored is lost.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>

#include "database/profile_database.h"
#include "../file_rights.h"
#include "db_test_util.h"
#include "platform/text.h"

using dbtest::RawDb;
using dbtest::TempDataFolder;
namespace fs = std::filesystem;

namespace {

// Runs every row operation on a store that has no usable file.
void ExpectEveryOperationFails(ProfileDatabase& store) {
  std::u16string value = u"stale";
  EXPECT_FALSE(store.GetConfigValue(1, u"report_rate", value));
  EXPECT_EQ(value, u"");
  EXPECT_FALSE(store.SetConfigValue(1, u"report_rate", u"1"));
  store.ResetConfig(1);
  ProfileInfo info;
  info.name = u"800";
  EXPECT_EQ(store.AddProfile(info), 0);
  std::vector<ProfileInfo> profiles(2);
  EXPECT_EQ(store.LoadProfiles(profiles), 0);
  EXPECT_TRUE(profiles.empty());
  EXPECT_FALSE(store.SetActiveProfile(1));
  EXPECT_EQ(store.GetActiveProfile(), 0);

  KeyAssignment key;
  key.profile = 1;
  key.key_code = 1;
  key.macro_value = 4;
  EXPECT_EQ(store.SaveKeyAssignment(key), 0);
  EXPECT_FALSE(store.GetKeyAssignment(1, 0, 1, key));
  EXPECT_FALSE(store.SetKeyMacroDesc(1, 0, 1, u"x"));
  std::vector<KeyAssignment> keys(1);
  EXPECT_EQ(store.LoadKeyAssignments(1, 0, keys), 0);
  EXPECT_TRUE(keys.empty());
  EXPECT_FALSE(store.DeleteKeyAssignments(1));
  LightMode light;
  EXPECT_FALSE(store.UpdateLightMode(1, 1, light));
  EXPECT_FALSE(store.SetActiveLightMode(1, 1));
  EXPECT_EQ(store.GetActiveLightMode(1), 0);
  EXPECT_FALSE(store.GetLightMode(1, 1, light));
  std::vector<LightMode> lights(1);
  EXPECT_EQ(store.LoadLightModes(1, lights), 0);

  EXPECT_EQ(store.AddMacro(u"m"), 0);
  EXPECT_EQ(store.InsertMacro(MacroInfo{}), 0);
  EXPECT_FALSE(store.RenameMacro(1, u"n"));
  EXPECT_FALSE(store.DeleteMacro(1));
  MacroInfo macro;
  EXPECT_FALSE(store.GetMacro(1, macro));
  EXPECT_FALSE(store.UpdateMacro(1, macro));
  std::vector<MacroInfo> macros(1);
  EXPECT_EQ(store.LoadMacros(macros), 0);
  EXPECT_EQ(store.AddMacroRecord(MacroRecord{}), 0);
  store.SaveMacroRecords({MacroRecord{}});
  std::vector<MacroRecord> records(1);
  EXPECT_EQ(store.LoadMacroRecords(1, records), 0);
  EXPECT_FALSE(store.DeleteMacroRecords(1));
  store.WipeAll();
}

bool RunningAsRoot() { return geteuid() == 0; }

}  // namespace

TEST(BadInput, AFileThatIsNotADatabaseIsLeftAloneAndNotHeld) {
  TempDataFolder data;
  std::string junk = "This is a text file, not a database.\n";
  for (int i = 0; i < 6; ++i) junk += junk;
  std::ofstream(data.DbPath("model"), std::ios::binary) << junk;

  ProfileDatabase store;
  EXPECT_FALSE(store.Open(data.folder(), u"model"));
  EXPECT_FALSE(store.IsOpen());
  ExpectEveryOperationFails(store);
  EXPECT_EQ(store.OpenAndWipe(data.folder(), u"model"), StoreWrite::kDamaged);
  EXPECT_FALSE(store.IsOpen());
  EXPECT_EQ(dbtest::ReadFile(data.DbPath("model")), junk);

  // No connection was kept on the bad file, so the next model opens normally.
  store.Close();
  ASSERT_TRUE(store.Open(data.folder(), u"other"));
  EXPECT_EQ(store.AddMacro(u"m"), 1);
}

TEST(BadInput, FoldersThatCannotHoldTheFileGiveAClosedStore) {
  TempDataFolder data;
  std::ofstream(data.root() / "plain-file") << "x";
  fs::create_directories(data.root() / "no-db-subfolder");
  const std::string folders[] = {
      (data.root() / "plain-file").string() + "/",  // a path below a regular file
      (data.root() / "no-db-subfolder").string() + "/",
      (data.root() / "missing" / "deeper").string() + "/",
  };
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    ProfileDatabase store;
    EXPECT_FALSE(store.Open(folder, u"model"));
    EXPECT_FALSE(store.IsOpen());
    ExpectEveryOperationFails(store);
    EXPECT_FALSE(fs::exists(folder + "db/model_data_qel.db"));
  }
  EXPECT_EQ(dbtest::ReadFile(data.root() / "plain-file"), "x");
}

// Everything under `root`, each entry with its kind and bytes.
std::vector<std::string> Listing(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    out.push_back(entry.is_directory() ? name + "/" : name + " " + dbtest::ReadFile(entry.path()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Writes `bytes` into the file at `offset`.
void Overwrite(const std::string& path, std::streamoff offset, const std::string& bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A sound store of `model` with one profile and enough macros to fill pages
// beyond the first few.
void MakeStore(const TempDataFolder& data, const char16_t* model) {
  ProfileDatabase store;
  ASSERT_TRUE(store.Open(data.folder(), model));
  ProfileInfo info;
  info.name = u"800";
  ASSERT_EQ(store.AddProfile(info), 1);
  for (int i = 0; i < 200; ++i) ASSERT_GT(store.AddMacro(u"macro " + platform::FormatDecimal(i)), 0);
}

// Why a store cannot take a change, from the shape of its file: a file that
// is damaged, or cannot be opened or made, is unusable (FileUnusable) to
// every caller, takes nothing (kDamaged) and is left byte for byte, the
// factory wipe included; a file another program holds, or that refuses
// writes, is usable and tells its own cause.
TEST(BadInput, EveryShapeOfAnUnusableFileIsToldAndLeftAsItIs) {
  struct Scene {
    TempDataFolder data;
    std::optional<RawDb> other;  // another program on the file
    std::optional<testrights::ThreadBoundByFileRights> bound;
    std::string Db() const { return data.DbPath("model"); }
  };
  // A sound store that another program holds inside `begin`.
  auto heldBy = [](const char* begin) {
    return [begin](Scene& s) {
      MakeStore(s.data, u"model");
      s.other.emplace(s.Db());
      ASSERT_EQ(s.other->Exec(begin), SQLITE_OK);
    };
  };
  using enum StoreWrite;
  const struct {
    const char* shape;
    std::function<void(Scene&)> make;
    bool opens;
    StoreWrite wrote;
  } shapes[] = {
      {"sound", [](Scene& s) { MakeStore(s.data, u"model"); }, true, kStored},
      {"none yet", [](Scene&) {}, true, kStored},
      {"first 100 bytes overwritten",
       [](Scene& s) {
         MakeStore(s.data, u"model");
         Overwrite(s.Db(), 0, std::string(100, 'x'));
       },
       false, kDamaged},
      {"a table's page torn",
       [](Scene& s) {
         MakeStore(s.data, u"model");
         // The last page, past the schema's: rows of the macros, which the
         // schema statements never read.
         Overwrite(s.Db(), static_cast<std::streamoff>(fs::file_size(s.Db())) - 4096, std::string(4096, '\xA5'));
       },
       false, kDamaged},
      {"empty file", [](Scene& s) { std::ofstream(s.Db()); }, true, kStored},
      {"the file a folder", [](Scene& s) { fs::create_directory(s.Db()); }, false, kDamaged},
      {"the db folder a file",
       [](Scene& s) {
         fs::remove(s.data.root() / "db");
         std::ofstream(s.data.root() / "db") << "not a folder";
       },
       false, kDamaged},
      {"a read-only db folder, no store yet",
       [](Scene& s) {
         fs::permissions(s.data.root() / "db", fs::perms::owner_read | fs::perms::owner_exec);
         s.bound.emplace();
       },
       false, kDamaged},
      {"a read-only db folder holding the store",
       [](Scene& s) {
         MakeStore(s.data, u"model");
         fs::permissions(s.data.root() / "db", fs::perms::owner_read | fs::perms::owner_exec);
         s.bound.emplace();
       },
       true, kRefused},
      {"another program's writer's lock", heldBy("BEGIN IMMEDIATE"), true, kUnanswered},
      {"another program's exclusive lock", heldBy("BEGIN EXCLUSIVE"), true, kUnanswered},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.shape);
    Scene scene;
    shape.make(scene);
    if (HasFatalFailure()) return;
    const std::vector<std::string> before = Listing(scene.data.root());
    ProfileDatabase store;
    EXPECT_EQ(store.Open(scene.data.folder(), u"model"), shape.opens);
    EXPECT_EQ(store.IsOpen(), shape.opens);
    EXPECT_EQ(store.Path(), scene.Db()) << "the file the box names";
    const bool unusable = shape.wrote == kDamaged;
    EXPECT_EQ(store.FileUnusable(), unusable);
    StoreWrite wrote = unusable ? kStored : kDamaged;
    EXPECT_EQ(store.AddMacro(u"new", &wrote) > 0, shape.wrote == kStored);
    EXPECT_EQ(wrote, shape.wrote);
    // A second look, by another store on the same file, finds the same.
    ProfileDatabase second;
    second.Open(scene.data.folder(), u"model");
    EXPECT_EQ(second.FileUnusable(), unusable);
    if (!unusable) continue;
    std::u16string value;
    EXPECT_EQ(store.ReadConfigValue(1, u"report_rate", value), StoreRead::kUnreadable);
    store.OpenAndWipe(scene.data.folder(), u"model");
    EXPECT_EQ(store.FileUnusable(), unusable);
    EXPECT_EQ(Listing(scene.data.root()), before) << "left as it was";
  }
}

// Damage met while the file is open is judged on the file each time it is
// asked: told while it lasts, gone once the file is whole again.
TEST(BadInput, DamageMetWhileOpenIsJudgedOnTheFile) {
  TempDataFolder data;
  MakeStore(data, u"model");
  ProfileDatabase store;
  ASSERT_TRUE(store.Open(data.folder(), u"model"));
  EXPECT_FALSE(store.FileUnusable());
  const std::string header = dbtest::ReadFile(data.DbPath("model")).substr(0, 100);
  Overwrite(data.DbPath("model"), 0, std::string(100, 'x'));
  const std::string damaged = dbtest::ReadFile(data.DbPath("model"));
  std::u16string value;
  EXPECT_EQ(store.ReadConfigValue(1, u"report_rate", value), StoreRead::kUnreadable);
  StoreWrite wrote = StoreWrite::kStored;
  EXPECT_FALSE(store.SetConfigValue(1, u"report_rate", u"4", &wrote));
  EXPECT_EQ(wrote, StoreWrite::kDamaged);
  EXPECT_TRUE(store.FileUnusable());
  EXPECT_TRUE(store.FileUnusable());
  EXPECT_EQ(dbtest::ReadFile(data.DbPath("model")), damaged);

  Overwrite(data.DbPath("model"), 0, header);
  EXPECT_FALSE(store.FileUnusable());
  EXPECT_TRUE(store.SetConfigValue(1, u"report_rate", u"4", &wrote));
  EXPECT_EQ(wrote, StoreWrite::kStored);
}

TEST(BadInput, AReadOnlyFolderKeepsWhatIsStored) {
  TempDataFolder data;
  {
    ProfileDatabase store;
    ASSERT_TRUE(store.Open(data.folder(), u"model"));
    ProfileInfo info;
    info.name = u"800";
    ASSERT_EQ(store.AddProfile(info), 1);
  }
  fs::permissions(data.DbPath("model"), fs::perms::owner_read | fs::perms::group_read);
  fs::permissions(data.root() / "db", fs::perms::owner_read | fs::perms::owner_exec);

  ProfileDatabase store;
  // A new model cannot be created there (root may create it regardless).
  if (!RunningAsRoot()) {
    EXPECT_FALSE(store.Open(data.folder(), u"new"));
  }
  store.Close();

  ASSERT_TRUE(store.Open(data.folder(), u"model"));
  std::u16string value;
  EXPECT_TRUE(store.GetConfigValue(1, u"report_rate", value));
  EXPECT_EQ(value, u"2");
  if (!RunningAsRoot()) {
    // Permission bits only bind other users: root writes through them.
    EXPECT_FALSE(store.SetConfigValue(1, u"report_rate", u"4"));
    ProfileInfo info;
    EXPECT_EQ(store.AddProfile(info), 0);
    EXPECT_TRUE(store.GetConfigValue(1, u"report_rate", value));
    EXPECT_EQ(value, u"2");
  }
  std::vector<ProfileInfo> profiles;
  EXPECT_GE(store.LoadProfiles(profiles), 1);
}

// SQLite's default file system layer, with the sleeps taken through it
// counted, for the connections opened while it is in place: a connection
// that waits for another's lock (a busy time-out or handler) sleeps.
class CountedSleeps {
 public:
  CountedSleeps() {
    base_ = sqlite3_vfs_find(nullptr);
    vfs_ = *base_;
    vfs_.zName = "tgm-counted-sleeps";
    vfs_.xSleep = [](sqlite3_vfs*, int microseconds) {
      ++count_;
      return base_->xSleep(base_, microseconds);
    };
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~CountedSleeps() { sqlite3_vfs_unregister(&vfs_); }
  CountedSleeps(const CountedSleeps&) = delete;
  CountedSleeps& operator=(const CountedSleeps&) = delete;
  int Count() const { return count_.load(); }

 private:
  static inline sqlite3_vfs* base_ = nullptr;
  static inline std::atomic<int> count_{0};
  sqlite3_vfs vfs_{};
};

class LockedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(store_.Open(data_.folder(), u"model"));
    ProfileInfo info;
    info.name = u"800";
    ASSERT_EQ(store_.AddProfile(info), 1);
    key_.profile = 1;
    key_.key_code = 2;
    key_.macro_value = 4;
    ASSERT_GT(store_.SaveKeyAssignment(key_), 0);
    macro_ = store_.AddMacro(u"m");
  }
  std::u16string Get(const char16_t* key) {
    std::u16string value;
    store_.GetConfigValue(1, key, value);
    return value;
  }

  TempDataFolder data_;
  CountedSleeps sleeps_;  // before the store, which opens through it
  ProfileDatabase store_;
  KeyAssignment key_;
  int macro_ = 0;
};

// Each reader that tells what it found, as (what it found, the row count or
// value it gave), on profile 1 of the fixture's store.
static std::vector<std::pair<StoreRead, std::string>> ReadEverything(ProfileDatabase& store, int macro) {
  std::vector<std::pair<StoreRead, std::string>> out;
  StoreRead read = StoreRead::kFound;
  for (const char16_t* key : {u"report_rate", u"no_such_key"}) {
    std::u16string value = u"stale";
    read = store.ReadConfigValue(1, key, value);
    out.emplace_back(read, platform::Utf16ToUtf8(value));
  }
  auto count = [&](int n) { out.emplace_back(read, std::to_string(n)); };
  std::vector<ProfileInfo> profiles;
  count(store.LoadProfiles(profiles, &read));
  std::vector<KeyAssignment> keys;
  count(store.LoadKeyAssignments(1, 0, keys, &read));
  count(store.LoadKeyAssignments(2, 0, keys, &read));
  std::vector<MacroInfo> macros;
  count(store.LoadMacros(macros, &read));
  MacroInfo info;
  count(store.GetMacro(macro, info, &read));
  count(store.GetMacro(macro + 1, info, &read));
  std::vector<MacroRecord> events;
  count(store.LoadMacroRecords(macro, events, &read));
  return out;
}

TEST_F(LockedFile, AnotherWritersExclusiveLockGivesFailureAtOnce) {
  using enum StoreRead;
  const std::vector<std::pair<StoreRead, std::string>> unlocked = {
      {kFound, "2"}, {kNone, ""}, {kFound, "1"}, {kFound, "1"}, {kNone, "0"},
      {kFound, "1"}, {kFound, "1"}, {kNone, "0"}, {kNone, "0"}};
  EXPECT_EQ(ReadEverything(store_, macro_), unlocked);
  RawDb other(data_.DbPath("model"));
  ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  const int sleeps = sleeps_.Count();
  // No answer is no row: nothing read, and the getter's value emptied.
  auto expectNoAnswer = [&] {
    for (const auto& [read, shown] : ReadEverything(store_, macro_)) {
      EXPECT_EQ(read, kUnreadable);
      EXPECT_TRUE(shown.empty() || shown == "0") << shown;
    }
  };
  expectNoAnswer();

  std::u16string value;
  EXPECT_FALSE(store_.GetConfigValue(1, u"report_rate", value));
  EXPECT_FALSE(store_.SetConfigValue(1, u"report_rate", u"4"));
  ProfileInfo info;
  EXPECT_EQ(store_.AddProfile(info), 0);
  KeyAssignment replacement = key_;
  replacement.macro_value = 9;
  EXPECT_EQ(store_.SaveKeyAssignment(replacement), 0);
  MacroRecord event;
  event.macro_id = macro_;
  store_.SaveMacroRecords({event});
  std::vector<ProfileInfo> profiles;
  EXPECT_EQ(store_.LoadProfiles(profiles), 0);
  // A second store opening the locked file: it is a database, only busy.
  ProfileDatabase second;
  EXPECT_TRUE(second.Open(data_.folder(), u"model"));
  EXPECT_EQ(second.GetActiveProfile(), 0);
  EXPECT_EQ(sleeps_.Count(), sleeps) << "the store waited for the other writer's lock";

  ASSERT_EQ(other.Exec("ROLLBACK"), SQLITE_OK);
  EXPECT_EQ(Get(u"report_rate"), u"2");
  KeyAssignment read;
  ASSERT_TRUE(store_.GetKeyAssignment(1, 0, 2, read));
  EXPECT_EQ(read.macro_value, 4);
  std::vector<MacroRecord> events;
  EXPECT_EQ(store_.LoadMacroRecords(macro_, events), 0);
  EXPECT_EQ(store_.LoadProfiles(profiles), 1);
  EXPECT_TRUE(store_.SetConfigValue(1, u"report_rate", u"4"));
  EXPECT_EQ(Get(u"report_rate"), u"4");
  EXPECT_TRUE(second.SetActiveProfile(1));
  EXPECT_EQ(store_.GetActiveProfile(), 1);
  // A store without a connection answers nothing either.
  store_.Close();
  expectNoAnswer();
}

TEST_F(LockedFile, ARefusedCommitIsRolledBackAndLaterWritesStillLand) {
  // A reader in the middle of a transaction keeps the file from being
  // committed to: the writes get in, the COMMIT is refused.
  RawDb reader(data_.DbPath("model"));
  ASSERT_EQ(reader.Exec("BEGIN"), SQLITE_OK);
  ASSERT_EQ(reader.One("SELECT count(*) FROM t_macro_data"), "1");

  MacroRecord event;
  event.macro_id = macro_;
  store_.SaveMacroRecords({event, event});
  KeyAssignment replacement = key_;
  replacement.macro_value = 9;
  EXPECT_EQ(store_.SaveKeyAssignment(replacement), 0);
  ProfileInfo info;
  EXPECT_EQ(store_.AddProfile(info), 0);
  ASSERT_EQ(reader.Exec("COMMIT"), SQLITE_OK);

  KeyAssignment read;
  ASSERT_TRUE(store_.GetKeyAssignment(1, 0, 2, read));
  EXPECT_EQ(read.macro_value, 4);
  std::vector<MacroRecord> events;
  EXPECT_EQ(store_.LoadMacroRecords(macro_, events), 0);
  std::vector<ProfileInfo> profiles;
  EXPECT_EQ(store_.LoadProfiles(profiles), 1);

  // The store's connection is not left inside a transaction: what it writes
  // now is visible to another connection at once.
  EXPECT_TRUE(store_.SetConfigValue(1, u"dpi_index", u"6"));
  RawDb check(data_.DbPath("model"));
  EXPECT_EQ(check.One("SELECT value FROM t_configdata WHERE key = 'dpi_index'"), "6");
}
