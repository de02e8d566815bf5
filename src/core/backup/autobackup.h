#pragma once

#include "core/store/kundensatz.h"
#include "core/store/result.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>

#include <functional>

// The backups the program makes on its own, in the folder "Sicherungen"
// beside the store file: one at the first start of each day and one before
// each bulk operation of the maintenance window. Each is an online copy of
// the store, named after the moment and the occasion, for example
// "Daten-2026-12-24-211530-taeglich.mdb". On a server, whose store has no
// file to lie beside, the bulk operations are preceded by a store file of
// the server's customers in "Sicherungen" of the user's data folder.
namespace autobackup {

enum class Occasion
{
    Daily,
    DeleteAll,  // before "Datenbank löschen"
    ClearLinks, // before "Kundenverknüpfungen löschen"
    Upgrade     // before ravelon-db upgrade
};

// How many daily backups are kept, and for how many days those made before a
// bulk operation are kept.
constexpr int DailyKept = 14;
constexpr int BulkKeptDays = 90;

// The folder of the backups of the store.
QString folderOf(const QString& storePath);

// The name of a backup made at that moment; sequence > 1 tells apart
// backups made in the same second.
QString fileName(const QDateTime& when, Occasion occasion, int sequence = 1);

// A backup as its name describes it.
struct Entry
{
    QString fileName;
    QDateTime made;
    int sequence = 1;
    Occasion occasion = Occasion::Daily;
};
// Parses a name that fileName() made; false for any other name.
bool parse(const QString& name, Entry* entry);
// The backups in the folder, oldest first; other files are left out.
QList<Entry> list(const QString& folder);

// The occasion as the listing of the backups names it ("täglich", ...).
QString occasionLabel(Occasion occasion);

// A backup with what the listing shows of it.
struct Described
{
    Entry entry;
    qint64 size = 0;
    qint64 customers = -1; // the rows of its table; -1 when it cannot be read
};
// The backups in the folder, newest first, each read through a read-only
// connection for its number of customers.
QList<Described> describe(const QString& folder);

// Backs the store up now and, once the copy is in place, removes the backups
// the keeping rules no longer hold. Fails with the German reason when no
// backup could be made; nothing is removed then. A store without a file path
// (a server) has no file backups: done at once.
store::Result make(const QString& storePath, Occasion occasion, QString* made = nullptr);

// The folder of a server's backups: "Sicherungen" in the user's data
// folder; empty when the system names no data folder.
QString serverFolder();

// Backs a server's customers up now, as make() backs a file up: a new store
// file of them in serverFolder(), named and kept by the same rules, which
// takes its name only whole and checked. prepare, when given, completes the
// new file before it takes its name (the payout ledger beside the customers)
// and returns the German reason when it cannot. Fails with the German
// reason when none could be made.
store::Result makeOfServer(const QVector<Kundensatz>& customers, Occasion occasion,
                           QString* made = nullptr,
                           const std::function<QString(const QString& temporary)>& prepare = {});

// Whether a daily backup with today's date lies in the store's folder.
bool madeToday(const QString& storePath);

// The first start of the day makes the daily backup. Fails, with the German
// reason, only when it was due and failed.
store::Result makeDailyIfDue(const QString& storePath);

} // namespace autobackup
