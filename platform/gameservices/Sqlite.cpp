/*
 * Wraps SQLite connections, prepared statements and write transactions in objects that release
 * them in their destructors. Result codes from opening, Exec, preparing and stepping go through
 * Db::Note, which keeps the first damage until Close. A statement that failed to prepare can still
 * be chained: its binds do nothing and Step hands back the prepare error, so callers need check
 * only the end. Statements and transactions refer to their Db, which must outlive them.
 */
#include "platform/gameservices/Sqlite.h"

namespace pelmora::sqlite {

// An extended code carries its primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, or 11 +
// 3 * 256, and 779 & 0xFF gives 11, SQLITE_CORRUPT.
bool IsDamage(int code) { return (code & 0xFF) == SQLITE_CORRUPT || (code & 0xFF) == SQLITE_NOTADB; }
bool IsBusy(int code) { return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED; }

Db::~Db() { Close(); }

bool Db::Open(const std::string& path) {
    Close();
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &handle,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    db_ = handle;  // even on failure the handle carries the message
    if (Note(rc) != SQLITE_OK) return false;
    sqlite3_extended_result_codes(db_, 1);
    return true;
}

void Db::Close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    damaged_ = false;
    damageMessage_.clear();
}

bool Db::Exec(const char* sql) {
    if (!db_) return false;
    return Note(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)) == SQLITE_OK;
}

int Db::Note(int code) {
    if (IsDamage(code) && !damaged_) {
        damaged_ = true;
        // Read at once, because the next call on the connection replaces SQLite's message.
        damageMessage_ = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    }
    return code;
}

void Db::NoteDamage(const std::string& message) {
    if (damaged_) return;
    damaged_ = true;
    damageMessage_ = message;
}

std::string Db::Error() const {
    if (!db_) return "database not open";
    return sqlite3_errmsg(db_);
}

int Db::ErrorCode() const { return db_ ? sqlite3_errcode(db_) : SQLITE_MISUSE; }

Stmt::Stmt(Db& db, const char* sql) : db_(&db) {
    if (!db.Handle()) {
        lastCode_ = SQLITE_MISUSE;
        return;
    }
    lastCode_ = db.Note(sqlite3_prepare_v2(db.Handle(), sql, -1, &stmt_, nullptr));
    if (lastCode_ != SQLITE_OK) stmt_ = nullptr;
}

Stmt::~Stmt() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Stmt& Stmt::Bind(int index, std::string_view text) {
    if (stmt_) {
        // SQLITE_TRANSIENT copies the text, so the caller's buffer may go away.
        sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    return *this;
}

Stmt& Stmt::Bind(int index, std::int64_t value) {
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Stmt& Stmt::BindBlob(int index, const std::vector<std::uint8_t>& bytes) {
    if (stmt_) {
        // A zero-length blob must still be a blob, not NULL.
        if (bytes.empty()) sqlite3_bind_zeroblob(stmt_, index, 0);
        else sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    }
    return *this;
}

Stmt& Stmt::BindNull(int index) {
    if (stmt_) sqlite3_bind_null(stmt_, index);
    return *this;
}

int Stmt::Step() {
    // SQL that holds no statement, such as a lone comment, prepares to null with SQLITE_OK;
    // SQLITE_MISUSE keeps that from looking like success.
    if (!stmt_) return lastCode_ == SQLITE_OK ? SQLITE_MISUSE : lastCode_;
    lastCode_ = db_->Note(sqlite3_step(stmt_));
    return lastCode_;
}

bool Stmt::Run() { return Step() == SQLITE_DONE; }

std::int64_t Stmt::Int(int column) const { return stmt_ ? sqlite3_column_int64(stmt_, column) : 0; }

std::string Stmt::Text(int column) const {
    if (!stmt_) return {};
    const auto* p = sqlite3_column_text(stmt_, column);
    // Asked after the text, since reading the text may convert the value and change its length.
    // The length also keeps zero bytes inside the text.
    int n = sqlite3_column_bytes(stmt_, column);
    if (!p) return {};
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
}

std::vector<std::uint8_t> Stmt::Blob(int column) const {
    if (!stmt_) return {};
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    int n = sqlite3_column_bytes(stmt_, column);
    // SQLite gives a null pointer for an empty blob too, so NULL and empty both come back empty;
    // IsNull tells them apart.
    if (!p || n <= 0) return {};
    return std::vector<std::uint8_t>(p, p + n);
}

bool Stmt::IsNull(int column) const {
    return !stmt_ || sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(Db& db) : db_(db) {
    // IMMEDIATE takes the write lock up front, so a busy store shows here (after the
    // busy timeout) and not halfway through the work.
    begun_ = db_.Exec("BEGIN IMMEDIATE");
    beginCode_ = begun_ ? SQLITE_OK : db_.ErrorCode();
}

Transaction::~Transaction() {
    if (begun_ && !done_) db_.Exec("ROLLBACK");
}

bool Transaction::Commit() {
    if (!begun_ || done_) return false;
    // A failed COMMIT leaves done_ false, so the destructor still rolls back.
    done_ = db_.Exec("COMMIT");
    return done_;
}

}  // namespace pelmora::sqlite
