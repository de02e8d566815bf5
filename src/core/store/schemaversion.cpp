#include "core/store/schemaversion.h"

#include <limits>

namespace store::schema {

QStringList setCurrentStatements()
{
    const QLatin1String table(TableName);
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Version integer NOT NULL)").arg(table),
            QStringLiteral("DELETE FROM %1").arg(table),
            QStringLiteral("INSERT INTO %1 (Version) VALUES (%2)").arg(table).arg(Current)};
}

QString readSql()
{
    return QStringLiteral("SELECT max(Version), count(*) FROM %1").arg(QLatin1String(TableName));
}

Result versionOf(bool isNull, qint64 maxVersion, qint64 rows, int* version)
{
    if (isNull || rows != 1) {
        return Result::failed(
            0, rows == 0 ? QStringLiteral("Die Tabelle %1 ist leer.").arg(QLatin1String(TableName))
                         : QStringLiteral("Die Tabelle %1 hat %2 statt einer Zeile.")
                               .arg(QLatin1String(TableName))
                               .arg(rows));
    }
    if (maxVersion < Unversioned || maxVersion > std::numeric_limits<int>::max()) {
        return Result::failed(0,
                              QStringLiteral("Die Tabelle %1 nennt die ungültige Schemaversion %2.")
                                  .arg(QLatin1String(TableName))
                                  .arg(maxVersion));
    }
    *version = int(maxVersion);
    return Result::done();
}

QString newerText(const QString& store, int version)
{
    return QStringLiteral("%1 hat die Schemaversion %2; dieses Programm kennt nur die "
                          "Schemaversionen bis %3. Bitte verwenden Sie eine neuere Version von "
                          "Ravelon.")
        .arg(store)
        .arg(version)
        .arg(Current);
}

QString upgradeHint()
{
    return QStringLiteral("Mit \"ravelon-db upgrade\" wird die Tabelle auf den aktuellen Stand "
                          "gebracht.");
}

bool versionPasses(int version, const QString& store, QString* detail)
{
    if (version > Current)
        *detail = newerText(store, version);
    else if (version < Current)
        *detail = QStringLiteral("%1, die aktuelle ist %2. %3")
                      .arg(version)
                      .arg(Current)
                      .arg(upgradeHint());
    else
        *detail = QString::number(version);
    return version == Current;
}

QString currentText(const QString& store)
{
    return QStringLiteral("%1 hat schon die aktuelle Schemaversion %2; es ist nichts zu tun.")
        .arg(store)
        .arg(Current);
}

QString upgradedText(const QString& store, int from)
{
    if (from == Current)
        return QStringLiteral("%1 hat die Schemaversion %2 und ist jetzt vollständig.")
            .arg(store)
            .arg(Current);
    return QStringLiteral("%1 hat jetzt die Schemaversion %2 (vorher %3).")
        .arg(store)
        .arg(Current)
        .arg(from);
}

} // namespace store::schema
