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

    Result loadAll(QVector<Kundensatz>& rows, LoadDetail& detail) override;
    Result fetch(const QVector<qint32>& ids, QVector<Kundensatz>& rows) override;

    Result insert(Kundensatz& record) override;
    Result update(const HeldRow& held, Kundensatz& changed, kunden::Columns columns) override;
    Result stillHeld(const HeldRow& held) override;
    Result remove(const HeldRow& held) override;
    Result deleteAll() override;
    Result clearAllLinks() override;
    Result insertAll(const QVector<Kundensatz>& records) override;

private:
    enum class Rows
    {
        Any,
        One, // exactly one row must change, else the row changed meanwhile
        Bulk // reports its steps to the bulk step hook
    };

    // Runs one statement in a transaction of its own.
    Result write(const QString& sql, const QVariantList& values, Rows rows);
    static Result failed(const QSqlError& sqlError);

    QSqlDatabase m_db;
};

} // namespace store
