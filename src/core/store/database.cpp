#include "core/store/database.h"

#include "core/files/fileops.h"
#include "core/messages/catalogue.h"
#include "core/store/busytimeout.h"
#include "core/store/enginetext.h"
#include "core/store/kundensatz.h"
#include "core/store/loader.h"
#include "core/store/recordset.h"
#include "core/store/sqlrow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace store {
namespace {

const char* const SharedConnection = "ravelon-store";

// A reason for the stop message: German, one sentence ending in a full stop.
QString sentence(QString text)
{
    if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!')) &&
        !text.endsWith(QLatin1Char('?')))
        text += QLatin1Char('.');
    return text;
}

QString engineText(const QSqlError& e)
{
    return sentence(germanEngineText(e));
}

OpenResult failed(QSqlDatabase& db, const QString& connectionName, OpenStatus status,
                  const QString& path, const QString& reason)
{
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
    return {status, path, reason};
}

} // namespace

QString findDatenbank(const QString& folder)
{
    const QDir dir(folder);
    const QString exact = dir.filePath(QStringLiteral("daten.mdb"));
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (entry.compare(QLatin1String("daten.mdb"), Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return dir.filePath(QStringLiteral("Daten.mdb"));
}

bool isJetFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(19);
    if (head.size() < 19)
        return false;
    const QByteArray sig = head.mid(4, 15);
    return sig == "Standard Jet DB" || sig == "Standard ACE DB";
}

OpenResult openStoreFile(const QString& path, const QString& connectionName, QSqlDatabase& db)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {OpenStatus::Missing, path, QStringLiteral("Die Datei fehlt.")};
    if (!info.isFile())
        return {OpenStatus::NotDatabase, path, QStringLiteral("Es ist keine Datei.")};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {OpenStatus::Damaged, path,
                QStringLiteral("Die Datei kann nicht gelesen werden (%1).").arg(f.errorString())};
    const QByteArray head = f.read(100);
    f.close();
    if (isJetFile(path))
        return {OpenStatus::JetFormat, path,
                QStringLiteral("Die Datei hat das alte Format (Jet).")};
    if (head.isEmpty())
        return {OpenStatus::NotDatabase, path, QStringLiteral("Die Datei ist leer.")};
    if (!head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return {OpenStatus::NotDatabase, path,
                QStringLiteral("Die Datei ist keine SQLite-Datenbank.")};
    if (head.size() < 100)
        return {OpenStatus::Damaged, path, QStringLiteral("Der Dateikopf ist unvollständig.")};

    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs()));
    if (!db.open())
        return failed(db, connectionName, OpenStatus::Damaged, path, engineText(db.lastError()));

    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(Kunden)"))) {
        return failed(db, connectionName, OpenStatus::Damaged, path, engineText(q.lastError()));
    }
    QStringList names;
    while (q.next())
        names << q.value(1).toString();
    if (q.lastError().isValid())
        return failed(db, connectionName, OpenStatus::Damaged, path, engineText(q.lastError()));
    if (names.isEmpty())
        return failed(db, connectionName, OpenStatus::NoKundenTable, path,
                      QStringLiteral("Es gibt keine Tabelle Kunden."));
    if (names.size() != kunden::FieldCount)
        return failed(db, connectionName, OpenStatus::NoKundenTable, path,
                      QStringLiteral("Die Tabelle Kunden hat %1 statt %2 Spalten.")
                          .arg(names.size())
                          .arg(kunden::FieldCount));
    for (int i = 0; i < kunden::FieldCount; ++i) {
        if (names[i].compare(kunden::columnName(i), Qt::CaseInsensitive) != 0)
            return failed(db, connectionName, OpenStatus::NoKundenTable, path,
                          QStringLiteral("Spalte %1 der Tabelle Kunden heißt \"%2\" statt \"%3\".")
                              .arg(i)
                              .arg(names[i], kunden::columnName(i)));
    }
    q.finish();
    // A file left in WAL mode would put -wal files beside it; the rollback
    // journal is switched on only when the file is usable.
    if (q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next() &&
        q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
        q.finish();
        q.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    q.finish();
    q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    q.finish();
    return {OpenStatus::Ok, path, QString()};
}

