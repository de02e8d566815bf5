#include "support/sqlconnection.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace {
int g_count = 0;
}

SqlConnection::SqlConnection(const QString& path, int busyTimeoutMs)
    : m_name(QStringLiteral("test-connection-%1").arg(++g_count))
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(path);
    if (busyTimeoutMs > 0)
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!m_db.open())
        qWarning() << path << m_db.lastError().text();
}

SqlConnection::~SqlConnection()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

bool SqlConnection::exec(const QString& sql)
{
    QSqlQuery q(m_db);
    const bool ok = q.exec(sql);
    if (!ok)
        qWarning() << sql << q.lastError().text();
    return ok;
}

QVariant SqlConnection::value(const QString& sql)
{
    QSqlQuery q(m_db);
    return q.exec(sql) && q.next() ? q.value(0) : QVariant();
}

bool runSql(const QString& path, const QStringList& statements)
{
    SqlConnection c(path);
    for (const QString& s : statements) {
        if (!c.exec(s))
            return false;
    }
    return true;
}
