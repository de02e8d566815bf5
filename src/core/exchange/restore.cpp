#include "core/exchange/restore.h"

#include "core/clock/clock.h"
#include "core/exchange/transfer.h"
#include "core/files/fileops.h"
#include "core/messages/catalogue.h"
#include "core/store/busytimeout.h"
#include "core/store/database.h"
#include "core/store/inusemark.h"
#include "core/store/sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    store::ScopedDatabase db(QStringLiteral("ravelon-restore-check"));
    const store::OpenResult r = store::openStoreFile(path, db);
    return r.status != store::OpenStatus::Ok ? r.reason : QString();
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

namespace {

// The refusals of one restore, each saying that the store was left as it was.
struct Refusals
{
    QString copyPath;
    QString storePath;
    QString* error;

    bool refuse(const QString& why) const
    {
        *error = why + QStringLiteral(" Die Datei %1 wurde nicht verändert.").arg(shown(storePath));
        return false;
    }
    bool unusable(const QString& why) const
    {
        return refuse(QStringLiteral("Die Kopie %1 ist kein brauchbarer Kundenbestand: %2")
                          .arg(shown(copyPath), why));
    }
    // A refusal that says itself what became of the store.
    bool asIs(const QString& why) const
    {
        *error = why;
        return false;
    }
};

// The checks of the copy and the store before anything is written.
bool mayRestore(const Refusals& r, bool storeExists)
{
    if (!fileops::existsAny(r.copyPath))
        return r.refuse(messages::text::fileMissing(shown(r.copyPath)));
    const QString folder = QFileInfo(r.storePath).absolutePath();
    if (!QFileInfo(folder).isDir())
        return r.refuse(messages::text::folderMissing(shown(folder)));
    if (storeExists && !QFileInfo(r.storePath).isFile())
        return r.refuse(QStringLiteral("%1 ist keine Datei.").arg(shown(r.storePath)));
    if (QString why = storeRefusal(r.storePath); !why.isEmpty())
        return r.asIs(why);
    if (QString why = headerProblem(r.copyPath); !why.isEmpty())
        return r.unusable(why);
    if (const store::Result checked = copyDamage(r.copyPath); !checked)
        return r.unusable(checked.error.description);
    return true;
}

// The copy's pages in a temporary file beside the store, checked as the
// program checks a store at start-up and on the disk; false, with nothing
// left behind, when that fails.
bool placeCopy(const Refusals& r, QString* temporary)
{
    if (const store::Result reserved = reserveTemporary(r.storePath, temporary); !reserved)
        return r.refuse(messages::text::cannotCreate(shown(r.storePath + QStringLiteral(".tmp")),
                                                     reserved.error.description));
    const auto dropTemporary = [&] {
        fileops::removeStore(*temporary);
        return false;
    };
    if (const store::Result copied = copyPages(r.copyPath, *temporary, store::busyTimeoutMs());
        !copied)
        return dropTemporary() ||
               r.refuse(messages::text::cannotRead(shown(r.copyPath), copied.error.description));
    if (QString problem = startCheckProblem(*temporary); !problem.isEmpty())
        return dropTemporary() || r.unusable(problem);
    if (!fileops::syncFile(*temporary))
        return dropTemporary() ||
               r.refuse(QStringLiteral("Die Kopie kann nicht auf den Datenträger geschrieben "
                                       "werden."));
    // A program may have opened the store while the copy was made.
    if (QString refusal = storeRefusal(r.storePath); !refusal.isEmpty())
        return dropTemporary() || r.asIs(refusal);
    return true;
}

// Puts the temporary file under the store's name, the store keeping a name
// of its own (*kept); false, with the store under its name again where that
// can be done, when that fails.
bool replaceStore(const Refusals& r, const QString& temporary, QString* kept)
{
    const QString folder = QFileInfo(r.storePath).absolutePath();
    Kept how = Kept::Linked;
    if (!keep(r.storePath, kept, &how)) {
        const int systemError = errno;
        fileops::removeStore(temporary);
        return r.refuse(
            QStringLiteral("Die bisherige Datei kann nicht als %1 aufbewahrt werden: %2")
                .arg(shown(*kept), fileops::reasonOf(systemError)));
    }
    // A link is replaced in one step; after a rename the store's name is
    // free, and nothing that took it meanwhile is replaced.
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(r.storePath);
    const bool replaced = allowed(RestoreStep::Replace) &&
                          (how == Kept::Linked ? ::rename(from.constData(), to.constData()) == 0
                                               : fileops::renameNoReplace(temporary, r.storePath));
    if (!replaced) {
        const int systemError = errno;
        fileops::removeStore(temporary);
        const QString reason = QStringLiteral("Die Datei %1 kann nicht ersetzt werden: %2")
                                   .arg(shown(r.storePath), fileops::reasonOf(systemError));
        const bool putBack =
            how == Kept::Linked
                ? ::unlink(QFile::encodeName(*kept).constData()) == 0
                : allowed(RestoreStep::PutBack) && fileops::renameNoReplace(*kept, r.storePath);
        if (!putBack)
            return r.asIs(
                reason +
                QStringLiteral(" Die bisherige Datei liegt jetzt unter %1.").arg(shown(*kept)));
        return r.refuse(reason);
    }
    fileops::syncFolder(folder);
    return true;
}

} // namespace

store::Result restoreStore(const QString& copyPath, const QString& storePath, QString* kept)
{
    if (kept)
        kept->clear();
    QString error;
    const auto refused = [&error] { return store::Result::failed(0, error); };
    const Refusals refusals{copyPath, storePath, &error};
    const bool storeExists = fileops::existsAny(storePath);
    if (!mayRestore(refusals, storeExists))
        return refused();
    QString temporary;
    if (!placeCopy(refusals, &temporary))
        return refused();

    if (!storeExists) {
        if (!allowed(RestoreStep::Replace) || !fileops::renameNoReplace(temporary, storePath)) {
            const int systemError = errno;
            fileops::removeStore(temporary);
            refusals.refuse(
                messages::text::cannotCreate(shown(storePath), fileops::reasonOf(systemError)));
            return refused();
        }
        fileops::syncFolder(QFileInfo(storePath).absolutePath());
        return store::Result::done();
    }
    QString keptPath;
    if (!replaceStore(refusals, temporary, &keptPath))
        return refused();
    if (kept)
        *kept = keptPath;
    return store::Result::done();
}

} // namespace transfer
