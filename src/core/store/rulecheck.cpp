#include "core/store/rulecheck.h"

#include "core/concurrency/workers.h"
#include "core/store/enginetext.h"
#include "core/store/sqlite.h"

#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <vector>

namespace store {
namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}

// The position after the comment, quoted name or string that starts at i, or
// i when none starts there.
qsizetype skipQuoted(QStringView sql, qsizetype i)
{
    const qsizetype n = sql.size();
    const QStringView rest = sql.mid(i);
    if (rest.startsWith(u"--")) {
        const qsizetype end = sql.indexOf(u'\n', i);
        return end < 0 ? n : end + 1;
    }
    if (rest.startsWith(u"/*")) {
        const qsizetype end = sql.indexOf(u"*/", i + 2);
        return end < 0 ? n : end + 2;
    }
    const QChar open = sql[i];
    const QChar close = open == u'[' ? QChar(u']') : open;
    if (open != u'\'' && open != u'"' && open != u'`' && open != u'[')
        return i;
    for (qsizetype j = i + 1; j < n; ++j) {
        if (sql[j] != close)
            continue;
        if (close != u']' && j + 1 < n && sql[j + 1] == close) {
            ++j; // a doubled quote stands for itself
            continue;
        }
        return j + 1;
    }
    return n;
}

bool isComment(QStringView sql, qsizetype i)
{
    return sql.mid(i).startsWith(u"--") || sql.mid(i).startsWith(u"/*");
}

QString quotedName(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// One range of rowids of a table (or the whole of a table without rowids)
// and what reading it found.
struct Part
{
    int table = 0; // its position in Work::tables
    QByteArray sql;
    bool ranged = false;
    qint64 from = 0;
    qint64 to = 0;
    // Filled by the thread that reads the part.
    bool broken = false;
    int errorCode = 0;
    QString errorText;
};

// The range of a table's rowids.
struct Bounds
{
    qint64 low = 0;
    qint64 high = 0;
};

} // namespace

struct RuleCheck::Work
{
    QString path;
    int busyMs = 0;
    QStringList tables;
    std::vector<Part> parts;
    std::atomic<size_t> next{0};
    concurrency::Workers workers;
    RuleFindings findings;
    bool notApart = false;
    bool done = false;

    // On a worker: takes parts until none is left. Everything a part holds
    // is the worker's own until the wait.
    void readParts()
    {
        sqlite::Connection c(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        bool open = c.isOpen();
        if (open) {
            sqlite3_busy_timeout(c.handle(), busyMs);
            // A part is read from one end to the other, each page once: a
            // small cache does, and leaves little behind in the thread's
            // memory pool.
            c.exec("PRAGMA cache_size = -256");
            // One read transaction for all the parts this worker reads.
            open = c.exec("BEGIN");
        }
        // The parts of a table share its query: it is prepared once and run
        // again for each range, since a table of few rows with far-apart
        // rowids still gets many parts.
        QByteArray preparedSql;
        sqlite::Statement stmt;
        for (size_t i = next++; i < parts.size(); i = next++) {
            Part& part = parts[i];
            if (!open) {
                part.errorCode = sqlite3_extended_errcode(c.handle());
                part.errorText = QString::fromUtf8(sqlite3_errmsg(c.handle()));
                continue;
            }
            if (stmt.isValid() && preparedSql == part.sql) {
                stmt.reset();
            } else {
                stmt = sqlite::Statement(c.handle(), part.sql);
                preparedSql = part.sql;
            }
            if (stmt.isValid() && part.ranged) {
                stmt.bind(1, part.from);
                stmt.bind(2, part.to);
            }
            const int step = stmt.isValid() ? stmt.step() : SQLITE_ERROR;
            if (step == SQLITE_ROW) {
                part.broken = true;
            } else if (step != SQLITE_DONE) {
                part.errorCode = sqlite3_extended_errcode(c.handle());
                part.errorText = QString::fromUtf8(sqlite3_errmsg(c.handle()));
            }
        }
        c.exec("COMMIT");
    }

    // Reads the tables with rules and the range of their rowids on the
    // caller's connection; false after setting what kept it from them.
    bool plan(const QSqlDatabase& db, const RuleCheckParts& sizes);
    bool planTable(const QSqlDatabase& db, const QString& name, const QStringList& rules,
                   const RuleCheckParts& sizes);
    // The range of the table's rowids: false after setting a lock that kept
    // it from them; *bounds empty when the table has no rows or cannot be
    // read by its rowids.
    bool readBounds(const QSqlDatabase& db, const QString& table, const QString& rowid,
                    std::optional<Bounds>* bounds, bool* empty);
    // Whether the engine takes the rules as a query; false, with notApart
    // set or the lock that kept it from them, when not.
    bool takesRules(const QSqlDatabase& db, const QString& sql);
    void addParts(int table, const QByteArray& sql, const std::optional<Bounds>& bounds,
                  const RuleCheckParts& sizes);
    void failed(const QSqlError& error)
    {
        findings.errorCode = error.nativeErrorCode().toInt();
        findings.errorText = error.databaseText();
    }
};

bool RuleCheck::Work::plan(const QSqlDatabase& db, const RuleCheckParts& sizes)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND "
                               "sql IS NOT NULL"))) {
        failed(q.lastError());
        return false;
    }
    std::vector<std::pair<QString, QStringList>> ruled;
    while (q.next()) {
        const QString sql = q.value(1).toString();
        if (sql.simplified().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
            continue; // the engine's check leaves virtual tables out too
        QStringList rules = checkRules(sql);
        if (!rules.isEmpty())
            ruled.emplace_back(q.value(0).toString(), std::move(rules));
    }
    if (q.lastError().isValid()) {
        failed(q.lastError());
        return false;
    }
    q.finish();
    for (const auto& [name, rules] : ruled) {
        if (!planTable(db, name, rules, sizes))
            return false;
    }
    return true;
}

