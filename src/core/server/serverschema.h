#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <libpq-fe.h>

// The table Kunden on the server and what belongs to it: its index, the
// triggers that raise the row version and tell the desks of changes, and
// the schema version. create makes the table and then runs every step;
// upgrade runs them on an older table. Each step's statements can run again
// without harm, so a step is added by appending it to steps().
namespace server::schema {

// The table with its checks and row version.
QString tableSql();

struct Step
{
    QString done;   // German: what it made, for upgrade's report
    QString needed; // a query of one boolean, whether the step is to run; empty: always
    QString sql;    // the statements, each of them idempotent
};
QVector<Step> steps();

// Whether the database has a table Kunden; false with the German reason
// also when that cannot be read.
bool hasTable(PGconn* conn, QString* reason);

// The triggers on Kunden that the desks need.
QStringList triggerNames();

// Runs every step that is needed on the connection, inside the caller's
// transaction. On failure returns false with the German reason; done
// receives the steps that ran.
bool applySteps(PGconn* conn, QStringList* done, QString* reason);
// Gives the database the version table holding the current version.
bool setCurrentVersion(PGconn* conn, QString* reason);

// The schema version of the database (store::schema::Unversioned without the
// version table). False with the German reason when it cannot be read.
bool readVersion(PGconn* conn, const QString& display, int* version, QString* reason);

// Empty when the table Kunden is there with the store's columns; otherwise
// the German reason. *onlyVersion tells whether the row version is all that
// is missing, which upgrade adds.
QString columnProblem(PGconn* conn, const QString& display, bool* onlyVersion = nullptr);
// Empty when Kunden has the triggers the desks need; otherwise the German
// reason.
QString triggerProblem(PGconn* conn, const QString& display);

} // namespace server::schema
