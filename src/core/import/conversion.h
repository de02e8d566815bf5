#pragma once

#include "core/import/jetreader.h"
#include "core/store/kundensatz.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Taking the customers of an old Jet file into a store: into a new file
// (ravelon-db import) or in place of Daten.mdb (the program's start-up).
namespace import {

// Reads the table Kunden of an old file (table name matched without regard to
// case); problems get one German line each.
using KundenReader =
    std::function<bool(const QString& jetPath, jet::Table& table, QStringList* problems)>;
// The reader on libmdb, in a child process (core/import/oldfileread.h).
bool readKundenTable(const QString& jetPath, jet::Table& table, QStringList* problems);
// The problem of a reading that was cancelled while it ran.
QString cancelledText();
// Puts another reader in place of the file reader (tests); an empty one
// restores it. Returns the previous one.
KundenReader installKundenReader(KundenReader reader);

struct Outcome
{
    bool ok = false;
    // Why nothing was written, one German line each.
    QStringList problems;
    QString report; // the check report, when ok
    QVector<Kundensatz> customers;
    QString keptAs; // in-place conversion: where the old file is kept now
};

// Reads and checks the old file; writes nothing.
Outcome prepare(const QString& jetPath);

// Hands the check report on (to standard output, say); false, with the German
// reason in *why, when it could not be written.
using ReportDelivery = std::function<bool(const QString& report, QString* why)>;

// Writes the customers of the Jet file into the new store newPath. Refuses an
// existing newPath; on any problem no file is left behind. With deliver, the
// report is handed on before the new store takes its name, and a report that
// cannot be written is such a problem.
Outcome importJetFile(const QString& jetPath, const QString& newPath,
                      const ReportDelivery& deliver = ReportDelivery());

// The steps of the in-place conversion, each one complete when reported.
enum class Step
{
    Checked,         // the old file is read and checked; nothing written yet
    NewStoreWritten, // the new store is on disk under a temporary name
    OldFileKept,     // the old file is also kept as Daten-alt.mdb (or a numbered name)
    Replaced,        // the new store has taken the old file's name
};

// Converts the Jet file at jetPath in place. The order of the steps loses
// nothing if the process ends between any two of them: at every moment the
// old file's name holds either the old file or the complete new store, and the
// old file stays under its kept name. proceed is asked after every step; when
// it returns false the conversion stops there and leaves the files as they are
// (this is how tests stand in for a process that is killed).
Outcome convertInPlace(const QString& jetPath,
                       const std::function<bool(Step)>& proceed = std::function<bool(Step)>());

// The name the old file is kept under: Daten-alt.mdb, or Daten-alt-2.mdb,
// Daten-alt-3.mdb ... when that exists.
QString keptName(const QString& folder, int number);

} // namespace import