namespace {

// The table's column names in lower case, or the error that kept them back.
bool columnsOf(const QSqlDatabase& db, const QString& table, QStringList* columns, QSqlError* error)
{
    QSqlQuery info(db);
    if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        *error = info.lastError();
        return false;
    }
    while (info.next())
        *columns << info.value(1).toString().toLower();
    return true;
}

// A name of the rowid that no column of the table takes; empty when each is.
QString freeRowidName(const QStringList& columns)
{
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
        if (!columns.contains(QLatin1String(candidate)))
            return QLatin1String(candidate);
    }
    return QString();
}

} // namespace

bool RuleCheck::Work::readBounds(const QSqlDatabase& db, const QString& table, const QString& rowid,
                                 std::optional<Bounds>* bounds, bool* empty)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Each bound in a query of its own, which the engine answers from the
    // ends of the table; both in one would read every row.
    if (q.exec(QStringLiteral("SELECT (SELECT min(%1) FROM %2), (SELECT max(%1) FROM %2)")
                   .arg(rowid, table)) &&
        q.next()) {
        if (q.value(0).isNull()) {
            *empty = true;
            return true;
        }
        *bounds = Bounds{q.value(0).toLongLong(), q.value(1).toLongLong()};
    } else if (isLockError(q.lastError().nativeErrorCode().toInt())) {
        failed(q.lastError());
        return false;
    }
    return true;
}

bool RuleCheck::Work::takesRules(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery probe(db);
    if (probe.prepare(sql))
        return true;
    if (isLockError(probe.lastError().nativeErrorCode().toInt()))
        failed(probe.lastError());
    else
        notApart = true;
    return false;
}

void RuleCheck::Work::addParts(int table, const QByteArray& sql,
                               const std::optional<Bounds>& bounds, const RuleCheckParts& sizes)
{
    const auto addPart = [&](qint64 from, qint64 to) {
        Part part;
        part.table = table;
        part.sql = sql;
        part.ranged = bounds.has_value();
        part.from = from;
        part.to = to;
        parts.push_back(std::move(part));
    };
    if (!bounds) {
        addPart(0, 0);
        return;
    }
    // Cut [low, high] into pieces of about rowsPerPart rowids; the first and
    // the last piece are open towards their ends.
    const quint64 span = quint64(bounds->high) - quint64(bounds->low);
    const quint64 low = quint64(bounds->low);
    const quint64 per = quint64(std::max<qint64>(sizes.rowsPerPart, 1));
    constexpr quint64 MostParts = 4096;
    const quint64 count = span / per >= MostParts ? MostParts : span / per + 1;
    for (quint64 i = 0; i < count; ++i) {
        const qint64 from =
            i == 0 ? std::numeric_limits<qint64>::min() : qint64(low + span / count * i);
        const qint64 to = i + 1 == count ? std::numeric_limits<qint64>::max()
                                         : qint64(low + span / count * (i + 1)) - 1;
        addPart(from, to);
    }
}

