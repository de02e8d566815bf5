#pragma once

#include "core/store/result.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <libpq-fe.h>

// The table Kunden on the server and what belongs to it: its index, the
// triggers that raise the row version and tell the desks of changes, the
// payout ledger and the schema version. create makes the table and then
// runs every step; upgrade runs them on an older table, and on a current
// one those that make what it lacks. Each step's statements can run again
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

// Whether the database has a table Kunden, in *has; failed with the
// server's error when that cannot be read.
store::Result hasTable(PGconn* conn, bool* has);

// The triggers on Kunden that the desks need.
QStringList triggerNames();

// Runs every step that is needed on the connection, inside the caller's
// transaction; with missingOnly, only those that make what is missing,
// leaving out the ones that run every time. Fails with the server's error;
// done receives the steps that ran.
store::Result applySteps(PGconn* conn, QStringList* done, bool missingOnly = false);
// Gives the database the version table holding the current version.
store::Result setCurrentVersion(PGconn* conn);

// The schema version of the database (store::schema::Unversioned without the
// version table). Fails with the German reason when it cannot be read.
store::Result readVersion(PGconn* conn, const QString& display, int* version);

// Done when the table Kunden is there with the store's columns; otherwise
// failed with the German reason. *onlyVersion tells whether the row version
// is all that is missing, which upgrade adds.
store::Result columnProblem(PGconn* conn, const QString& display, bool* onlyVersion = nullptr);
// Done when Kunden has the triggers the desks need; otherwise failed with
// the German reason.
store::Result triggerProblem(PGconn* conn, const QString& display);
// Done when the ledger, where there is one, has the trigger that tells the
// desks of new runs (*present then tells whether it is there); failed with
// the German reason, which names upgrade, when it lacks it. A desk opens a
// store without it all the same.
store::Result noticeProblem(PGconn* conn, const QString& display, bool* present);

// Whether the database has the payout ledger, in *present: done without any
// of its tables (a store before schema version 3) and with the whole of it;
// failed with the German reason when only some of its tables, their
// columns or the triggers that keep it append-only are there, or when that
// cannot be read.
store::Result ledgerProblem(PGconn* conn, const QString& display, bool* present);

} // namespace server::schema
