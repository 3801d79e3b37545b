#include "database/profile_database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <array>

namespace {

// The whole schema, run in this order. Every statement is of the IF NOT EXISTS
// form, so running it over an existing file only adds what is missing.
constexpr std::array<const char*, 15> kSchema = {
    "CREATE TABLE IF NOT EXISTS t_configdata(config_id INTEGER PRIMARY KEY AUTOINCREMENT, profile INTEGER, "
    "key TEXT, value TEXT)",
    "CREATE TABLE IF NOT EXISTS t_profile_data(profile INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
    "status INTEGER, app TEXT, type INTEGER)",
    "CREATE INDEX IF NOT EXISTS profileindex ON t_profile_data(profile)",
    "CREATE TABLE IF NOT EXISTS t_key_macro_data(key_id INTEGER PRIMARY KEY AUTOINCREMENT, profile INTEGER, "
    "fn_layer INTEGER, key_code INTEGER, layout_value INTEGER, layout_desc TEXT, macro_type INTEGER, "
    "macro_value INTEGER, macro_value2 INTEGER, macro_value3 INTEGER, macro_desc TEXT)",
    "CREATE INDEX IF NOT EXISTS keyindex ON t_key_macro_data(key_id)",
    "CREATE TABLE IF NOT EXISTS t_key_otherdata(macro_value INTEGER PRIMARY KEY AUTOINCREMENT, macro_desc TEXT, "
    "param TEXT, type INTEGER)",
    "CREATE INDEX IF NOT EXISTS otheridindex ON t_key_otherdata(macro_value)",
    "CREATE TABLE IF NOT EXISTS t_macro_data(macro_id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
    "play_type INTEGER, play_times INTEGER, delay_type INTEGER, delay_time INTEGER)",
    "CREATE INDEX IF NOT EXISTS macroidindex ON t_macro_data(macro_id)",
    "CREATE TABLE IF NOT EXISTS t_macrorecord(record_id INTEGER PRIMARY KEY AUTOINCREMENT, macro_id INTEGER, "
    "type INTEGER, record_index INTEGER, desc TEXT, value INTEGER, delay_time INTEGER)",
    "CREATE INDEX IF NOT EXISTS macrorecordindex ON t_macrorecord(record_id)",
    "CREATE TABLE IF NOT EXISTS t_light_data(light_id INTEGER PRIMARY KEY AUTOINCREMENT, profile INTEGER, "
    "name TEXT, mode INTEGER, brightness INTEGER, speed INTEGER, direction INTEGER, colorful INTEGER, "
    "colorindex INTEGER, color_value INTEGER, config_func INTEGER, reserved INTEGER, status INTEGER)",
    "CREATE INDEX IF NOT EXISTS lightindex ON t_light_data(light_id)",
    "CREATE TABLE IF NOT EXISTS t_key_light_data(keylight_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "profile INTEGER, light_id INTEGER, key_code INTEGER, key_rgb INTEGER)",
    "CREATE INDEX IF NOT EXISTS keylightindex ON t_key_light_data(keylight_id)",
};

// The wipe, in this order. The tables of other models' schemas are wiped
// where a file has them; in one without them the DELETE cannot even be
// prepared, which is no failure of the wipe.
struct WipeStatement {
  const char* sql;
  bool otherSchema;
};
constexpr std::array<WipeStatement, 12> kWipe = {{
    {"DELETE FROM t_configdata", false},
    {"DELETE FROM t_profile_data", false},
    {"DELETE FROM t_key_macro_data", false},
    {"DELETE FROM t_key_otherdata", false},
    {"DELETE FROM t_macro_data", false},
    {"DELETE FROM t_macrorecord", false},
    {"DELETE FROM t_light_data", false},
    {"DELETE FROM t_key_light_data", false},
    {"DELETE FROM t_customlight_data", true},
    {"DELETE FROM t_customrgb_data", true},
    {"DELETE FROM t_musiclayer_data", true},
    {"DELETE FROM sqlite_sequence", false},
}};

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Failures that say the file is busy or may not be written now, not that it
// is unusable: the connection stays and the schema is completed next time.
bool TransientSchemaFailure(int rc) {
  const int primary = rc & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_READONLY;
}

