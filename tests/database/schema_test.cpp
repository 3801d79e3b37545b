/*
 * Checks how ProfileDatabase creates and repairs a model's SQLite file, and what it does with the
 * rows already there. Opening a folder and model name must leave a file holding exactly the
 * tables, columns and indexes listed below. An empty or partial file is completed in place, and
 * its rows are kept. Further tests cover how an open connection is kept until Close, how
 * OpenAndWipe empties every table and restarts ids, and the shared instance. The SQLiteDB,
 * SQLiteStatement and SQLiteAutoTransaction wrappers are tested with no connection and with a real
 * one, and UTF-8/UTF-16 conversion is tested at its edges. Every check reads the file through
 * RawDb, a second connection opened on the same path.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "database/profile_database.h"
#include "db_test_util.h"

using dbtest::RawDb;
using dbtest::TempDataFolder;
namespace fs = std::filesystem;

namespace {

// What every model file must hold, written out from the schema's table.
const std::vector<std::string> kObjects = {
    "table|t_configdata",      "table|t_profile_data",   "index|profileindex",
    "table|t_key_macro_data",  "index|keyindex",         "table|t_key_otherdata",
    "index|otheridindex",      "table|t_macro_data",     "index|macroidindex",
    "table|t_macrorecord",     "index|macrorecordindex", "table|t_light_data",
    "index|lightindex",        "table|t_key_light_data", "index|keylightindex",
};

const std::vector<std::pair<std::string, std::vector<std::string>>> kColumns = {
    {"t_configdata", {"config_id|INTEGER|1", "profile|INTEGER|0", "key|TEXT|0", "value|TEXT|0"}},
    {"t_profile_data", {"profile|INTEGER|1", "name|TEXT|0", "status|INTEGER|0", "app|TEXT|0", "type|INTEGER|0"}},
    {"t_key_macro_data",
     {"key_id|INTEGER|1", "profile|INTEGER|0", "fn_layer|INTEGER|0", "key_code|INTEGER|0", "layout_value|INTEGER|0",
      "layout_desc|TEXT|0", "macro_type|INTEGER|0", "macro_value|INTEGER|0", "macro_value2|INTEGER|0",
      "macro_value3|INTEGER|0", "macro_desc|TEXT|0"}},
    {"t_key_otherdata", {"macro_value|INTEGER|1", "macro_desc|TEXT|0", "param|TEXT|0", "type|INTEGER|0"}},
    {"t_macro_data",
     {"macro_id|INTEGER|1", "name|TEXT|0", "play_type|INTEGER|0", "play_times|INTEGER|0", "delay_type|INTEGER|0",
      "delay_time|INTEGER|0"}},
    {"t_macrorecord",
     {"record_id|INTEGER|1", "macro_id|INTEGER|0", "type|INTEGER|0", "record_index|INTEGER|0", "desc|TEXT|0",
      "value|INTEGER|0", "delay_time|INTEGER|0"}},
    {"t_light_data",
     {"light_id|INTEGER|1", "profile|INTEGER|0", "name|TEXT|0", "mode|INTEGER|0", "brightness|INTEGER|0",
      "speed|INTEGER|0", "direction|INTEGER|0", "colorful|INTEGER|0", "colorindex|INTEGER|0",
      "color_value|INTEGER|0", "config_func|INTEGER|0", "reserved|INTEGER|0", "status|INTEGER|0"}},
    {"t_key_light_data",
     {"keylight_id|INTEGER|1", "profile|INTEGER|0", "light_id|INTEGER|0", "key_code|INTEGER|0",
      "key_rgb|INTEGER|0"}},
};

// Each entry is index|table|indexed columns. In every entry the index covers one column, and that
// column is its table's primary key in kColumns.
const std::vector<std::string> kIndexColumns = {
    "profileindex|t_profile_data|profile", "keyindex|t_key_macro_data|key_id",
    "otheridindex|t_key_otherdata|macro_value", "macroidindex|t_macro_data|macro_id",
    "macrorecordindex|t_macrorecord|record_id", "lightindex|t_light_data|light_id",
    "keylightindex|t_key_light_data|keylight_id",
};

// Object order follows rowid in sqlite_master, so the tables and indexes must appear in the listed
// order. Names starting with sqlite_ are left out, so the result does not depend on whether
// sqlite_sequence exists yet.
void ExpectFullSchema(RawDb& raw) {
  EXPECT_EQ(raw.Rows("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid"), kObjects);
  for (const auto& [table, columns] : kColumns) {
    // ORDER BY cid keeps declaration order, so a column in the wrong place fails as surely as a
    // missing one.
    EXPECT_EQ(raw.Rows("SELECT name, type, pk FROM pragma_table_info('" + table + "') ORDER BY cid"), columns)
        << table;
    // AUTOINCREMENT: the table is tracked in sqlite_sequence once it has rows.
    EXPECT_NE(raw.One("SELECT sql FROM sqlite_master WHERE name = '" + table + "'").find("AUTOINCREMENT"),
              std::string::npos);
  }
  // The actual index list is rebuilt in the same format from the live file, so a wrong table or
  // column list shows up in the failing entry itself.
  std::vector<std::string> indexColumns;
  for (const std::string& entry : kIndexColumns) {
    // The index name is the text before the first '|', e.g. "keyindex" from
    // "keyindex|t_key_macro_data|key_id".
    const std::string index = entry.substr(0, entry.find('|'));
    indexColumns.push_back(index + "|" + raw.One("SELECT tbl_name FROM sqlite_master WHERE name = '" + index + "'") +
                           "|" + raw.One("SELECT group_concat(name) FROM pragma_index_info('" + index + "')"));
  }
  EXPECT_EQ(indexColumns, kIndexColumns);
}

}  // namespace

// Opening a model whose file does not exist must create it at the path DbPath gives for that name,
// report that path through Path, and leave all eight tables empty.
TEST(StoreFile, OpeningAMissingModelCreatesItsFileWithTheWholeSchemaAndNoRows) {
  TempDataFolder data;
  ProfileDatabase store;
  ASSERT_TRUE(store.Open(data.folder(), u"G-Mouse X"));
  EXPECT_TRUE(store.IsOpen());
  EXPECT_EQ(store.Path(), data.DbPath("G-Mouse X"));
  ASSERT_TRUE(fs::exists(data.DbPath("G-Mouse X")));

  RawDb raw(data.DbPath("G-Mouse X"));
  ExpectFullSchema(raw);
  for (const auto& [table, columns] : kColumns) EXPECT_EQ(raw.One("SELECT count(*) FROM " + table), "0") << table;
}

// An empty model name is accepted and still gives a file of its own.
TEST(StoreFile, AnEmptyModelNameStillNamesAFile) {
  TempDataFolder data;
  ProfileDatabase store;
  ASSERT_TRUE(store.Open(data.folder(), u""));
  EXPECT_TRUE(fs::exists(data.DbPath("")));
}

// Two damaged starting points are prepared: 'empty' is a zero-length file, and 'partial' holds
// only t_configdata with one row. Opening each must add everything missing.
TEST(StoreFile, AnExistingFileWithAnInterruptedSchemaIsCompletedAndKeepsItsRows) {
  TempDataFolder data;
  {
    // A zero-length file is what a crash right after creating the file leaves.
    std::ofstream(data.DbPath("empty"));
  }
  {
    // The partial file is written through the plain SQLite API, so no ProfileDatabase code touches
    // it before the open under test.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(data.DbPath("partial").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db,
                 "CREATE TABLE t_configdata(config_id INTEGER PRIMARY KEY AUTOINCREMENT, profile INTEGER, key TEXT, "
                 "value TEXT);"
                 "INSERT INTO t_configdata(profile, key, value) VALUES (1, 'dpi_index', '3');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  // Each store lives for one iteration only. A single store would keep its first connection (see
  // the next test) and never open the second file.
  for (const char16_t* model : {u"empty", u"partial"}) {
    ProfileDatabase store;
    EXPECT_TRUE(store.Open(data.folder(), model));
  }
  RawDb empty(data.DbPath("empty"));
  ExpectFullSchema(empty);
  RawDb partial(data.DbPath("partial"));
  ExpectFullSchema(partial);
  // Exactly one row means completing the schema inserted nothing into t_configdata and dropped
  // nothing from it.
  EXPECT_EQ(partial.Rows("SELECT profile, key, value FROM t_configdata"), std::vector<std::string>{"1|dpi_index|3"});
}

// Open on a store that already holds a connection returns true without switching files, so
// changing model needs a Close first.
TEST(StoreFile, AnOpenThatFindsAConnectionKeepsItUntilClosed) {
  TempDataFolder data;
  ProfileDatabase store;
  ASSERT_TRUE(store.Open(data.folder(), u"first"));
  // A second open, even for another model, keeps the connection it finds.
  EXPECT_TRUE(store.Open(data.folder(), u"second"));
  // The second file was never created, so the second Open did not go near the filesystem.
  EXPECT_FALSE(fs::exists(data.DbPath("second")));
  ProfileInfo info;
  info.name = u"800";
  // The first profile in a fresh file gets id 1, and RawDb finds it in the first model's file.
  EXPECT_EQ(store.AddProfile(info), 1);
  {
    RawDb first(data.DbPath("first"));
    EXPECT_EQ(first.One("SELECT count(*) FROM t_profile_data"), "1");
  }

  store.Close();
  EXPECT_FALSE(store.IsOpen());
  // Once closed, AddProfile gives 0, the same result callers get for any failed add.
  EXPECT_EQ(store.AddProfile(info), 0);
  ASSERT_TRUE(store.Open(data.folder(), u"second"));
  std::vector<ProfileInfo> profiles;
  // The second model's file is newly created, so it holds no profiles to load.
  EXPECT_EQ(store.LoadProfiles(profiles), 0);
  store.Close();
  store.Close();  // closing twice is harmless
}

// Puts rows into three tables (three profiles, one macro record and one key assignment), then
// wipes once while blocked and once freely.
TEST(StoreFile, FactoryWipeEmptiesEveryTableAndRestartsIds) {
  TempDataFolder data;
  ProfileDatabase store;
  ASSERT_TRUE(store.Open(data.folder(), u"m"));
  ProfileInfo info;
  info.name = u"800";
  for (int i = 0; i < 3; ++i) ASSERT_GT(store.AddProfile(info), 0);
  const int macro = store.AddMacro(u"m");
  MacroRecord event;
  event.macro_id = macro;
  ASSERT_GT(store.AddMacroRecord(event), 0);
  KeyAssignment key;
  key.profile = 1;
  key.key_code = 2;
  key.macro_value = 4;
  ASSERT_GT(store.SaveKeyAssignment(key), 0);
  RawDb raw(data.DbPath("m"));

  // Another program writing the file keeps the whole wipe out.
  ASSERT_EQ(raw.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
  // RawDb's BEGIN IMMEDIATE holds the write lock, so the wipe cannot run and reports kUnanswered
  // instead of deleting part of the data.
  EXPECT_EQ(store.OpenAndWipe(data.folder(), u"m"), StoreWrite::kUnanswered);
  ASSERT_EQ(raw.Exec("ROLLBACK"), SQLITE_OK);
  // The three counts are concatenated, so "311" means 3 profiles, 1 macro record and 1 key row
  // survived the refused wipe.
  EXPECT_EQ(raw.One("SELECT (SELECT count(*) FROM t_profile_data) || (SELECT count(*) FROM t_macrorecord) || "
                    "(SELECT count(*) FROM t_key_macro_data)"),
            "311");

  // The factory reset reopens the file it already holds and wipes it, with
  // the table of another model's schema this file happens to hold.
  ASSERT_EQ(raw.Exec("CREATE TABLE t_musiclayer_data(id INTEGER PRIMARY KEY AUTOINCREMENT, v INTEGER);"
                     "INSERT INTO t_musiclayer_data(v) VALUES (1)"),
            SQLITE_OK);
  // kStored comes back only with every table emptied, including t_musiclayer_data, which this
  // schema does not define.
  EXPECT_EQ(store.OpenAndWipe(data.folder(), u"m"), StoreWrite::kStored);
  EXPECT_TRUE(store.IsOpen());
  for (const auto& [table, columns] : kColumns) EXPECT_EQ(raw.One("SELECT count(*) FROM " + table), "0") << table;
  EXPECT_EQ(raw.One("SELECT count(*) FROM t_musiclayer_data"), "0");
  // With sqlite_sequence emptied, the AUTOINCREMENT counters start over, so the next profile and
  // macro each get id 1 although ids 1 to 3 and 1 were used before.
  EXPECT_EQ(raw.One("SELECT count(*) FROM sqlite_sequence"), "0");
  EXPECT_EQ(store.AddProfile(info), 1);
  EXPECT_EQ(store.AddMacro(u"again"), 1);
}

// The first store is destroyed before the second is made, so OpenAndWipe runs on a store with no
// connection and must open the model file itself.
TEST(StoreFile, WipingAClosedStoreOpensAndWipesTheModelFile) {
  TempDataFolder data;
  {
    ProfileDatabase store;
    ASSERT_TRUE(store.Open(data.folder(), u"m"));
    ASSERT_GT(store.AddMacro(u"x"), 0);
  }
  ProfileDatabase store;
  store.OpenAndWipe(data.folder(), u"m");
  EXPECT_TRUE(store.IsOpen());
  std::vector<MacroInfo> macros;
  EXPECT_EQ(store.LoadMacros(macros), 0);
}

// Instance returns the same object on each call; no test here opens it, so it is still closed with
// device type 0.
TEST(StoreFile, TheProgramUsesOneStore) {
  EXPECT_EQ(&ProfileDatabase::Instance(), &ProfileDatabase::Instance());
  EXPECT_FALSE(ProfileDatabase::Instance().IsOpen());
  EXPECT_EQ(ProfileDatabase::Instance().DeviceType(), 0);
}

// With no open database or prepared statement, each wrapper call returns SQLITE_MISUSE or an empty
// value: columns read 0 and nullptr, and the last row id is -1. Close on nothing reports success,
// and Open with a null path fails.
TEST(SqliteWrapper, WithoutAConnectionEveryCallFailsWithMisuse) {
  SQLiteDB db;
  EXPECT_FALSE(db.IsOpen());
  EXPECT_TRUE(db.Close());
  SQLiteStatement statement;
  EXPECT_EQ(db.Prepare(statement, "SELECT 1"), SQLITE_MISUSE);
  EXPECT_EQ(db.Exec("SELECT 1"), SQLITE_MISUSE);
  EXPECT_EQ(statement.BindInt(1, 5), SQLITE_MISUSE);
  EXPECT_EQ(statement.BindText(1, "x"), SQLITE_MISUSE);
  EXPECT_EQ(statement.Step(), SQLITE_MISUSE);
  EXPECT_EQ(statement.ColumnInt(0), 0);
  EXPECT_EQ(statement.ColumnText(0), nullptr);
  EXPECT_EQ(db.LastInsertRowId(), -1);
  EXPECT_FALSE(db.Open(nullptr, "", SQLITE_OPEN_READWRITE));

  // A transaction over a null database is never active and cannot begin. Over an unopened one it
  // counts as active until End, but Started is false and End fails.
  SQLiteAutoTransaction none(nullptr);
  EXPECT_FALSE(none.IsActive());
  EXPECT_FALSE(none.Begin());
  SQLiteAutoTransaction closed(&db);
  EXPECT_TRUE(closed.IsActive());
  EXPECT_FALSE(closed.Started());
  EXPECT_FALSE(closed.End());
  EXPECT_FALSE(closed.IsActive());
}

// Opens a real file and checks that a non-empty key is refused while a keyless reopen works.
// SQLiteAutoTransaction commits at scope end and keeps nothing after Rollback.
TEST(SqliteWrapper, TransactionsCommitAtScopeEndAndRollBackOnRequest) {
  TempDataFolder data;
  const std::string path = data.DbPath("t");
  SQLiteDB db;
  ASSERT_TRUE(db.Open(path.c_str(), "", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  ASSERT_EQ(db.Exec("CREATE TABLE t(v TEXT)"), SQLITE_OK);
  EXPECT_FALSE(db.Open(path.c_str(), "a key", SQLITE_OPEN_READWRITE)) << "no codec: a key cannot be honoured";
  ASSERT_TRUE(db.Open(path.c_str(), "", SQLITE_OPEN_READWRITE));
  {
    // Constructing the transaction begins it at once, so a second Begin on the same object fails.
    SQLiteAutoTransaction transaction(&db);
    EXPECT_TRUE(transaction.Started());
    EXPECT_FALSE(transaction.Begin()) << "already active";
    SQLiteStatement insert;
    ASSERT_EQ(db.Prepare(insert, "INSERT INTO t(v) VALUES (?)"), SQLITE_OK);
    {
      // The bound text is copied: the buffer may change before the step.
      std::string text = "kept";
      insert.BindText(1, text);
      text.assign("overwritten");
    }
    EXPECT_EQ(insert.Step(), SQLITE_DONE);
  }
  {
    SQLiteAutoTransaction transaction(&db);
    EXPECT_EQ(db.Exec("INSERT INTO t(v) VALUES ('undone')"), SQLITE_OK);
    EXPECT_TRUE(transaction.Rollback());
  }
  // group_concat over the whole table gives "kept" alone: the first transaction committed on
  // leaving scope, and the rolled-back insert left no row.
  SQLiteStatement read;
  ASSERT_EQ(db.Prepare(read, "SELECT group_concat(v) FROM t"), SQLITE_OK);
  ASSERT_EQ(read.Step(), SQLITE_ROW);
  EXPECT_STREQ(read.ColumnText(0), "kept");
}

// Utf8ToWide reads a null pointer as empty. WideToUtf8 stops at the first NUL and turns a UTF-16
// surrogate pair into one four-byte UTF-8 sequence.
TEST(TextConversion, StopsAtTheFirstNulAndReadsNullAsEmpty) {
  EXPECT_EQ(Utf8ToWide(nullptr), u"");
  EXPECT_EQ(Utf8ToWide("\xE9\x85\x8D\xE7\xBD\xAE"), u"\u914D\u7F6E");
  // The length 5 keeps the NUL inside the string; the result "ab" shows conversion ends there and
  // not at the string's length.
  EXPECT_EQ(WideToUtf8(std::u16string(u"ab\0cd", 5)), "ab");
  EXPECT_EQ(WideToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}
