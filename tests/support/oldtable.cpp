#include "support/oldtable.h"

#include "core/store/kundensatz.h"

#include <QDateTime>

using jet::Value;

QStringList kundenColumns()
{
    QStringList names;
    for (int c = 0; c < kunden::FieldCount; ++c)
        names << kunden::columnName(c);
    return names;
}

QVector<Value> oldRow(qint64 id, const char* vorname, const char* nachname, qint64 von)
{
    return {Value(id),
            Value(true),
            Value(QStringLiteral("Herr")),
            Value(QString::fromUtf8(vorname)),
            Value(QString::fromUtf8(nachname)),
            Value(QStringLiteral("K%1").arg(id)),
            Value(jet::Currency{100000}),
            Value(std::monostate()),
            Value(QDateTime(QDate(2003, 5, 1), QTime(), Qt::UTC)),
            Value(von)};
}

jet::Table oldTable(const QVector<QVector<Value>>& rows, const QStringList& order)
{
    jet::Table t;
    t.name = QStringLiteral("Kunden");
    for (const QString& name : order)
        t.columns.append(jet::Column{name, jet::ColumnType::Text, 50});
    for (const QVector<Value>& row : rows) {
        QVector<Value> values;
        for (const QString& name : order) {
            const int c = kunden::columnOf(name);
            values.append(c < 0 ? Value(std::monostate()) : row[c]);
        }
        t.rows.append(values);
    }
    return t;
}