bool RuleCheck::Work::planTable(const QSqlDatabase& db, const QString& name,
                                const QStringList& rules, const RuleCheckParts& sizes)
{
    const QString table = quotedName(name);
    QStringList columns;
    if (QSqlError error; !columnsOf(db, table, &columns, &error)) {
        failed(error);
        return false;
    }
    const QString rowid = freeRowidName(columns);
    QStringList broken;
    for (const QString& rule : rules)
        broken << QStringLiteral("NOT (%1)").arg(rule);
    const QString breach = broken.join(QStringLiteral(" OR "));

    // A table without rowids has no such column: it is read whole.
    std::optional<Bounds> bounds;
    if (!rowid.isEmpty()) {
        bool empty = false;
        if (!readBounds(db, table, rowid, &bounds, &empty))
            return false;
        if (empty)
            return true; // no rows
    }
    const QString sql =
        bounds ? QStringLiteral("SELECT 1 FROM %1 WHERE %2 BETWEEN ?1 AND ?2 AND (%3) LIMIT 1")
                     .arg(table, rowid, breach)
               : QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(table, breach);
    // The rules as a query: what the engine would not take here, its own
    // check must test.
    if (!takesRules(db, sql))
        return false;
    const int index = int(tables.size());
    tables << name;
    addParts(index, sql.toUtf8(), bounds, sizes);
    return true;
}

QStringList checkRules(QStringView sql)
{
    QStringList rules;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        if (const qsizetype after = skipQuoted(sql, i); after != i) {
            i = after;
            continue;
        }
        if (!isWordChar(sql[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && isWordChar(sql[end]))
            ++end;
        const bool check = sql.mid(i, end - i).compare(u"CHECK", Qt::CaseInsensitive) == 0;
        i = end;
        if (!check)
            continue;
        while (i < n && (sql[i].isSpace() || isComment(sql, i)))
            i = sql[i].isSpace() ? i + 1 : skipQuoted(sql, i);
        if (i >= n || sql[i] != u'(')
            continue;
        const qsizetype start = ++i;
        int depth = 1;
        while (i < n && depth > 0) {
            if (const qsizetype after = skipQuoted(sql, i); after != i) {
                i = after;
                continue;
            }
            if (sql[i] == u'(')
                ++depth;
            else if (sql[i] == u')')
                --depth;
            ++i;
        }
        if (depth == 0)
            rules << sql.mid(start, i - 1 - start).trimmed().toString();
    }
    return rules;
}

RuleCheck::RuleCheck(const QSqlDatabase& db, const QString& path, int busyMs, RuleCheckParts sizes)
    : m_work(std::make_unique<Work>())
{
    m_work->path = path;
    m_work->busyMs = busyMs;
    if (!m_work->plan(db, sizes)) {
        m_work->parts.clear();
        return;
    }
    if (m_work->parts.empty())
        return;
    const int threads =
        std::min(concurrency::workerThreads(sizes.threads), int(m_work->parts.size()));
    // Each thread takes its read lock as it starts, while the caller's
    // connection holds one already. A writer that begins its commit in that
    // moment keeps new readers out until the caller's lock goes: the part
    // then reports the lock after busyMs, as a check kept out by a writer
    // always has.
    m_work->workers.start(threads, [work = m_work.get()] { work->readParts(); });
}

RuleCheck::~RuleCheck()
{
    result();
}

bool RuleCheck::running() const
{
    return m_work->workers.running();
}

bool RuleCheck::apart() const
{
    return !m_work->notApart;
}

const RuleFindings& RuleCheck::result()
{
    Work& w = *m_work;
    if (w.done)
        return w.findings;
    w.workers.wait();
    w.done = true;
    std::vector<bool> broken(size_t(w.tables.size()), false);
    for (const Part& part : w.parts) {
        if (part.errorCode != 0 && w.findings.errorCode == 0) {
            w.findings.errorCode = part.errorCode;
            w.findings.errorText = part.errorText;
        }
        if (part.broken)
            broken[size_t(part.table)] = true;
    }
    for (qsizetype t = 0; t < w.tables.size(); ++t) {
        if (broken[size_t(t)])
            w.findings.findings << QStringLiteral("CHECK constraint failed in ") + w.tables[t];
    }
    return w.findings;
}

} // namespace store
