#include "support/payoutdata.h"

#include "support/testenv.h"

#include "core/payout/ledgerstore.h"

#include <QDebug>

namespace payoutdata {

QList<Kundensatz> family()
{
    return {customer(1, "Otto", "Oben", 0, 100.0), customer(2, "Anna", "Berg", 1, 50.0),
            customer(3, "Bernd", "Cramer", 2, 30.0), customer(4, "Clara", "Dorn", 1, 20.0)};
}

payout::LedgerRead readOf(payout::LedgerStore& store)
{
    payout::LedgerRead read;
    const store::Result r = store.read(read);
    if (!r)
        qWarning("%s", qPrintable(r.error.description));
    return read;
}

payout::LedgerRead ledgerOf(const QString& path)
{
    return readOf(*payout::fileLedger(path));
}

} // namespace payoutdata
