#include "core/import/conversion.h"

#include "core/files/fileops.h"
#include "core/import/customerimport.h"
#include "core/import/oldfileread.h"
#include "core/messages/catalogue.h"
#include "core/store/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace import {
namespace {

KundenReader& installedReader()
{
    static KundenReader reader;
    return reader;
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString systemError()
{
    return fileops::reasonOf(errno);
}

// A name in the folder that neither exists nor has an SQLite journal beside it.
QString freshName(const QString& folder, const QString& stem)
{
    const QDir dir(folder);
    for (;;) {
        const QString name =
            dir.filePath(QStringLiteral("%1-%2.tmp")
                             .arg(stem)
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        if (!fileops::existsAny(name) && !fileops::existsAny(fileops::journalOf(name)))
            return name;
    }
}

// Keeps the old file under its kept name as well, by a second link to it, or
// by a copy where the file system has no links. Never overwrites.
QString keepOldFile(const QString& path, QString* error)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray source = QFile::encodeName(path);
    for (int number = 1; number < 10000; ++number) {
        const QString kept = keptName(folder, number);
        if (fileops::existsAny(kept))
            continue;
        if (::link(source.constData(), QFile::encodeName(kept).constData()) == 0)
            return kept;
        if (errno == EEXIST)
            continue;
        if (QFile::copy(path, kept) && fileops::syncFile(kept))
            return kept;
        if (fileops::existsAny(kept) && QFileInfo(kept).size() != QFileInfo(path).size())
            QFile::remove(kept); // a copy that did not finish
        *error =
            QStringLiteral("Die alte Datei kann nicht als %1 aufbewahrt werden.").arg(shown(kept));
        return QString();
    }
    *error = QStringLiteral("Es gibt keinen freien Namen für die alte Datei.");
    return QString();
}

Outcome refused(const QString& problem)
{
    Outcome o;
    o.problems << problem;
    return o;
}

} // namespace

bool readKundenTable(const QString& jetPath, jet::Table& table, QStringList* problems)
{
    if (!QFileInfo(jetPath).isFile()) {
        *problems << messages::text::fileMissing(shown(jetPath));
        return false;
    }
    if (!store::isJetFile(jetPath)) {
        *problems << QStringLiteral("Die Datei %1 ist keine Jet-Datei.").arg(shown(jetPath));
        return false;
    }
    OldFileRead read(jetPath, QStringLiteral("Kunden"));
    runRead(read);
    if (!read.ok()) {
        *problems << (read.isCancelled() ? cancelledText() : read.problem());
        return false;
    }
    table = std::move(read.table());
    return true;
}

QString cancelledText()
{
    return QStringLiteral("Das Lesen der alten Datei wurde abgebrochen.");
}

KundenReader installKundenReader(KundenReader reader)
{
    KundenReader previous = installedReader();
    installedReader() = std::move(reader);
    return previous;
}

Outcome prepare(const QString& jetPath)
{
    Outcome o;
    jet::Table table;
    const KundenReader& reader = installedReader();
    const bool read =
        reader ? reader(jetPath, table, &o.problems) : readKundenTable(jetPath, table, &o.problems);
    if (!read)
        return o;
    Mapped mapped = mapKunden(table);
    if (!mapped.problems.isEmpty()) {
        o.problems = mapped.problems;
        return o;
    }
    o.report = reportText(mapped.customers, check(mapped.customers), mapped.ignoredColumns);
    o.customers = std::move(mapped.customers);
    o.ok = true;
    return o;
}

Outcome importJetFile(const QString& jetPath, const QString& newPath, const ReportDelivery& deliver)
{
    if (const store::Result free = store::refuseExisting(newPath); !free)
        return refused(free.error.description);
    const QString folder = QFileInfo(newPath).absolutePath();
    if (!QFileInfo(folder).isDir())
        return refused(messages::text::folderMissing(shown(folder)));
    Outcome o = prepare(jetPath);
    if (!o.ok)
        return o;
    const QString temporary = freshName(folder, QFileInfo(newPath).fileName());
    if (const store::Result made = store::createStoreFile(temporary, o.customers); !made)
        return refused(made.error.description);
    QString why;
    if (deliver && !deliver(o.report, &why)) {
        fileops::removeStore(temporary);
        return refused(QStringLiteral("Der Prüfbericht kann nicht ausgegeben werden: %1").arg(why));
    }
    if (!fileops::syncFile(temporary) || !fileops::renameNoReplace(temporary, newPath)) {
        why = systemError();
        fileops::removeStore(temporary);
        return refused(messages::text::cannotCreate(shown(newPath), why));
    }
    fileops::syncFolder(folder);
    return o;
}

QString keptName(const QString& folder, int number)
{
    const QString name = number <= 1 ? QStringLiteral("Daten-alt.mdb")
                                     : QStringLiteral("Daten-alt-%1.mdb").arg(number);
    return QDir(folder).filePath(name);
}

Outcome convertInPlace(const QString& jetPath, const std::function<bool(Step)>& proceed)
{
    const auto stopped = [&](Step step) { return proceed && !proceed(step); };
    const auto interrupted = [] {
        return refused(QStringLiteral("Die Umwandlung wurde unterbrochen."));
    };

    Outcome o = prepare(jetPath);
    if (!o.ok)
        return o;
    if (stopped(Step::Checked))
        return interrupted();

    // 1. The new store, complete and durable, under a name of its own.
    const QString folder = QFileInfo(jetPath).absolutePath();
    const QString temporary = freshName(folder, QStringLiteral("Daten-neu"));
    if (const store::Result made = store::createStoreFile(temporary, o.customers); !made)
        return refused(made.error.description);
    if (!fileops::makeDurable(temporary)) {
        const QString why = systemError();
        fileops::removeStore(temporary);
        return refused(QStringLiteral("Die neue Datei %1 kann nicht gesichert werden: %2")
                           .arg(shown(temporary), why));
    }
    if (stopped(Step::NewStoreWritten))
        return interrupted();

    // 2. The old file under its kept name too; its own name still holds it.
    QString error;
    o.keptAs = keepOldFile(jetPath, &error);
    if (o.keptAs.isEmpty()) {
        fileops::removeStore(temporary);
        return refused(error);
    }
    fileops::syncFolder(folder);
    if (stopped(Step::OldFileKept))
        return interrupted();

    // 3. One atomic rename puts the new store in the old file's place.
    if (::rename(QFile::encodeName(temporary).constData(),
                 QFile::encodeName(jetPath).constData()) != 0) {
        const QString why = systemError();
        fileops::removeStore(temporary);
        QFile::remove(o.keptAs); // the old file still has its own name
        return refused(QStringLiteral("Die neue Datei kann nicht an die Stelle von %1 treten: %2")
                           .arg(shown(jetPath), why));
    }
    fileops::syncFolder(folder);
    o.report += QStringLiteral("\nDie alte Datei ist als %1 aufbewahrt.\n")
                    .arg(QFileInfo(o.keptAs).fileName());
    if (stopped(Step::Replaced))
        return interrupted();
    return o;
}

} // namespace import
