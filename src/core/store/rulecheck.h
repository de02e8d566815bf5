#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

namespace store {

// The CHECK rules a CREATE TABLE statement declares, column rules and table
// rules alike, each as the text between its parentheses, in the order written.
QStringList checkRules(QStringView createSql);

// What testing every row against its table's CHECK rules found.
struct RuleFindings
{
    // One "CHECK constraint failed in T" for each table with a row that
    // breaks a rule, worded as the engine's own check words it.
    QStringList findings;
    // The engine's code and text when a part could not be read (a lock, a
    // damaged page); 0 when every part was read.
    int errorCode = 0;
    QString errorText;
};

struct RuleCheckParts
{
    int threads = 4;            // at most this many connections read at once
    qint64 rowsPerPart = 32768; // a table is cut into parts of about this many rowids
};

// Tests every row of every table of the file against the table's CHECK
// rules, as the engine's check of the file (PRAGMA quick_check) does when
// rules are on: a row breaks a rule whose value is false, not null. The
// tables are cut into ranges of rowids that threads read at once, each on a
// read-only connection of its own that waits busyMs for other programs'
// locks. The tables and their ranges are read on db, the caller's open
// connection to the same file, which must stay open until result().
// Starts when made; result() waits for the parts.
class RuleCheck
{
public:
    RuleCheck(const QSqlDatabase& db, const QString& path, int busyMs, RuleCheckParts parts = {});
    ~RuleCheck();
    RuleCheck(const RuleCheck&) = delete;
    RuleCheck& operator=(const RuleCheck&) = delete;

    // True while parts are being read; false when there was nothing to read
    // or the tables could not be read (result() then says why).
    bool running() const;
    // False when a rule would not run apart from its table's check: the
    // engine's own check must then test the rules, and no part is read.
    bool apart() const;
    // Waits for the parts.
    const RuleFindings& result();

private:
    struct Work;
    std::unique_ptr<Work> m_work;
};

} // namespace store