// A result that says the file itself is no (longer a) database.
bool FileDamage(int rc) {
  const int primary = rc & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Why a write whose first failing statement gave `rc` was not stored. A
// write that failed with no statement failing failed to begin or commit its
// transaction: without a connection, or, as a rule, kept out by another
// program that is reading the file. The authorizer's "no" stands for
// another program's lock (SetAuthorizer).
StoreWrite WriteCause(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_AUTH:
    case SQLITE_MISUSE:
      return StoreWrite::kUnanswered;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
      return StoreWrite::kDamaged;
    default:
      return StoreWrite::kRefused;
  }
}

}  // namespace

ProfileDatabase::WriteCall::~WriteCall() {
  const int failure = store_.writeFailure_;
  if (wrote_) *wrote_ = stored_ ? StoreWrite::kStored : store_.Cause(failure);
  store_.writeFailure_ = outer_ != SQLITE_OK ? outer_ : failure;
}

StoreWrite ProfileDatabase::Cause(int rc) const {
  // Without a connection no statement ran: an Open that failed says why.
  if (!db_.IsOpen() && openFailure_ != SQLITE_OK) return StoreWrite::kDamaged;
  return WriteCause(rc);
}

bool ProfileDatabase::OpenFailed(int rc) {
  openFailure_ = rc != SQLITE_OK ? rc : SQLITE_ERROR;
  return false;
}

int ProfileDatabase::Noted(int rc) {
  if (!Succeeded(rc) && writeFailure_ == SQLITE_OK) writeFailure_ = rc;
  return rc;
}

ProfileDatabase& ProfileDatabase::Instance() {
  static ProfileDatabase store;
  return store;
}

ProfileDatabase::~ProfileDatabase() { Close(); }

bool ProfileDatabase::IsOpen() const {
  SectionLock lock(lock_);
  return open_;
}

std::string ProfileDatabase::Path() const {
  SectionLock lock(lock_);
  return path_;
}

bool ProfileDatabase::FileUnusable() {
  SectionLock lock(lock_);
  if (!db_.IsOpen()) return openFailure_ != SQLITE_OK;
  return FileDamage(CheckFile());
}

int ProfileDatabase::CheckFile() {
  // Every page: a torn page deep in a table fails only the reads that meet it.
  SQLiteStatement check;
  int rc = db_.Prepare(check, "PRAGMA quick_check(1)");
  if (rc == SQLITE_OK) rc = check.Step();
  if (rc != SQLITE_ROW) return rc;
  const char* verdict = check.ColumnText(0);
  return verdict != nullptr && std::string_view(verdict) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
}

bool ProfileDatabase::SetAuthorizer(SQLiteDB::Authorizer callback, void* arg) {
  SectionLock lock(lock_);
  return db_.SetAuthorizer(callback, arg) == SQLITE_OK;
}

StoreRead ProfileDatabase::ReadOutcome(int rc, bool rows) {
  if (rc == SQLITE_ROW || (rc == SQLITE_DONE && rows)) return StoreRead::kFound;
  if (rc == SQLITE_DONE) return StoreRead::kNone;
  Noted(rc);
  return StoreRead::kUnreadable;
}

int ProfileDatabase::InsertedId() const {
  return static_cast<int>(static_cast<std::uint32_t>(db_.LastInsertRowId()));
}

int ProfileDatabase::RunSchemaStatements() {
  // Every statement runs even after one failed; the first failure is kept.
  int firstFailure = SQLITE_OK;
  for (const char* sql : kSchema) {
    const int rc = db_.Exec(sql);
    if (rc != SQLITE_OK && firstFailure == SQLITE_OK) firstFailure = rc;
  }
  return firstFailure;
}

