#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

// A connection of its own to a store file, as another program would hold it:
// for setting up files, refusing writes and checking results.
class SqlConnection
{
public:
    explicit SqlConnection(const QString& path, int busyTimeoutMs = 0);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    QSqlDatabase& db() { return m_db; }
    // Runs a statement; a failure is logged and returns false.
    bool exec(const QString& sql);
    // The first column of the first row, invalid when there is none.
    QVariant value(const QString& sql);
    QString scalar(const QString& sql) { return value(sql).toString(); }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// Runs the statements on the file through a connection of its own; false
// (with the failing statement logged) when one fails.
bool runSql(const QString& path, const QStringList& statements);