QString schemaSql()
{
    QStringList lines;
    for (int i = 0; i < kunden::FieldCount; ++i)
        lines << QStringLiteral("  ") + kunden::columnName(i).leftJustified(12) + QLatin1Char(' ') +
                     kunden::columnDefinition(i);
    return QStringLiteral("CREATE TABLE Kunden (\n") + lines.join(QStringLiteral(",\n")) +
           QStringLiteral("\n)");
}

bool createStoreFile(const QString& path, QString* error)
{
    if (fileops::refuseExisting(path, error))
        return false;
    const QDir folder = QFileInfo(path).absoluteDir();
    if (!folder.exists()) {
        if (error)
            *error = messages::text::folderMissing(QDir::toNativeSeparators(folder.path()));
        return false;
    }
    const QString name = QStringLiteral("ravelon-create-%1").arg(quintptr(&path));
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(schemaSql());
            if (!ok && error)
                *error = messages::text::cannotCreate(QDir::toNativeSeparators(path),
                                                      germanEngineText(q.lastError()));
            db.close();
        } else if (error) {
            *error = messages::text::cannotCreate(QDir::toNativeSeparators(path),
                                                  germanEngineText(db.lastError()));
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok)
        QFile::remove(path);
    return ok;
}

bool createStoreFile(const QString& path, const QVector<Kundensatz>& customers, QString* error)
{
    if (!createStoreFile(path, error))
        return false;
    const QString name = QStringLiteral("ravelon-fill-%1").arg(quintptr(&customers));
    bool ok = false;
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            failure = germanEngineText(db.lastError());
        } else {
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
            if (!db.transaction()) {
                failure = germanEngineText(db.lastError());
            } else {
                ok = q.prepare(sqlrow::insertSql());
                for (qsizetype i = 0; ok && i < customers.size(); ++i) {
                    const QVariantList values = sqlrow::values(customers[i]);
                    for (int column = 0; column < values.size(); ++column)
                        q.bindValue(column, values[column]);
                    if (!q.exec()) {
                        failure = QStringLiteral("ID %1: %2")
                                      .arg(customers[i].ID)
                                      .arg(germanEngineText(q.lastError()));
                        ok = false;
                    }
                }
                q.finish();
                if (ok && !db.commit()) {
                    failure = germanEngineText(db.lastError());
                    ok = false;
                }
                if (!ok)
                    db.rollback();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok) {
        fileops::removeStore(path);
        if (error)
            *error = QStringLiteral("Die Datei %1 konnte nicht geschrieben werden: %2")
                         .arg(QDir::toNativeSeparators(path), failure);
    }
    return ok;
}

} // namespace store

store::OpenResult OpenDatenbank(const QString& folder)
{
    using namespace store;
    rs().close();
    const QString path = findDatenbank(folder);
    QSqlDatabase db;
    OpenResult result = openStoreFile(path, QString::fromLatin1(SharedConnection), db);
    if (result.status != OpenStatus::Ok)
        return result;
    if (!rs().attach(db)) {
        const EngineError e = rs().error();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QString::fromLatin1(SharedConnection));
        // Values the table cannot stand for make the table unusable; anything
        // else the engine reports while reading means a damaged file.
        const OpenStatus status =
            e.number == ConversionError ? OpenStatus::NoKundenTable : OpenStatus::Damaged;
        return {status, path, sentence(e.description)};
    }
    return result;
}

QString openFailureText(const store::OpenResult& result)
{
    using store::OpenStatus;
    const QString file = QDir::toNativeSeparators(result.path);
    switch (result.status) {
    case OpenStatus::Ok:
        return QString();
    case OpenStatus::Missing:
        return QStringLiteral("Konnte Datei Daten.mdb nicht finden ! Programm wird beendet !");
    case OpenStatus::JetFormat:
        return QStringLiteral("Die Datei %1 hat das alte Format und muss erst umgewandelt "
                              "werden ! Programm wird beendet !")
            .arg(file);
    case OpenStatus::NotDatabase:
        return QStringLiteral("Die Datei %1 ist keine Datenbank: %2 Programm wird beendet !")
            .arg(file, result.reason);
    case OpenStatus::Damaged:
        return QStringLiteral("Die Datei %1 ist beschädigt oder kann nicht gelesen werden: %2 "
                              "Programm wird beendet !")
            .arg(file, result.reason);
    case OpenStatus::NoKundenTable:
        return QStringLiteral("Die Datei %1 enthält keine brauchbare Tabelle Kunden: %2 "
                              "Programm wird beendet !")
            .arg(file, result.reason);
    }
    return QString();
}
