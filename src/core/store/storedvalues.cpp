#include "core/store/storedvalues.h"

#include <QDir>
#include <QStringList>

namespace store {

void Misfits::add(qint32 id, kunden::Columns columns)
{
    if (!columns)
        return;
    values += qPopulationCount(columns.toInt());
    ++rows;
    if (first.size() < Listed)
        first.append({id, columns});
}

QString misfitReport(const QString& file, const Misfits& misfits)
{
    if (misfits.isEmpty())
        return QString();
    QStringList listed;
    for (const auto& [id, columns] : misfits.first) {
        QStringList names;
        for (int column = 0; column < kunden::FieldCount; ++column) {
            if (kunden::contains(columns, column))
                names << kunden::columnName(column);
        }
        listed << QStringLiteral("ID %1 (%2)").arg(id).arg(names.join(QStringLiteral(", ")));
    }
    QString list = listed.join(QStringLiteral(", "));
    if (misfits.rows > misfits.first.size())
        list += QStringLiteral(" und weitere");
    const QString path = QDir::toNativeSeparators(file);
    if (misfits.values == 1)
        return QStringLiteral("In der Datei %1 passt 1 Wert nicht zu seiner Spalte: %2. Er bleibt "
                              "so, wie er gespeichert ist; bitte berichtigen Sie ihn.")
            .arg(path, list);
    return QStringLiteral("In der Datei %1 passen %2 Werte bei %3 Kunden nicht zu ihrer Spalte: "
                          "%4. Die Werte bleiben so, wie sie gespeichert sind; bitte berichtigen "
                          "Sie sie.")
        .arg(path, QString::number(misfits.values), QString::number(misfits.rows), list);
}

} // namespace store
