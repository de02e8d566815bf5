#include "testkit/fullpass.h"

#include "core/numbers/numbertext.h"
#include "core/store/fieldaccess.h"
#include "core/store/recordset.h"

namespace testkit::fullpass {

using namespace accounting;

namespace {

struct Walk
{
    qint32 count = 0;
    const Rates& rates;
    Structure& result;

    void scan(int lineNumber, int parent, const QString& parentId)
    {
        store::rs().MoveFirst();
        for (qint32 i = 0; i < count; ++i) {
            if (GetFeld(QStringLiteral("Von"), 0).toString() == parentId)
                visit(lineNumber, parent);
            store::rs().MoveNext();
        }
    }

    void visit(int lineNumber, int parent)
    {
        Kundensatz k;
        k.Active = GetFeld(QStringLiteral("Active"), 0).toBool();
        k.KundenNummer = GetFeld(QStringLiteral("KundenNummer"), 0).toString();
        k.Vorname = GetFeld(QStringLiteral("Vorname"), 0).toString();
        k.Nachname = GetFeld(QStringLiteral("Nachname"), 0).toString();
        k.Preis = GetFeld(QStringLiteral("Preis"), 0).toDouble();
        const double refund = refundOf(k, lineNumber, rates);
        result.total += refund;
        result.entries.append(StructureEntry{store::rs().AbsolutePosition(), lineNumber, parent,
                                             refund, entryText(k, lineNumber, refund)});
        if (lineNumber < 4) {
            const qint64 bookmark = store::rs().Bookmark();
            const QString id = GetFeld(QStringLiteral("ID"), 0).toString();
            scan(lineNumber + 1, int(result.entries.size()) - 1, id);
            store::rs().setBookmark(bookmark);
        }
    }
};

} // namespace

Structure structureOfRow(int selectedRow, const Rates& rates)
{
    Structure s;
    Walk walk{GetAnzahl(), rates, s};
    if (walk.count == 0)
        return s;
    QString id;
    for (qint32 i = 0; i < walk.count; ++i) {
        if (i == selectedRow) {
            s.found = true;
            s.name = GetFeld(QStringLiteral("Vorname"), 0).toString() + QLatin1Char(' ') +
                     GetFeld(QStringLiteral("Nachname"), 0).toString();
            id = GetFeld(QStringLiteral("ID"), 0).toString();
            s.active = GetFeld(QStringLiteral("Active"), 0).toBool();
        }
        store::rs().MoveNext();
    }
    if (s.active)
        walk.scan(1, -1, id);
    return s;
}

Overview overview(const Rates& rates)
{
    Overview o;
    const qint32 n = GetAnzahl();
    for (qint32 i = 0; i < n; ++i) {
        const QString text = structureOfRow(i, rates).totalText();
        if (text.isEmpty() || text == QLatin1String("0"))
            continue;
        o.sum += numbertext::toDouble(text).value_or(0.0);
        o.entries.append(OverviewEntry{i, text});
    }
    return o;
}

} // namespace testkit::fullpass
