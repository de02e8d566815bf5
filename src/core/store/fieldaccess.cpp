#include "core/store/fieldaccess.h"

#include "core/messages/messages.h"
#include "core/store/recordset.h"

QVariant GetFeld(const QString& name, qint32 ordinal)
{
    store::Recordset& r = store::rs();
    QVariant value;
    const bool ok = ordinal != 0 ? r.field(int(ordinal), value) : r.field(name, value);
    if (!ok) {
        const store::EngineError e = r.error();
        messages::show(QStringLiteral("Fehler beim Datenbank lesen ! Fehlernummer: ") +
                           QString::number(e.number),
                       messages::Icon::Warning, messages::Buttons::Ok, e.description);
        return QVariant(QString());
    }
    if (value.isNull())
        return QVariant(QString(""));
    return value;
}

qint32 GetAnzahl()
{
    store::Recordset& r = store::rs();
    if (!r.MoveLast() || !r.MoveFirst())
        return 0;
    return r.RecordCount();
}

QString GetSpaces(const QString& text, qint16 width)
{
    const qsizetype length = text.size();
    if (length < width)
        return QString(width - length, QLatin1Char(' '));
    return QStringLiteral(" ");
}
