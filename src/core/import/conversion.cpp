#include "core/import/conversion.h"

#include "core/import/customerimport.h"
#include "core/store/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes what was written to the file durable before any name points at it.
bool syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Makes the names in the folder durable (a rename or link is an entry of the folder).
void syncFolder(const QString& folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd); // some file systems refuse this for folders; the files are synced already
    ::close(fd);
}

bool existsAny(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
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
        if (!existsAny(name) && !existsAny(name + QStringLiteral("-journal")))
            return name;
    }
}

void removeStore(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

// Renames without ever replacing an existing file.
bool renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // The file system cannot rename without replacing: a link cannot replace either.
    if (::link(f.constData(), t.constData()) == 0) {
        ::unlink(f.constData());
        return true;
    }
    if (errno == EEXIST)
        return false;
    if (existsAny(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(f.constData(), t.constData()) == 0;
}

// Keeps the old file under its kept name as well, by a second link to it, or
// by a copy where the file system has no links. Never overwrites.
QString keepOldFile(const QString& path, QString* error)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray source = QFile::encodeName(path);
    for (int number = 1; number < 10000; ++number) {
        const QString kept = keptName(folder, number);
        if (existsAny(kept))
            continue;
        if (::link(source.constData(), QFile::encodeName(kept).constData()) == 0)
            return kept;
        if (errno == EEXIST)
            continue;
        if (QFile::copy(path, kept) && syncFile(kept))
            return kept;
        if (existsAny(kept) && QFileInfo(kept).size() != QFileInfo(path).size())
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
        *problems << QStringLiteral("Die Datei %1 gibt es nicht.").arg(shown(jetPath));
        return false;
    }
    if (!store::isJetFile(jetPath)) {
        *problems << QStringLiteral("Die Datei %1 ist keine Jet-Datei.").arg(shown(jetPath));
        return false;
    }
    jet::Reader reader;
    if (!reader.open(jetPath)) {
        *problems << reader.error();
        return false;
    }
    const QStringList tables = reader.tables();
    const bool hasKunden = std::any_of(tables.begin(), tables.end(), [](const QString& t) {
        return t.compare(QLatin1String("Kunden"), Qt::CaseInsensitive) == 0;
    });
    if (!hasKunden) {
        *problems
            << QStringLiteral("Die Datei %1 enthält keine Tabelle Kunden.").arg(shown(jetPath));
        return false;
    }
    if (!reader.readTable(QStringLiteral("Kunden"), table)) {
        *problems << reader.error();
        return false;
    }
    return true;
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

Outcome importJetFile(const QString& jetPath, const QString& newPath)
{
    if (existsAny(newPath))
        return refused(QStringLiteral("Die Datei %1 gibt es schon; sie wird nicht überschrieben.")
                           .arg(shown(newPath)));
    const QString folder = QFileInfo(newPath).absolutePath();
    if (!QFileInfo(folder).isDir())
        return refused(QStringLiteral("Den Ordner %1 gibt es nicht.").arg(shown(folder)));
    Outcome o = prepare(jetPath);
    if (!o.ok)
        return o;
    const QString temporary = freshName(folder, QFileInfo(newPath).fileName());
    QString error;
    if (!store::createStoreFile(temporary, o.customers, &error))
        return refused(error);
    if (!syncFile(temporary) || !renameNoReplace(temporary, newPath)) {
        const QString why = systemError();
        removeStore(temporary);
        return refused(
            QStringLiteral("Die Datei %1 kann nicht angelegt werden: %2").arg(shown(newPath), why));
    }
    syncFolder(folder);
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
    QString error;
    if (!store::createStoreFile(temporary, o.customers, &error))
        return refused(error);
    if (!syncFile(temporary)) {
        const QString why = systemError();
        removeStore(temporary);
        return refused(QStringLiteral("Die neue Datei %1 kann nicht gesichert werden: %2")
                           .arg(shown(temporary), why));
    }
    syncFolder(folder);
    if (stopped(Step::NewStoreWritten))
        return interrupted();

    // 2. The old file under its kept name too; its own name still holds it.
    o.keptAs = keepOldFile(jetPath, &error);
    if (o.keptAs.isEmpty()) {
        removeStore(temporary);
        return refused(error);
    }
    syncFolder(folder);
    if (stopped(Step::OldFileKept))
        return interrupted();

    // 3. One atomic rename puts the new store in the old file's place.
    if (::rename(QFile::encodeName(temporary).constData(),
                 QFile::encodeName(jetPath).constData()) != 0) {
        const QString why = systemError();
        removeStore(temporary);
        QFile::remove(o.keptAs); // the old file still has its own name
        return refused(QStringLiteral("Die neue Datei kann nicht an die Stelle von %1 treten: %2")
                           .arg(shown(jetPath), why));
    }
    syncFolder(folder);
    o.report += QStringLiteral("\nDie alte Datei ist als %1 aufbewahrt.\n")
                    .arg(QFileInfo(o.keptAs).fileName());
    if (stopped(Step::Replaced))
        return interrupted();
    return o;
}

} // namespace import
