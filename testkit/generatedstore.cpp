#include "testkit/generatedstore.h"

#include "core/store/database.h"
#include "core/store/kundensatz.h"

#include <QDate>
#include <QVector>

#include <random>

namespace testkit {

store::Result createGeneratedStore(const QString& path, int count,
                                   const std::function<qint32(qint32)>& recruiterOf)
{
    static const char* const firstNames[] = {"Anna",  "Jürgen", "Sabine", "Maximilian", "Özlem",
                                             "Björn", "Käthe",  "Lukas",  "Marie",      "Felix"};
    static const char* const lastNames[] = {"Bäcker",   "Müller", "Schröder", "Weiß",  "Köhler",
                                            "Hoffmann", "Krämer", "Zöllner",  "Jäger", "Vogel"};
    QVector<Kundensatz> customers;
    customers.reserve(count);
    std::mt19937 random(4711);
    const QDate start(2020, 1, 1);
    for (int id = 1; id <= count; ++id) {
        Kundensatz k;
        k.ID = id;
        if (recruiterOf)
            k.Von = recruiterOf(id);
        else
            k.Von = (id % 3 == 1) ? 0 : int(random() % unsigned(id - 1)) + 1;
        k.Active = id % 17 != 0;
        k.Anrede = id % 2 ? QStringLiteral("Herr") : QStringLiteral("Frau");
        k.Vorname = QString::fromUtf8(firstNames[random() % 10]);
        k.Nachname = QString::fromUtf8(lastNames[random() % 10]) + QString::number(id % 1000);
        k.KundenNummer = QStringLiteral("K-%1").arg(id);
        k.Preis = double(random() % 50000) / 100.0;
        if (id % 5 == 0)
            k.Bemerkung = QStringLiteral("Bemerkung %1").arg(id);
        k.Am = start.addDays(id % 2000);
        customers.append(std::move(k));
    }
    return store::createStoreFile(path, customers);
}

} // namespace testkit
