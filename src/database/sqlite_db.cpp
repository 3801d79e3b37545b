/*
 * Wraps the SQLite C interface in three owners of SQLite handles: SQLiteDB for a connection,
 * SQLiteStatement for a prepared statement, and SQLiteAutoTransaction for one transaction scope on
 * a connection. Text crosses the boundary as UTF-8, converted from and to the program's UTF-16.
 * Prepare fills a statement from its connection and frees whatever that statement held before, so
 * one statement object can be reused across a loop. A transaction scope opened while another is
 * running becomes a savepoint, so its End or Rollback touches only its own work.
 */
#include "database/sqlite_db.h"

#include <sqlite3.h>

#include <cstring>

#include "platform/text.h"

std::string WideToUtf8(std::u16string_view text) {
  // Text is cut at its first NUL: u"ab\0c" becomes "ab".
  const auto nul = text.find(u'\0');
  if (nul != std::u16string_view::npos) text = text.substr(0, nul);
  return platform::Utf16ToUtf8(text);
}

std::u16string Utf8ToWide(const char* text) {
  if (text == nullptr) return {};
  return platform::Utf8ToUtf16(std::string_view(text, std::strlen(text)));
}

// ---------------------------------------------------------------- SQLiteDB

SQLiteDB::~SQLiteDB() {
  // Interrupting first stops any running statement; if the close is refused, for example while
  // statements are still unfinalized, the handle is kept.
  if (handle_ != nullptr) {
    sqlite3_interrupt(handle_);
    if (sqlite3_close(handle_) == SQLITE_OK) handle_ = nullptr;
  }
}

bool SQLiteDB::Open(const char* path, const std::string& key, int flags, int* result) {
  int unused = SQLITE_OK;
  // The out-parameter is optional; without it, codes go to a local that nobody reads.
  int& rc = result != nullptr ? *result : unused;
  // This code is what a caller sees for a null path or for a held handle that would not close.
  rc = SQLITE_MISUSE;
  if (handle_ != nullptr) {
    sqlite3_interrupt(handle_);
    if (sqlite3_close(handle_) == SQLITE_OK) handle_ = nullptr;
  }
  if (path == nullptr) return false;
  // A handle SQLite refused to close above would leak if overwritten.
  if (handle_ != nullptr) return false;
  rc = sqlite3_open_v2(path, &handle_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails, so that handle is closed here.
    if (handle_ != nullptr && sqlite3_close(handle_) == SQLITE_OK) handle_ = nullptr;
    return false;
  }
  // With synchronous off, writes are not waited for on disk; the result of this statement is not
  // checked.
  sqlite3_exec(handle_, "PRAGMA synchronous = OFF; ", nullptr, nullptr, nullptr);
  if (!key.empty()) {
    // No codec in this SQLite: refuse instead of writing plain text where
    // ciphered text was asked for.
    rc = SQLITE_MISUSE;
    if (sqlite3_close(handle_) == SQLITE_OK) handle_ = nullptr;
    return false;
  }
  return true;
}

bool SQLiteDB::Close() {
  if (handle_ == nullptr) return true;
  if (sqlite3_close(handle_) != SQLITE_OK) return false;
  handle_ = nullptr;
  return true;
}

int SQLiteDB::Prepare(SQLiteStatement& statement, const char* sql, int length) {
  // The statement's previous handle is always freed first, so one SQLiteStatement can be prepared
  // again and again.
  if (statement.Finalize() == SQLITE_OK) statement.done_ = 1;
  if (handle_ == nullptr || sql == nullptr) return SQLITE_MISUSE;
  // A negative length means the whole string; the count includes its terminating NUL.
  if (length < 0) length = static_cast<int>(std::strlen(sql)) + 1;
  return sqlite3_prepare_v2(handle_, sql, length, &statement.handle_, nullptr);
}

int SQLiteDB::Exec(const char* sql, RowCallback callback, void* arg) {
  if (handle_ == nullptr || sql == nullptr) return SQLITE_MISUSE;
  return sqlite3_exec(handle_, sql, callback, arg, nullptr);
}

std::int64_t SQLiteDB::LastInsertRowId() const {
  if (handle_ == nullptr) return -1;
  return sqlite3_last_insert_rowid(handle_);
}

// Autocommit reads 0 only while a BEGIN or SAVEPOINT is open.
bool SQLiteDB::InTransaction() const { return handle_ != nullptr && sqlite3_get_autocommit(handle_) == 0; }

