#include "core/store/sampledata.h"

#include "core/store/database.h"
#include "core/store/kundensatz.h"

#include <QDate>
#include <QVector>

namespace sampledata {
namespace {

struct DemoRow
{
    int id;
    bool active;
    const char* anrede;
    const char* vorname;
    const char* nachname;
    const char* nummer;
    double preis;
    const char* bemerkung;
    const char* am;
    int von;
};

// Line numbers below refer to the tree of customer 1 (Anna Bäcker).
const DemoRow demoRows[] = {
    {1, true, "Frau", "Anna", "Bäcker", "K-1001", 250.0, "Gründerin", "2024-01-08", 0},
    {2, true, "Herr", "Jürgen", "Müller", "K-1002", 120.5, "", "2024-01-15", 1},
    {3, false, "Frau", "Sabine", "Schröder", "K-1003", 80.0, "pausiert", "2024-01-20", 1},
    {4, true, "Herr", "Maximilian-Jörg", "Weiß", "K-1004", 99.99, "", "2024-02-02", 1},
    {5, true, "Frau", "Özlem", "Yılmaz", "K-1005", 310.25, "Großkundin", "2024-02-10", 2},
    {6, false, "Herr", "Björn", "Größer", "K-1006", 45.5, "", "2024-02-14", 2},
    {7, true, "Frau", "Käthe", "Schäfer", "K-1007", 60.0, "", "2024-02-20", 3},
    {8, true, "Herr", "Lukas", "Hoffmann", "K-1008", 150.0, "", "2024-03-01", 4},
    {9, true, "Frau", "Marie", "Köhler", "K-1009", 75.4, "", "2024-03-05", 5},
    {10, true, "Herr", "Ömer", "Çelik", "K-1010", 200.0, "", "2024-03-11", 5},
    {11, true, "Frau", "Lena", "Fuß", "K-1011", 33.33, "", "2024-03-18", 6},
    {12, true, "Herr", "Tobias", "Krämer", "K-1012", 88.8, "", "2024-03-25", 7},
    {13, true, "Frau", "Jana", "Lößer", "K-1013", 19.95, "", "2024-04-02", 9},
    {14, true, "Herr", "Felix", "Zöllner", "K-1014", 140.0, "", "2024-04-09", 9},
    {15, true, "Frau", "Emilia", "Würth", "K-1015", 55.0, "Empfehlung", "2024-04-15", 13},
    {16, true, "Herr", "Paul", "Jäger", "K-1016", 64.5, "", "2024-04-22", 15},
    {17, true, "Frau", "Hannah", "Vogel", "K-1017", 120.0, "", "2024-05-03", 16},
    {18, true, "Herr", "Noah", "Brückner", "K-1018", 42.0, "", "2024-05-10", 8},
    {19, false, "Frau", "Mia", "Gärtner", "K-1019", 73.5, "", "2024-05-17", 8},
    {20, true, "Herr", "Elias", "Rößler", "K-1020", 95.0, "", "2024-05-24", 19},
    {21, true, "Frau", "Clara", "Dürr", "K-1021", 12.5, "", "2024-06-01", 20},
    {22, true, "Herr", "Ben", "Kühn", "K-1022", 180.0, "", "2024-06-08", 0},
    {23, true, "Frau", "Lea", "Sauer", "K-1023", 66.6, "", "2024-06-15", 22},
    {24, true, "Herr", "Jonas", "Peters", "K-1024", 49.9, "", "2024-06-22", 22},
    {25, true, "Frau", "Sophie", "Hübner", "K-1025", 130.0, "", "2024-07-01", 23},
    {26, true, "Herr", "Leon", "Schulze", "K-1026", 27.75, "", "2024-07-08", 25},
    {27, true, "Frau", "Ida", "Möller", "K-1027", 39.0, "", "2024-07-15", 26},
    {28, true, "Herr", "Karl", "Schmitz", "K-1028", 210.0, "keine Werbung", "2024-07-22", 0},
    {29, true, "Frau", "Greta", "Löffler", "K-1029", 58.0, "", "2024-08-01", 24},
    {30, true, "Herr", "Moritz", "Engel", "K-1030", 101.1, "", "2024-08-08", 10},
};

QString text(const char* s)
{
    return *s ? QString::fromUtf8(s) : QString();
}

} // namespace

QVector<Kundensatz> demoCustomers()
{
    QVector<Kundensatz> customers;
    for (const DemoRow& r : demoRows) {
        customers.append(Kundensatz{r.id, r.active, text(r.anrede), text(r.vorname),
                                    text(r.nachname), text(r.nummer), r.preis, text(r.bemerkung),
                                    QDate::fromString(QString::fromLatin1(r.am), Qt::ISODate),
                                    r.von});
    }
    return customers;
}

store::Result createDemoStore(const QString& path)
{
    return store::createStoreFile(path, demoCustomers());
}

} // namespace sampledata
