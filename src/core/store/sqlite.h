#pragma once

#include "core/store/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// The SQLite C interface, where the Qt driver is too slow or cannot do a
// thing (online backup, a read of a million rows): a prepared statement and a
// connection that each let go of the engine's object when they go, and the
// engine's errors in German.
namespace sqlite {

struct StatementDeleter
{
    void operator()(sqlite3_stmt* stmt) const;
};

// A prepared statement, finalized when it goes.
class Statement
{
public:
    Statement() = default;
    // Prepares sql on the connection; invalid when the engine refuses it
    // (the connection's error then says why).
    Statement(sqlite3* handle, QByteArrayView sql);

    bool isValid() const { return bool(m_stmt); }
    sqlite3_stmt* get() const { return m_stmt.get(); }
    // The next row: SQLITE_ROW, SQLITE_DONE or the engine's error.
    int step();
    // Ready to run again with other values.
    void reset();
    void bind(int index, qint64 value);
    void bind(int index, int value) { bind(index, qint64(value)); }
    void bind(int index, double value);
    // A text, NULL for a null one.
    void bind(int index, const QString& value);
    // The column as the engine's text, valid until the next step.
    QByteArrayView text(int column) const;
    // The same decoded; null for NULL.
    QString string(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    bool isNull(int column) const;

private:
    std::unique_ptr<sqlite3_stmt, StatementDeleter> m_stmt;
};

// A connection of its own to a file, with the store's busy timeout, closed
// when it goes.
class Connection
{
public:
    // flags as sqlite3_open_v2 takes them.
    Connection(const QString& path, int flags);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return m_rc == 0; }
    sqlite3* handle() const { return m_db; }
    // Runs statements without rows; false with the error for errorText.
    bool exec(const char* sql);
    // The last error in German.
    QString errorText() const;
    store::EngineError error() const;

private:
    sqlite3* m_db = nullptr;
    int m_rc = 1;
};

// The engine's handle under a Qt connection, nullptr when it has none.
sqlite3* handleOf(const QSqlDatabase& db);
// The last error of a connection as the store reports it.
store::EngineError errorOf(sqlite3* handle);

} // namespace sqlite

namespace store {

// A Qt connection of its own to a file, under a name no other has, removed
// again when it goes. Open it with open(); db() is the connection.
class ScopedDatabase
{
public:
    // prefix names the connection's use, for the engine's diagnostics.
    explicit ScopedDatabase(const QString& prefix);
    ~ScopedDatabase();
    ScopedDatabase(const ScopedDatabase&) = delete;
    ScopedDatabase& operator=(const ScopedDatabase&) = delete;

    // Opens the file with these connect options; false when the engine
    // cannot (db().lastError() says why).
    bool open(const QString& path, const QString& options = {});
    QSqlDatabase& db() { return m_db; }
    QString connectionName() const { return m_name; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// A Qt connection of this name to a file, for one that outlives the function
// that makes it (the open store's, which its back end removes): added with
// these connect options and opened. False when the engine cannot open it
// (db.lastError() says why); it stays added until removeConnection.
bool addConnection(const QString& name, const QString& path, const QString& options,
                   QSqlDatabase& db);
// Closes db and removes its connection; db is invalid afterwards.
void removeConnection(QSqlDatabase& db);

} // namespace store