int SQLiteDB::SetAuthorizer(Authorizer callback, void* arg) {
  if (handle_ == nullptr) return SQLITE_MISUSE;
  return sqlite3_set_authorizer(handle_, callback, arg);
}

// --------------------------------------------------------- SQLiteStatement

SQLiteStatement::~SQLiteStatement() { Finalize(); }

int SQLiteStatement::Finalize() {
  if (handle_ == nullptr) return SQLITE_OK;
  const int rc = sqlite3_finalize(handle_);
  // sqlite3_finalize always frees the statement; its code only repeats the
  // last step's error, so the handle is gone whatever it says.
  handle_ = nullptr;
  if (rc == SQLITE_OK) done_ = 1;
  return rc;
}

int SQLiteStatement::BindInt(int index, int value) {
  if (handle_ == nullptr) return SQLITE_MISUSE;
  return sqlite3_bind_int(handle_, index, value);
}

int SQLiteStatement::BindText(int index, const char* utf8, int byteLength) {
  if (handle_ == nullptr) return SQLITE_MISUSE;
  // A null pointer binds an empty string; SQLITE_TRANSIENT makes SQLite copy the bytes, so the
  // caller's buffer may go away right after the call.
  return sqlite3_bind_text(handle_, index, utf8 != nullptr ? utf8 : "", utf8 != nullptr ? byteLength : 0,
                           SQLITE_TRANSIENT);
}

int SQLiteStatement::BindText(int index, std::string_view utf8) {
  return BindText(index, utf8.data(), static_cast<int>(utf8.size()));
}

int SQLiteStatement::Step() {
  if (handle_ == nullptr) return SQLITE_MISUSE;
  const int rc = sqlite3_step(handle_);
  if (rc == SQLITE_DONE) done_ = 1;
  return rc;
}

int SQLiteStatement::ColumnInt(int column) const {
  if (handle_ == nullptr) return 0;
  return sqlite3_column_int(handle_, column);
}

const char* SQLiteStatement::ColumnText(int column) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
}

// --------------------------------------------------- SQLiteAutoTransaction

SQLiteAutoTransaction::SQLiteAutoTransaction(SQLiteDB* db) : db_(db) {
  // With a null db, active_ stays false, so the destructor does nothing; with a closed db, active_
  // is set but started_ stays false.
  if (db_ == nullptr) return;
  if (db_->IsOpen()) Open();
  active_ = true;
}

SQLiteAutoTransaction::~SQLiteAutoTransaction() {
  if (active_) End();
}

void SQLiteAutoTransaction::Open() {
  // Each nested scope adds a savepoint with the same name; RELEASE and ROLLBACK TO act on the most
  // recent one.
  nested_ = db_->InTransaction();
  started_ = db_->Exec(nested_ ? "SAVEPOINT nested" : "BEGIN") == SQLITE_OK;
}

bool SQLiteAutoTransaction::Begin() {
  // A scope that is already active cannot begin a second time.
  if (db_ == nullptr || active_) return false;
  active_ = true;
  if (!db_->IsOpen()) return false;
  Open();
  return started_;
}

// Without a successful start there is nothing of its own to end or undo: an
// END or ROLLBACK then would act on whatever transaction another scope opened.
bool SQLiteAutoTransaction::End() {
  if (db_ == nullptr) return false;
  active_ = false;
  if (!db_->IsOpen() || !started_) return false;
  started_ = false;
  if (nested_) {
    if (db_->Exec("RELEASE nested") == SQLITE_OK) return true;
    // If the release fails, the savepoint's changes are undone and it is closed, so the outer
    // transaction goes on without them.
    db_->Exec("ROLLBACK TO nested");
    db_->Exec("RELEASE nested");
    return false;
  }
  if (db_->Exec("END") == SQLITE_OK) return true;
  // A refused COMMIT (SQLITE_BUSY) leaves the transaction open.
  db_->Exec("ROLLBACK");
  return false;
}

bool SQLiteAutoTransaction::Rollback() {
  if (db_ == nullptr) return false;
  active_ = false;
  if (!db_->IsOpen() || !started_) return false;
  started_ = false;
  if (!nested_) return db_->Exec("ROLLBACK") == SQLITE_OK;
  // ROLLBACK TO keeps the savepoint open; the RELEASE closes it.
  const bool undone = db_->Exec("ROLLBACK TO nested") == SQLITE_OK;
  return db_->Exec("RELEASE nested") == SQLITE_OK && undone;
}
