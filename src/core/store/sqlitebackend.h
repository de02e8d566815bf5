#pragma once

#include "core/store/backend.h"

#include <QSqlDatabase>
#include <QVariantList>

class QSqlError;

namespace store {

// The store in an SQLite file, on an open connection to it. Guarded writes
// compare the held columns with the values they were held to, inside the
// statement itself; the stored values stand in where a record cannot give
// the file's value back. The connection is closed and removed with the back
// end.
class SqliteBackend : public Backend
{
public:
    explicit SqliteBackend(const QSqlDatabase& db);
    ~SqliteBackend() override;
    SqliteBackend(const SqliteBackend&) = delete;
    SqliteBackend& operator=(const SqliteBackend&) = delete;

    QString name() const override;
    bool isServer() const override { return false; }

    bool loadAll(QVector<Kundensatz>& rows, LoadDetail& detail, EngineError& error) override;
    bool fetch(const QVector<qint32>& ids, QVector<Kundensatz>& rows, EngineError& error) override;

    Outcome insert(Kundensatz& record, EngineError& error) override;
    Outcome update(const HeldRow& held, Kundensatz& changed, kunden::Columns columns,
                   EngineError& error) override;
    Outcome stillHeld(const HeldRow& held, EngineError& error) override;
    Outcome remove(const HeldRow& held, EngineError& error) override;
    Outcome deleteAll(EngineError& error) override;
    Outcome clearAllLinks(EngineError& error) override;
    Outcome insertAll(const QVector<Kundensatz>& records, EngineError& error) override;

private:
    enum class Rows
    {
        Any,
        One, // exactly one row must change, else the row changed meanwhile
        Bulk // reports its steps to the bulk step hook
    };

    // Runs one statement in a transaction of its own.
    Outcome write(const QString& sql, const QVariantList& values, Rows rows, EngineError& error);
    static Outcome failed(const QSqlError& sqlError, EngineError& error);

    QSqlDatabase m_db;
};

} // namespace store
