#include "commands.h"
#include "stores.h"

#include "core/backup/autobackup.h"
#include "core/exchange/restore.h"

#include <QDir>
#include <QLocale>

namespace {

QString sizeText(qint64 bytes)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    constexpr qint64 KiB = 1024;
    if (bytes < 1024 * KiB)
        return QStringLiteral("%1 KB").arg(german.toString((bytes + KiB - 1) / KiB));
    return QStringLiteral("%1 MB").arg(german.toString(double(bytes) / double(KiB * KiB), 'f', 1));
}

} // namespace

int cmdRestore(const QStringList& args, CommandIo& io)
{
    if (stores::isServer(args[1]))
        return stores::refuseServer(
            QStringLiteral("restore ersetzt eine Datei, nicht die Kunden auf dem Server %1. In "
                           "eine leere Tabelle dort bringt \"ravelon-db copy KOPIE URI\" die "
                           "Kunden einer Sicherungskopie.")
                .arg(stores::shown(args[1])),
            io);
    if (stores::isServer(args[0]))
        return stores::refuseServer(
            QStringLiteral("restore nimmt eine Sicherungskopie, die eine Datei ist, keinen Server. "
                           "Die Kunden des Servers %1 legt \"ravelon-db copy URI NEU\" in einer "
                           "neuen Datei ab.")
                .arg(stores::shown(args[0])),
            io);
    if (stores::refuseFolder(args[0], io) || stores::refuseFolder(args[1], io))
        return 1;
    QString kept;
    if (const store::Result r = transfer::restoreStore(args[0], args[1], &kept); !r) {
        io.err << r.error.description << '\n';
        return 1;
    }
    const QString restored =
        QStringLiteral("Die Datei %1 wurde aus %2 wiederhergestellt.")
            .arg(QDir::toNativeSeparators(args[1]), QDir::toNativeSeparators(args[0]));
    io.out << restored;
    if (!kept.isEmpty())
        io.out << QStringLiteral(" Die bisherige Datei liegt unter %1.")
                      .arg(QDir::toNativeSeparators(kept));
    io.out << '\n';
    return 0;
}

int cmdBackups(const QStringList& args, CommandIo& io)
{
    if (stores::isServer(args[0]))
        return stores::refuseServer(
            QStringLiteral("Für den Server %1 gibt es keine automatischen Sicherungskopien. Eine "
                           "Sicherung als Datei legt \"ravelon-db copy URI NEU\" an, eine der "
                           "ganzen Datenbank pg_dump.")
                .arg(stores::shown(args[0])),
            io);
    // The file is looked at first: without a store there are no backups of
    // it to list. A damaged store's backups are listed, for its restore.
    if (stores::refuseNoStore(args[0], io))
        return 1;
    const QString folder = autobackup::folderOf(args[0]);
    const QList<autobackup::Described> backups = autobackup::describe(folder);
    if (backups.isEmpty()) {
        io.out << QStringLiteral("Im Ordner %1 liegen keine Sicherungskopien.")
                      .arg(QDir::toNativeSeparators(folder))
               << '\n';
        return 0;
    }
    QList<QStringList> rows{{QStringLiteral("Datum/Zeit"), QStringLiteral("Art"),
                             QStringLiteral("Größe"), QStringLiteral("Kunden"),
                             QStringLiteral("Datei")}};
    for (const autobackup::Described& b : backups)
        rows.append({b.entry.made.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                     autobackup::occasionLabel(b.entry.occasion), sizeText(b.size),
                     b.customers < 0 ? QStringLiteral("unlesbar") : QString::number(b.customers),
                     b.entry.fileName});
    // Aligned columns; the size and the number of customers to the right.
    QList<qsizetype> widths(rows.first().size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    for (const QStringList& row : rows) {
        QStringList cells;
        for (qsizetype i = 0; i + 1 < row.size(); ++i)
            cells << (i == 2 || i == 3 ? row[i].rightJustified(widths[i])
                                       : row[i].leftJustified(widths[i]));
        cells << row.last();
        io.out << cells.join(QStringLiteral("  ")) << '\n';
    }
    return 0;
}
