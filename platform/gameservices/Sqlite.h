#pragma once
// A thin RAII layer over the SQLite C API for the embedded game services. Statements
// only ever take their values through bound parameters.
//
// A connection remembers when SQLite said the file is damaged (SQLITE_CORRUPT or
// SQLITE_NOTADB, from the open or from any statement), so its owner can deal with it once
// the request is over.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora::sqlite {

class Db {
public:
    Db() = default;
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Opens (creating) the file; false with Error() set on failure. An open connection is
    // closed first.
    bool Open(const std::string& path);
    // Closes the connection (every statement must be gone) and forgets a damage seen on it.
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    sqlite3* Handle() const { return db_; }
    // Runs fixed SQL without parameters (schema, pragmas, transaction control).
    bool Exec(const char* sql);
    std::string Error() const;
    int ErrorCode() const;

    // Passes a result code through, remembering it when it says the file is damaged.
    int Note(int code);
    // Remembers a damage SQLite found without an error code (an integrity check's finding).
    void NoteDamage(const std::string& message);
    bool Damaged() const { return damaged_; }
    // SQLite's message when the damage was first seen.
    const std::string& DamageMessage() const { return damageMessage_; }

private:
    sqlite3* db_ = nullptr;
    bool damaged_ = false;
    std::string damageMessage_;
};

// SQLITE_CORRUPT or SQLITE_NOTADB, plain or extended.
bool IsDamage(int code);
// SQLITE_BUSY or SQLITE_LOCKED, plain or extended: another connection holds a lock.
bool IsBusy(int code);

class Stmt {
public:
    Stmt(Db& db, const char* sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool Ok() const { return stmt_ != nullptr; }
    // Parameters are numbered from 1.
    Stmt& Bind(int index, std::string_view text);
    Stmt& Bind(int index, std::int64_t value);
    Stmt& BindBlob(int index, const std::vector<std::uint8_t>& bytes);
    Stmt& BindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    // Step() expecting no row; true on SQLITE_DONE.
    bool Run();
    int LastCode() const { return lastCode_; }

    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::vector<std::uint8_t> Blob(int column) const;
    bool IsNull(int column) const;

private:
    Db* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    int lastCode_ = SQLITE_OK;
};

// BEGIN IMMEDIATE ... COMMIT; rolls back unless Commit() succeeded.
class Transaction {
public:
    explicit Transaction(Db& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool Begun() const { return begun_; }
    int BeginCode() const { return beginCode_; }
    bool Commit();

private:
    Db& db_;
    bool begun_ = false;
    bool done_ = false;
    int beginCode_ = SQLITE_OK;
};

}  // namespace pelmora::sqlite
