#include "commands.h"
#include "stores.h"

#include "core/backup/autobackup.h"
#include "core/server/server.h"
#include "core/store/database.h"
#include "core/store/fileupgrade.h"
#include "core/store/inusemark.h"
#include "core/store/schemaversion.h"
#include "core/store/sqlite.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString UpgradeConnection = QStringLiteral("ravelon-db-upgrade");

int report(const store::UpgradeResult& result, const QString& subject, CommandIo& io)
{
    switch (result.status) {
    case store::UpgradeResult::Status::Current:
        io.out << store::schema::currentText(subject) << '\n';
        return 0;
    case store::UpgradeResult::Status::Done:
        for (const QString& line : result.done)
            io.out << line << '\n';
        io.out << store::schema::upgradedText(subject, result.from) << '\n';
        return 0;
    case store::UpgradeResult::Status::Refused:
        break;
    }
    io.err << result.reason << '\n';
    return 1;
}

int upgradeFile(const QString& path, CommandIo& io)
{
    const QString subject = QStringLiteral("Die Datei %1").arg(stores::shown(path));
    if (refuseInUse(path, io))
        return 1;
    store::ScopedDatabase file(UpgradeConnection);
    if (!stores::openFile(path, file, io))
        return 1;
    int version = 0;
    if (const store::Result read = store::readSchemaVersion(file.db(), &version); !read) {
        io.err << read.error.description << '\n';
        return 1;
    }
    if (version == store::schema::Current) {
        io.out << store::schema::currentText(subject) << '\n';
        return 0;
    }
    // From here on the file changes: the program's mark keeps other programs
    // informed, and a copy of what was there comes first, as before the
    // maintenance window's bulk operations.
    store::UseMark mark;
    mark.take(path);
    if (const std::optional<QString> holders = store::inUseBy(path, &mark)) {
        io.err << store::inUseRefusal(path, *holders) << '\n';
        return 1;
    }
    QString backup;
    if (const store::Result r = autobackup::make(path, autobackup::Occasion::Upgrade, &backup);
        !r) {
        io.err << QStringLiteral("Vor dem Upgrade konnte keine Sicherungskopie angelegt werden. "
                                 "Es wurde nichts geändert. %1")
                      .arg(r.error.description)
               << '\n';
        return 1;
    }
    const int code = report(store::upgradeStoreFile(file.db(), path), subject, io);
    if (code == 0)
        io.out << QStringLiteral("Die Sicherungskopie von vorher liegt unter %1.")
                      .arg(QDir::toNativeSeparators(backup))
               << '\n';
    return code;
}

// The checks of a store file: what the program checks when it opens it, and
// whether it may write it.
QVector<server::CheckLine> checkFile(const QString& path)
{
    QVector<server::CheckLine> lines;
    store::ScopedDatabase file(UpgradeConnection);
    const store::OpenResult opened = store::openStoreFile(path, file);
    if (opened.status != store::OpenStatus::Ok) {
        lines.append({QStringLiteral("Datei"), false,
                      QStringLiteral("%1: %2").arg(stores::shown(path), opened.reason)});
        return lines;
    }
    lines.append({QStringLiteral("Datei"), true, stores::shown(path)});
    lines.append({QStringLiteral("Tabelle Kunden"), true, QStringLiteral("vollständig")});
    // A write needs the file and, for its journal, the folder.
    const QFileInfo info(path);
    const bool writable = info.isWritable() && QFileInfo(info.absolutePath()).isWritable();
    lines.append({QStringLiteral("Rechte"), writable,
                  writable ? QStringLiteral("Datei und Ordner sind beschreibbar.")
                           : QStringLiteral("Die Datei oder ihr Ordner ist nicht beschreibbar.")});
    int version = 0;
    QString reason;
    bool passed = false;
    if (const store::Result read = store::readSchemaVersion(file.db(), &version); !read)
        reason = read.error.description;
    else
        passed = store::schema::versionPasses(
            version, QStringLiteral("Die Datei %1").arg(stores::shown(path)), &reason);
    lines.append({QStringLiteral("Schemaversion"), passed, reason});
    return lines;
}

} // namespace

int cmdUpgrade(const QStringList& args, CommandIo& io)
{
    if (stores::isServer(args[0]))
        return report(server::upgradeServer(args[0]),
                      QStringLiteral("Die Datenbank %1").arg(stores::shown(args[0])), io);
    return upgradeFile(args[0], io);
}

int cmdCheck(const QStringList& args, CommandIo& io)
{
    const QVector<server::CheckLine> lines =
        stores::isServer(args[0]) ? server::checkServer(args[0]) : checkFile(args[0]);
    bool passed = true;
    for (const server::CheckLine& line : lines) {
        passed = passed && line.passed;
        io.out << line.name
               << (line.passed ? QStringLiteral(": in Ordnung – ") : QStringLiteral(": FEHLER – "))
               << line.detail << '\n';
    }
    return passed ? 0 : 1;
}
