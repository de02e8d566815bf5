#include "core/store/sqlite.h"

#include "core/store/busytimeout.h"
#include "core/store/enginetext.h"

#include <QAtomicInteger>
#include <QFile>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace sqlite {

void StatementDeleter::operator()(sqlite3_stmt* stmt) const
{
    sqlite3_finalize(stmt);
}

Statement::Statement(sqlite3* handle, QByteArrayView sql)
{
    sqlite3_stmt* stmt = nullptr;
    if (handle &&
        sqlite3_prepare_v2(handle, sql.data(), int(sql.size()), &stmt, nullptr) == SQLITE_OK)
        m_stmt.reset(stmt);
    else
        sqlite3_finalize(stmt);
}

int Statement::step()
{
    return m_stmt ? sqlite3_step(m_stmt.get()) : SQLITE_MISUSE;
}

void Statement::reset()
{
    sqlite3_reset(m_stmt.get());
    sqlite3_clear_bindings(m_stmt.get());
}

void Statement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_stmt.get(), index, value);
}

void Statement::bind(int index, double value)
{
    sqlite3_bind_double(m_stmt.get(), index, value);
}

void Statement::bind(int index, const QString& value)
{
    if (value.isNull()) {
        sqlite3_bind_null(m_stmt.get(), index);
        return;
    }
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(m_stmt.get(), index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString Statement::string(int column) const
{
    if (isNull(column))
        return QString();
    const QByteArrayView bytes = text(column);
    return QString::fromUtf8(bytes.data(), bytes.size());
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt.get(), column);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt.get(), column) == SQLITE_NULL;
}

QByteArrayView Statement::text(int column) const
{
    return QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt.get(), column)),
                          sqlite3_column_bytes(m_stmt.get(), column));
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt.get(), column);
}

Connection::Connection(const QString& path, int flags)
{
    m_rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    if (m_rc == SQLITE_OK)
        sqlite3_busy_timeout(m_db, store::busyTimeoutMs());
}

Connection::~Connection()
{
    sqlite3_close_v2(m_db);
}

bool Connection::exec(const char* sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QString Connection::errorText() const
{
    return m_db ? store::germanEngineText(sqlite3_extended_errcode(m_db),
                                          QString::fromUtf8(sqlite3_errmsg(m_db)))
                : store::germanEngineText(m_rc, QString::fromUtf8(sqlite3_errstr(m_rc)));
}

store::EngineError Connection::error() const
{
    return m_db ? errorOf(m_db) : store::EngineError(m_rc, errorText());
}

sqlite3* handleOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(handle.constData());
    return nullptr;
}

store::EngineError errorOf(sqlite3* handle)
{
    const int code = handle ? sqlite3_extended_errcode(handle) : SQLITE_MISUSE;
    const QString text =
        handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("no connection");
    return {code, store::germanEngineText(code, text)};
}

} // namespace sqlite

namespace store {

ScopedDatabase::ScopedDatabase(const QString& prefix)
{
    static QAtomicInteger<quint64> counter;
    m_name = QStringLiteral("%1-%2").arg(prefix).arg(counter.fetchAndAddRelaxed(1));
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
}

ScopedDatabase::~ScopedDatabase()
{
    removeConnection(m_db);
}

bool addConnection(const QString& name, const QString& path, const QString& options,
                   QSqlDatabase& db)
{
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(options);
    return db.open();
}

void removeConnection(QSqlDatabase& db)
{
    if (!db.isValid())
        return;
    const QString name = db.connectionName();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

bool ScopedDatabase::open(const QString& path, const QString& options)
{
    m_db.setDatabaseName(path);
    if (!options.isEmpty())
        m_db.setConnectOptions(options);
    return m_db.open();
}

} // namespace store
