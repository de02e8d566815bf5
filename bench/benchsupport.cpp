#include "benchsupport.h"

#include "core/settings/appsettings.h"
#include "core/settings/statefolder.h"
#include "testkit/generatedstore.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>

#include <sqlite3.h>

namespace benchsupport {

namespace {

// A "Vm...:" figure of /proc/self/status in KiB; -1 when unknown.
long statusKiB(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace

long peakKiB()
{
    return statusKiB("VmHWM:");
}

long residentKiB()
{
    return statusKiB("VmRSS:");
}

double millis(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

bool writeGeneratedStore(const QString& path, int count,
                         const std::function<qint32(qint32)>& recruiterOf)
{
    const store::Result made = testkit::createGeneratedStore(path, count, recruiterOf);
    if (made)
        return true;
    std::fprintf(stderr, "store of %d customers not written: %s\n", count,
                 qPrintable(made.error.description));
    return false;
}

RunFolder::RunFolder()
{
    if (!m_dir.isValid())
        qFatal("no temporary folder for the benchmark: %s", qPrintable(m_dir.errorString()));
    appsettings::setLocation(m_dir.filePath(QStringLiteral("settings")));
    statefolder::setLocation(m_dir.filePath(QStringLiteral("state")));
}

RunFolder::~RunFolder()
{
    appsettings::setLocation(QString());
    statefolder::setLocation(QString());
}

int measureEachSize(const QStringList& args, const QList<int>& sizes,
                    const std::function<int(const QString& folder)>& measure)
{
    static const QString Child = QStringLiteral("--measure");
    if (args.size() == 3 && args[1] == Child) {
        const RunFolder settings; // the child's settings are its own too
        return measure(args[2]);
    }
    const RunFolder dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    for (int count : sizes) {
        const QString folder = dir.filePath(QStringLiteral("store-%1").arg(count));
        QDir().mkpath(folder);
        if (!writeGeneratedStore(folder + QStringLiteral("/Daten.mdb"), count))
            return 1;
        std::fflush(stdout);
        const int code =
            QProcess::execute(QCoreApplication::applicationFilePath(), {Child, folder});
        if (code != 0)
            return code;
        QDir(folder).removeRecursively(); // room for the next store
    }
    return 0;
}

bool leanLoad(const QString& path, QVector<Kundensatz>& rows, bool check)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    if (check) {
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return false;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
        }
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    if (sqlite3_prepare_v2(db,
                           "SELECT ID, Active, Anrede, Vorname, Nachname, KundenNummer, Preis, "
                           "Bemerkung, Am, Von FROM Kunden ORDER BY ID",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    auto text = [&stmt](int column) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    };
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Kundensatz k;
        k.ID = sqlite3_column_int(stmt, 0);
        k.Active = sqlite3_column_int(stmt, 1) != 0;
        k.Anrede = text(2);
        k.Vorname = text(3);
        k.Nachname = text(4);
        k.KundenNummer = text(5);
        k.Preis = sqlite3_column_double(stmt, 6);
        k.Bemerkung = text(7);
        if (sqlite3_column_type(stmt, 8) != SQLITE_NULL)
            k.Am = QDate::fromString(text(8), Qt::ISODate);
        k.Von = sqlite3_column_int(stmt, 9);
        rows.append(std::move(k));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rc == SQLITE_DONE;
}

} // namespace benchsupport
