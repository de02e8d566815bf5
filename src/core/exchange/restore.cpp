#include "core/exchange/restore.h"

#include "core/clock/clock.h"
#include "core/exchange/transfer.h"
#include "core/files/fileops.h"
#include "core/messages/catalogue.h"
#include "core/store/busytimeout.h"
#include "core/store/database.h"
#include "core/store/inusemark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace transfer {
namespace {

std::function<int(RestoreStep)>& fault()
{
    static std::function<int(RestoreStep)> f;
    return f;
}

// False, with errno set, when a test makes the step fail.
bool allowed(RestoreStep step)
{
    const int systemError = fault() ? fault()(step) : 0;
    errno = systemError;
    return systemError == 0;
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Why the copy cannot be used, judged from its first bytes as the program
// judges a store at start-up, before SQLite reads it; empty when it may be
// one.
QString headerProblem(const QString& copyPath)
{
    if (!QFileInfo(copyPath).isFile())
        return QStringLiteral("Es ist keine Datei.");
    if (store::isJetFile(copyPath))
        return QStringLiteral("Die Datei hat das alte Format (Jet); \"ravelon-db import\" wandelt "
                              "sie um.");
    QByteArray head;
    if (const int systemError = fileops::readStart(copyPath, 16, &head))
        return fileops::reasonOf(systemError);
    if (head.isEmpty())
        return QStringLiteral("Die Datei ist leer.");
    if (!head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return QStringLiteral("Die Datei ist keine SQLite-Datenbank.");
    return QString();
}

// The program's own check at start-up, on the copy placed beside the store.
QString startCheckProblem(const QString& path)
{
    const QString name = QStringLiteral("ravelon-restore-check");
    {
        QSqlDatabase db;
        const store::OpenResult r = store::openStoreFile(path, name, db);
        if (r.status != store::OpenStatus::Ok)
            return r.reason; // the connection is removed already
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return QString();
}

// A journal beside the store, which SQLite would take as the store's and
// apply to the restored file; empty when there is none.
QString journalBeside(const QString& storePath)
{
    for (const QString& journal :
         {fileops::journalOf(storePath), storePath + QStringLiteral("-wal")}) {
        if (fileops::existsAny(journal))
            return journal;
    }
    return QString();
}

// Refusals that the store file itself causes; empty when it may be replaced.
QString storeRefusal(const QString& storePath)
{
    if (const std::optional<QString> holders = store::inUseBy(storePath))
        return store::inUseRefusal(storePath, *holders);
    if (const QString journal = journalBeside(storePath); !journal.isEmpty())
        return QStringLiteral("Neben der Datei %1 liegt das Journal %2 eines unterbrochenen "
                              "Schreibvorgangs, das SQLite auf die wiederhergestellte Datei "
                              "anwenden würde. Starten Sie Ravelon einmal mit der Datei, damit "
                              "es abgeschlossen wird. Die Datei wurde nicht verändert.")
            .arg(shown(storePath), shown(journal));
    return QString();
}

bool linkUnsupported(int systemError)
{
    return systemError == EPERM || systemError == ENOTSUP || systemError == EOPNOTSUPP ||
           systemError == ENOSYS || systemError == EMLINK || systemError == EXDEV;
}

// How the store got its second name.
enum class Kept
{
    Linked, // a hard link: the store's name still names it
    Renamed // the store's name is free
};

// Gives the store its second name, the first free one of this moment. False,
// with errno set, when that fails.
bool keep(const QString& storePath, QString* kept, Kept* how)
{
    const QDateTime now = calendar::now();
    const QByteArray from = QFile::encodeName(storePath);
    bool linking = true;
    for (int sequence = 1; sequence < 1000; ++sequence) {
        *kept = QFileInfo(storePath).absoluteDir().filePath(keptName(storePath, now, sequence));
        if (fileops::existsAny(*kept))
            continue;
        if (linking) {
            const QByteArray to = QFile::encodeName(*kept);
            if (allowed(RestoreStep::Link) && ::link(from.constData(), to.constData()) == 0) {
                *how = Kept::Linked;
                return true;
            }
            if (errno == EEXIST)
                continue;
            if (!linkUnsupported(errno))
                return false;
            linking = false; // a file system without hard links: renamed, never replaced
        }
        if (allowed(RestoreStep::Rename) && fileops::renameNoReplace(storePath, *kept)) {
            *how = Kept::Renamed;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

} // namespace

QString keptName(const QString& storePath, const QDateTime& when, int sequence)
{
    const QFileInfo info(storePath);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString sequenceText = sequence > 1 ? QStringLiteral("-%1").arg(sequence) : QString();
    return QStringLiteral("%1-vor-Wiederherstellung-%2%3%4")
        .arg(info.completeBaseName(), when.toString(QStringLiteral("yyyy-MM-dd-HHmmss")),
             sequenceText, suffix);
}

void setRestoreFault(std::function<int(RestoreStep)> f)
{
    fault() = std::move(f);
}

bool restoreStore(const QString& copyPath, const QString& storePath, QString* error, QString* kept)
{
    if (kept)
        kept->clear();
    const QString unchanged =
        QStringLiteral(" Die Datei %1 wurde nicht verändert.").arg(shown(storePath));
    const auto refuse = [&](const QString& why) {
        *error = why + unchanged;
        return false;
    };
    const auto unusable = [&](const QString& why) {
        return refuse(QStringLiteral("Die Kopie %1 ist kein brauchbarer Kundenbestand: %2")
                          .arg(shown(copyPath), why));
    };
    if (!fileops::existsAny(copyPath))
        return refuse(messages::text::fileMissing(shown(copyPath)));
    const QString folder = QFileInfo(storePath).absolutePath();
    if (!QFileInfo(folder).isDir())
        return refuse(messages::text::folderMissing(shown(folder)));
    const bool storeExists = fileops::existsAny(storePath);
    if (storeExists && !QFileInfo(storePath).isFile())
        return refuse(QStringLiteral("%1 ist keine Datei.").arg(shown(storePath)));
    if (QString why = storeRefusal(storePath); !why.isEmpty()) {
        *error = why;
        return false;
    }
    if (QString why = headerProblem(copyPath); !why.isEmpty())
        return unusable(why);
    if (QString damage = copyDamage(copyPath); !damage.isEmpty())
        return unusable(damage);

    QString why;
    const QString temporary = reserveTemporary(storePath, &why);
    if (temporary.isEmpty())
        return refuse(messages::text::cannotCreate(shown(storePath + QStringLiteral(".tmp")), why));
    const auto dropTemporary = [&] { fileops::removeStore(temporary); };
    if (!copyPages(copyPath, temporary, store::busyTimeoutMs(), &why)) {
        dropTemporary();
        return refuse(messages::text::cannotRead(shown(copyPath), why));
    }
    if (QString problem = startCheckProblem(temporary); !problem.isEmpty()) {
        dropTemporary();
        return unusable(problem);
    }
    if (!fileops::syncFile(temporary)) {
        dropTemporary();
        return refuse(QStringLiteral("Die Kopie kann nicht auf den Datenträger geschrieben "
                                     "werden."));
    }
    // A program may have opened the store while the copy was made.
    if (QString refusal = storeRefusal(storePath); !refusal.isEmpty()) {
        dropTemporary();
        *error = refusal;
        return false;
    }

    if (!storeExists) {
        if (!allowed(RestoreStep::Replace) || !fileops::renameNoReplace(temporary, storePath)) {
            const int systemError = errno;
            dropTemporary();
            return refuse(
                messages::text::cannotCreate(shown(storePath), fileops::reasonOf(systemError)));
        }
        fileops::syncFolder(folder);
        return true;
    }

    QString keptPath;
    Kept how = Kept::Linked;
    if (!keep(storePath, &keptPath, &how)) {
        const int systemError = errno;
        dropTemporary();
        return refuse(QStringLiteral("Die bisherige Datei kann nicht als %1 aufbewahrt werden: %2")
                          .arg(shown(keptPath), fileops::reasonOf(systemError)));
    }
    // A link is replaced in one step; after a rename the store's name is
    // free, and nothing that took it meanwhile is replaced.
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(storePath);
    const bool replaced = allowed(RestoreStep::Replace) &&
                          (how == Kept::Linked ? ::rename(from.constData(), to.constData()) == 0
                                               : fileops::renameNoReplace(temporary, storePath));
    if (!replaced) {
        const int systemError = errno;
        dropTemporary();
        const QString reason = QStringLiteral("Die Datei %1 kann nicht ersetzt werden: %2")
                                   .arg(shown(storePath), fileops::reasonOf(systemError));
        const bool putBack =
            how == Kept::Linked
                ? ::unlink(QFile::encodeName(keptPath).constData()) == 0
                : allowed(RestoreStep::PutBack) && fileops::renameNoReplace(keptPath, storePath);
        if (!putBack) {
            *error =
                reason +
                QStringLiteral(" Die bisherige Datei liegt jetzt unter %1.").arg(shown(keptPath));
            return false;
        }
        return refuse(reason);
    }
    fileops::syncFolder(folder);
    if (kept)
        *kept = keptPath;
    return true;
}

} // namespace transfer