// The connection handle is read by every operation, so opening and closing
// take the lock too: a close on one thread never races a statement on another.
bool ProfileDatabase::OpenFile(std::string_view folder, std::u16string_view modelName) {
  SectionLock lock(lock_);
  path_.assign(folder);
  path_ += "db/";
  path_ += WideToUtf8(modelName);
  path_ += "_data_qel.db";
  openFailure_ = SQLITE_OK;

  if (!FileExists(path_)) return CreateSchema();
  if (db_.IsOpen()) return true;
  // A folder in the file's place cannot be opened.
  int rc = SQLITE_OK;
  if (!db_.Open(path_.c_str(), cipherKey_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, &rc)) return OpenFailed(rc);
  // A file whose schema creation was cut short would otherwise miss tables
  // for good; the IF NOT EXISTS statements only add what is missing, and
  // only to a file whose check found no damage.
  rc = CheckFile();
  if (rc == SQLITE_OK) rc = RunSchemaStatements();
  if (rc == SQLITE_OK || TransientSchemaFailure(rc)) return true;
  // Not a database, or damaged: hold no connection, so every operation fails
  // and the next Open starts afresh. The file itself is left as it is.
  db_.Close();
  return OpenFailed(rc);
}

bool ProfileDatabase::Open(std::string_view folder, std::u16string_view modelName) {
  SectionLock lock(lock_);
  open_ = OpenFile(folder, modelName);
  return open_;
}

StoreWrite ProfileDatabase::OpenAndWipe(std::string_view folder, std::u16string_view modelName,
                                        const std::function<bool()>& reseed) {
  SectionLock lock(lock_);
  open_ = OpenFile(folder, modelName);
  // Without a connection there is nothing to wipe, and the file is left as it is.
  if (!open_) return StoreWrite::kDamaged;
  StoreWrite wrote = StoreWrite::kStored;
  RunInTransaction([&] { return WipeAll() && (!reseed || reseed()); }, &wrote);
  return wrote;
}

void ProfileDatabase::Close() {
  SectionLock lock(lock_);
  if (open_) {
    db_.Close();
    open_ = false;
  }
}

bool ProfileDatabase::CreateSchema() {
  SectionLock lock(lock_);
  if (db_.IsOpen()) return true;
  // A missing or read-only folder, or a file in the folder's place, cannot
  // take the file.
  int rc = SQLITE_OK;
  if (!db_.Open(path_.c_str(), cipherKey_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, &rc)) {
    return OpenFailed(rc);
  }
  rc = RunSchemaStatements();
  if (rc == SQLITE_OK) return true;
  // A connection left on a half-made file would be kept by every later Open
  // (which keeps a held connection) while the store reports itself closed.
  db_.Close();
  return OpenFailed(rc);
}

bool ProfileDatabase::WipeAll(StoreWrite* wrote) {
  WriteCall call(*this, wrote);
  // One unit: a wipe cut short would leave profiles without their settings
  // rows, which nothing ever recreates.
  SQLiteAutoTransaction transaction(&db_);
  if (!transaction.Started()) return false;
  SQLiteStatement statement;
  for (const WipeStatement& wipe : kWipe) {
    const int rc = db_.Prepare(statement, wipe.sql);
    if (wipe.otherSchema && (rc & 0xFF) == SQLITE_ERROR) continue;  // no such table here
    if (Noted(rc) != SQLITE_OK || !Succeeded(Step(statement))) {
      statement.Finalize();
      transaction.Rollback();
      return false;
    }
  }
  statement.Finalize();
  return call.Stored(transaction.End());
}

bool ProfileDatabase::RunInTransaction(const std::function<bool()>& stores, StoreWrite* wrote) {
  WriteCall call(*this, wrote);
  SQLiteAutoTransaction transaction(&db_);
  if (!transaction.Started()) return false;
  bool keep = false;
  try {
    keep = stores();
  } catch (...) {
    keep = false;  // nothing half-stored, and nothing thrown past the store
  }
  if (!keep) {
    transaction.Rollback();
    return false;
  }
  return call.Stored(transaction.End());
}
