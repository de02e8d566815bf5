#include "testkit/fullpass.h"

#include "core/numbers/numbertext.h"
#include "core/store/fieldaccess.h"
#include "core/store/repository.h"

namespace testkit::fullpass {

using namespace accounting;

namespace {

QVariant field(int index, const char* name)
{
    return GetFeld(store::repository(), index, QString::fromLatin1(name), 0).value;
}

struct Walk
{
    qint32 count = 0;
    const Rates& rates;
    Structure& result;

    void scan(int lineNumber, int parent, const QString& parentId)
    {
        for (qint32 i = 0; i < count; ++i) {
            if (field(i, "Von").toString() == parentId)
                visit(i, lineNumber, parent);
        }
    }

    void visit(int index, int lineNumber, int parent)
    {
        Kundensatz k;
        k.Active = field(index, "Active").toBool();
        k.KundenNummer = field(index, "KundenNummer").toString();
        k.Vorname = field(index, "Vorname").toString();
        k.Nachname = field(index, "Nachname").toString();
        k.Preis = field(index, "Preis").toDouble();
        const double refund = refundOf(k, lineNumber, rates);
        result.total += refund;
        result.entries.append(
            StructureEntry{index, lineNumber, parent, refund, entryText(k, lineNumber, refund)});
        if (lineNumber < 4)
            scan(lineNumber + 1, int(result.entries.size()) - 1, field(index, "ID").toString());
    }
};

} // namespace

Structure structureOfRow(int selectedRow, const Rates& rates)
{
    Structure s;
    Walk walk{GetAnzahl(store::repository()), rates, s};
    if (walk.count == 0)
        return s;
    QString id;
    for (qint32 i = 0; i < walk.count; ++i) {
        if (i == selectedRow) {
            s.found = true;
            s.name =
                field(i, "Vorname").toString() + QLatin1Char(' ') + field(i, "Nachname").toString();
            id = field(i, "ID").toString();
            s.active = field(i, "Active").toBool();
        }
    }
    if (s.active)
        walk.scan(1, -1, id);
    return s;
}

Overview overview(const Rates& rates)
{
    Overview o;
    const qint32 n = GetAnzahl(store::repository());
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
