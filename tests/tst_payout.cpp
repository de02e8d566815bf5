#include "core/accounting/recruitindex.h"
#include "core/accounting/structure.h"
#include "core/payout/fileledger.h"
#include "core/payout/filerun.h"
#include "core/payout/plan.h"
#include "core/payout/statement.h"
#include "core/store/database.h"
#include "core/store/repository.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/sqlconnection.h"
#include "testkit/generatedstore.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <map>

using namespace payout;

namespace {

// Customers written as "ID<Von:Preis", "!" after an inactive one:
// "1:100 2<1:50 3<2:30!".
QVector<Kundensatz> customers(const QString& text)
{
    static const QRegularExpression item(QStringLiteral(R"(^(\d+)(?:<(\d+))?:(-?[\d.]+)(!?)$)"));
    QVector<Kundensatz> records;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = item.match(word);
        Q_ASSERT(m.hasMatch());
        Kundensatz k;
        k.ID = m.captured(1).toInt();
        k.Von = m.captured(2).toInt();
        k.Preis = m.captured(3).toDouble();
        k.Active = m.captured(4).isEmpty();
        k.KundenNummer = QStringLiteral("K-%1").arg(k.ID);
        k.Vorname = QStringLiteral("V%1").arg(k.ID);
        k.Nachname = QStringLiteral("N%1").arg(k.ID);
        records.append(k);
    }
    std::sort(records.begin(), records.end(),
              [](const Kundensatz& a, const Kundensatz& b) { return a.ID < b.ID; });
    return records;
}

Kundensatz* find(QVector<Kundensatz>& records, qint32 id)
{
    for (Kundensatz& k : records) {
        if (k.ID == id)
            return &k;
    }
    return nullptr;
}

struct World
{
    QVector<Kundensatz> records;
    Ledger ledger;
    accounting::Rates rates = accounting::defaultRates();
    qint64 minimum = 1;
    int day = 1;

    RunInput input()
    {
        RunInput in;
        in.records = &records;
        in.rates = rates;
        in.minimum = minimum;
        in.date = QDate(2026, 1, 1).addDays(day++);
        in.created = QStringLiteral("2026-01-01T12:00:00");
        in.place = QStringLiteral("test@pc");
        return in;
    }

    void book(const Plan& plan)
    {
        if (plan.isEmpty())
            return;
        ledger.laeufe.append(plan.lauf);
        ledger.posten.insert(ledger.posten.end(), plan.posten.begin(), plan.posten.end());
        ledger.auszahlungen.insert(ledger.auszahlungen.end(), plan.auszahlungen.begin(),
                                   plan.auszahlungen.end());
    }

    // One step: "run", "cancel", "off 3", "on 3", "del 3", "move 3<1",
    // "price 3:40", "add 4<3:20", "rates 10;5;3;2", "min 500", "clearlinks",
    // "deleteall".
    void step(const QString& text)
    {
        const QStringList words = text.split(QLatin1Char(' '));
        const QString& verb = words[0];
        const QString arg = words.value(1);
        if (verb == QLatin1String("run")) {
            book(planRun(ledger, input()));
        } else if (verb == QLatin1String("cancel")) {
            QVERIFY(ledger.cancellable() > 0);
            book(planCancellation(ledger, input()));
        } else if (verb == QLatin1String("off") || verb == QLatin1String("on")) {
            find(records, arg.toInt())->Active = verb == QLatin1String("on");
        } else if (verb == QLatin1String("del")) {
            records.removeIf([&](const Kundensatz& k) { return k.ID == arg.toInt(); });
        } else if (verb == QLatin1String("move")) {
            const QStringList ids = arg.split(QLatin1Char('<'));
            find(records, ids[0].toInt())->Von = ids[1].toInt();
        } else if (verb == QLatin1String("price")) {
            const QStringList parts = arg.split(QLatin1Char(':'));
            find(records, parts[0].toInt())->Preis = parts[1].toDouble();
        } else if (verb == QLatin1String("add")) {
            records += customers(arg);
            std::sort(records.begin(), records.end(),
                      [](const Kundensatz& a, const Kundensatz& b) { return a.ID < b.ID; });
        } else if (verb == QLatin1String("rates")) {
            rates = *accounting::parseRates(arg);
        } else if (verb == QLatin1String("min")) {
            minimum = arg.toLongLong();
        } else if (verb == QLatin1String("clearlinks")) {
            for (Kundensatz& k : records)
                k.Von = 0;
        } else if (verb == QLatin1String("deleteall")) {
            records.clear();
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + text));
        }
    }
};

// The ledger's items as "Lauf.Empfaenger.Kunde.Linie=Betrag grund", its
// payouts as "Lauf.Empfaenger=Betrag", its cancellations as "Lauf:Storno".
QStringList ledgerText(const Ledger& ledger)
{
    QStringList out;
    for (const Posten& p : ledger.posten)
        out << QStringLiteral("%1.%2.%3.%4=%5 %6")
                   .arg(p.Lauf)
                   .arg(p.Empfaenger)
                   .arg(p.Kunde)
                   .arg(p.Linie)
                   .arg(p.Betrag)
                   .arg(grundText(p.grund));
    for (const Auszahlung& a : ledger.auszahlungen)
        out << QStringLiteral("%1.%2=%3").arg(a.Lauf).arg(a.Empfaenger).arg(a.Betrag);
    for (const Lauf& l : ledger.laeufe) {
        if (l.Storno > 0)
            out << QStringLiteral("%1:%2").arg(l.Nr).arg(l.Storno);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What every recruiter earns now as the accounting window's tree shows his
// downline, in cents, each place valued on its own.
std::map<qint32, qint64> treeValues(const QVector<Kundensatz>& records,
                                    const accounting::Rates& rates)
{
    const accounting::RecruitIndex index(records);
    std::map<qint32, qint64> values;
    for (int r = 0; r < records.size(); ++r) {
        const accounting::Structure s = accounting::buildStructure(records, index, r, rates);
        if (!s.active)
            continue;
        for (const accounting::StructureEntry& e : s.entries) {
            const Kundensatz& d = records[e.record];
            if (d.Active)
                values[records[r].ID] +=
                    itemCents(accounting::roundedPrice(d.Preis), rates.of(e.line));
        }
    }
    return values;
}

// The three customers 1 <- 2 <- 3 of most scenarios: 1 recruited 2, 2
// recruited 3. Their first run books 1.2.1 = 50 * 7, 1.3.2 = 30 * 4 and
// 2.3.1 = 30 * 7.
const char* const Chain = "1:100 2<1:50 3<2:30";
const char* const FirstRun = "1.1.2.1=350 neu 1.1.3.2=120 neu 1.2.3.1=210 neu 1.1=470 1.2=210";

} // namespace

class TestPayout : public Fixture
{
    Q_OBJECT

private slots:
    void scenarios_data();
    void scenarios();
    void cents_data();
    void cents();
    void minimumTexts_data();
    void minimumTexts();
    void bookedSumsFollowTheTree();
    void unvaluedPricesBookNothing();
    void statementFromTheLedgerAlone();
    void aFileRunIsBookedOnce();
    void aFileOfVersionTwoGetsTheLedgerAtItsFirstRun();
    void aKilledRunLeavesAllOrNothing_data();
    void aKilledRunLeavesAllOrNothing();
    void recipientsNamedAsTheirStatements();
    void balanceCarriedFromRunToRun();
};

void TestPayout::scenarios_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    const auto add = [](const char* name, const char* start, const char* steps, QString expected) {
        // Items are "L.r.d.n=cents reason": rejoin each with its reason.
        QStringList rows;
        const QStringList parts = expected.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& part : parts) {
            if (!rows.isEmpty() && !part.contains(QLatin1Char('=')) &&
                !part.contains(QLatin1Char(':')))
                rows.last() += QLatin1Char(' ') + part;
            else
                rows << part;
        }
        std::sort(rows.begin(), rows.end());
        QTest::newRow(name) << QString::fromUtf8(start)
                            << QString::fromUtf8(steps).split(QLatin1Char(','), Qt::SkipEmptyParts)
                            << rows;
    };

    add("first run", Chain, "run", FirstRun);
    add("nothing changed: the second run books nothing", Chain, "run,run", FirstRun);
    add("a new recruit on line 3", Chain, "run,add 4<3:20,run",
        QString::fromUtf8(FirstRun) +
            " 2.1.4.3=60 neu 2.2.4.2=80 neu 2.3.4.1=140 neu 2.1=60 2.2=80 2.3=140");
    add("deactivated, then reactivated", Chain, "run,off 3,run,on 3,run",
        QString::fromUtf8(FirstRun) + " 2.1.3.2=-120 entfällt 2.2.3.1=-210 entfällt"
                                      " 3.1.3.2=120 neu 3.2.3.1=210 neu");
    add("deleted", Chain, "run,del 3,run",
        QString::fromUtf8(FirstRun) + " 2.1.3.2=-120 entfällt 2.2.3.1=-210 entfällt");
    add("re-assigned: entfällt on the old line, neu on the new", Chain, "run,move 3<1,run",
        QString::fromUtf8(FirstRun) +
            " 2.1.3.2=-120 entfällt 2.2.3.1=-210 entfällt 2.1.3.1=210 neu 2.1=90");
    add("price raised", Chain, "run,price 3:40,run",
        QString::fromUtf8(FirstRun) + " 2.1.3.2=40 geändert 2.2.3.1=70 geändert 2.1=40 2.2=70");
    add("price lowered: the negative balance is carried", Chain, "run,price 3:20,run",
        QString::fromUtf8(FirstRun) + " 2.1.3.2=-40 geändert 2.2.3.1=-70 geändert");
    add("rates changed: booked items keep theirs, new ones take the new", Chain,
        "run,rates 10;5;3;2,add 4<3:20,price 3:40,run",
        QString::fromUtf8(FirstRun) +
            " 2.1.3.2=40 geändert 2.2.3.1=70 geändert"
            " 2.1.4.3=60 neu 2.2.4.2=100 neu 2.3.4.1=200 neu 2.1=100 2.2=170 2.3=200");
    add("minimum amount carried over two runs", Chain, "min 500,run,add 4<3:20,run",
        "1.1.2.1=350 neu 1.1.3.2=120 neu 1.2.3.1=210 neu"
        " 2.1.4.3=60 neu 2.2.4.2=80 neu 2.3.4.1=140 neu 2.1=530");
    add("negative balance carried, then cleared", Chain, "run,off 3,run,on 3,run,price 3:40,run",
        QString::fromUtf8(FirstRun) +
            " 2.1.3.2=-120 entfällt 2.2.3.1=-210 entfällt 3.1.3.2=120 neu 3.2.3.1=210 neu"
            " 4.1.3.2=40 geändert 4.2.3.1=70 geändert 4.1=40 4.2=70");
    add("a cancellation and a run after it", Chain, "run,cancel,run",
        QString::fromUtf8(FirstRun) +
            " 2:1 2.1.2.1=-350 Storno 2.1.3.2=-120 Storno 2.2.3.1=-210 Storno 2.1=-470 2.2=-210"
            " 3.1.2.1=350 neu 3.1.3.2=120 neu 3.2.3.1=210 neu 3.1=470 3.2=210");
    add("a cancelled correction: the run after books it again", Chain,
        "run,price 3:40,run,cancel,run",
        QString::fromUtf8(FirstRun) + " 2.1.3.2=40 geändert 2.2.3.1=70 geändert 2.1=40 2.2=70"
                                      " 3:2 3.1.3.2=-40 Storno 3.2.3.1=-70 Storno 3.1=-40 3.2=-70"
                                      " 4.1.3.2=40 geändert 4.2.3.1=70 geändert 4.1=40 4.2=70");
    add("recruiter links cleared between runs", Chain, "run,clearlinks,run",
        QString::fromUtf8(FirstRun) +
            " 2.1.2.1=-350 entfällt 2.1.3.2=-120 entfällt 2.2.3.1=-210 entfällt");
    add("every customer deleted between runs", Chain, "run,deleteall,run",
        QString::fromUtf8(FirstRun) +
            " 2.1.2.1=-350 entfällt 2.1.3.2=-120 entfällt 2.2.3.1=-210 entfällt");
    add("an inactive recruiter earns nothing, his recruits still count above him",
        "1:100 2<1:50! 3<2:30", "run", "1.1.3.2=120 neu 1.1=120");
    // 1 recruited 2 and 2 recruited 1: each stands on the other's lines 1
    // and 3 and on his own lines 2 and 4.
    add("a circle: every place is an item", "1<2:100 2<1:50", "run",
        "1.1.1.2=400 neu 1.1.1.4=200 neu 1.1.2.1=350 neu 1.1.2.3=150 neu"
        " 1.2.1.1=700 neu 1.2.1.3=300 neu 1.2.2.2=200 neu 1.2.2.4=100 neu 1.1=1100 1.2=1300");
    add("a price of 0 is no item worth booking", "1:100 2<1:0", "run", "");
    add("a negative price books a negative item and pays nothing", "1:100 2<1:-10", "run",
        "1.1.2.1=-70 neu");
}

void TestPayout::scenarios()
{
    QFETCH(QString, start);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    World world;
    world.records = customers(start);
    for (const QString& s : steps) {
        world.step(s.trimmed());
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(ledgerText(world.ledger), expected);
    // No payout is ever below the minimum, and every run's numbers are 1, 2, 3, ...
    for (int i = 0; i < world.ledger.laeufe.size(); ++i)
        QCOMPARE(world.ledger.laeufe[i].Nr, i + 1);
    for (const Auszahlung& a : world.ledger.auszahlungen) {
        const Lauf* l = world.ledger.lauf(a.Lauf);
        QVERIFY(l->Storno > 0 || a.Betrag >= l->Mindestbetrag);
    }
}

void TestPayout::cents_data()
{
    QTest::addColumn<double>("whole");
    QTest::addColumn<double>("rate");
    QTest::addColumn<qint64>("cents");
    QTest::newRow("whole product") << 100.0 << 7.0 << qint64(700);
    QTest::newRow("half away from zero") << 5.0 << 2.5 << qint64(13);
    QTest::newRow("negative half away from zero") << -5.0 << 2.5 << qint64(-13);
    // 2.3 is a little less than 2.3 in binary: 5 * 2.3 is 11.4999...
    QTest::newRow("a decimal half despite the binary fraction") << 5.0 << 2.3 << qint64(12);
    QTest::newRow("below the half") << 3.0 << 2.1 << qint64(6);
    QTest::newRow("largest price, largest rate") << 1e12 << 1000.0 << qint64(1000000000000000);
}

void TestPayout::cents()
{
    QFETCH(double, whole);
    QFETCH(double, rate);
    QFETCH(qint64, cents);
    QCOMPARE(itemCents(whole, rate), cents);
}

void TestPayout::minimumTexts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("cents");    // 0: refused
    QTest::addColumn<QString>("refusal"); // what the reason says
    const QString range = QStringLiteral("zwischen 0,01 € und 1.000.000,00 €");
    QTest::newRow("whole euros") << "10" << qint64(1000) << "";
    QTest::newRow("comma, one place, blanks") << " 0,5 " << qint64(50) << "";
    QTest::newRow("point for the comma") << "1.25" << qint64(125) << "";
    QTest::newRow("trailing zeros beyond cents") << "2,500" << qint64(250) << "";
    QTest::newRow("smallest") << "0,01" << qint64(1) << "";
    QTest::newRow("largest") << "1000000,00" << MaxMinimum << "";
    QTest::newRow("only places") << ",75" << qint64(75) << "";
    QTest::newRow("empty") << "" << qint64(0) << "Bitte einen Betrag";
    QTest::newRow("no number") << "zehn" << qint64(0) << "Bitte einen Betrag";
    QTest::newRow("two commas") << "1,2,3" << qint64(0) << "Bitte einen Betrag";
    QTest::newRow("a third place") << "0,001" << qint64(0) << "zwei Stellen";
    QTest::newRow("negative") << "-5" << qint64(0) << "nicht negativ";
    QTest::newRow("zero") << "0,00" << qint64(0) << range;
    QTest::newRow("minus zero") << "-0" << qint64(0) << range;
    QTest::newRow("a cent too much") << "1000000,01" << qint64(0) << range;
    QTest::newRow("digits beyond any amount") << "99999999999999999999" << qint64(0) << range;
}

void TestPayout::minimumTexts()
{
    QFETCH(QString, typed);
    QFETCH(qint64, cents);
    QFETCH(QString, refusal);
    const MinimumEntry entry = minimumFromText(typed);
    QCOMPARE(entry.cents, cents);
    if (refusal.isEmpty()) {
        QVERIFY(entry.refusal.isEmpty());
    } else {
        QVERIFY2(entry.refusal.startsWith(QStringLiteral("Ungültiger Mindestbetrag ! ")) &&
                     entry.refusal.contains(refusal),
                 qPrintable(entry.refusal));
    }
}

void TestPayout::bookedSumsFollowTheTree()
{
    // Generated downlines with circles, changed at random between ten runs
    // (the rates stay: booked items keep theirs): after each run every
    // recruiter's booked sum is what the accounting window's tree says he
    // earns now, valued place by place.
    QRandomGenerator random(4711);
    World world;
    world.rates = *accounting::parseRates(QStringLiteral("7;4;2,5;1,5"));
    world.minimum = 300;
    for (int id = 1; id <= 400; ++id) {
        Kundensatz k;
        k.ID = id;
        k.Von = id > 1 && random.bounded(10) < 8 ? qint32(random.bounded(1, 401)) : 0;
        k.Preis = random.bounded(0, 20000) / 100.0;
        k.Active = random.bounded(100) < 88;
        k.KundenNummer = QStringLiteral("K-%1").arg(id);
        world.records.append(k);
    }
    for (int run = 1; run <= 10; ++run) {
        // Shared out in ranges of recruiters, the plan is the one of a single
        // pass.
        RunInput shared = world.input();
        shared.partItems = 50;
        RunInput single = shared;
        single.partItems = 1000000;
        const Plan plan = planRun(world.ledger, shared);
        const Plan whole = planRun(world.ledger, single);
        QVERIFY(plan.posten == whole.posten);
        QVERIFY(plan.auszahlungen == whole.auszahlungen);
        QCOMPARE(plan.neu + plan.geaendert + plan.entfaellt,
                 whole.neu + whole.geaendert + whole.entfaellt);
        QCOMPARE(plan.paidSum, whole.paidSum);
        QCOMPARE(plan.namesFrom, whole.namesFrom);
        world.book(plan);
        std::map<qint32, qint64> booked;
        for (const Posten& p : world.ledger.posten)
            booked[p.Empfaenger] += p.Betrag;
        std::erase_if(booked, [](const auto& e) { return e.second == 0; });
        std::map<qint32, qint64> expected = treeValues(world.records, world.rates);
        std::erase_if(expected, [](const auto& e) { return e.second == 0; });
        QCOMPARE(booked, expected);
        for (const Auszahlung& a : world.ledger.auszahlungen)
            QVERIFY(a.Betrag >= world.minimum);
        // A second run right after books nothing.
        QVERIFY(planRun(world.ledger, world.input()).isEmpty());
        // Some change for the next run.
        for (int i = 0; i < 20; ++i) {
            Kundensatz& k = world.records[random.bounded(int(world.records.size()))];
            switch (random.bounded(3)) {
            case 0:
                k.Active = !k.Active;
                break;
            case 1:
                k.Preis = random.bounded(0, 20000) / 100.0;
                break;
            default:
                k.Von = qint32(random.bounded(0, 401));
                break;
            }
        }
    }
    // All statements of a run, made in one pass, are each recruiter's own.
    const int last = world.ledger.laeufe.constLast().Nr;
    QStringList each;
    for (qint32 r : recipientsOf(world.ledger, last))
        each << statementText(world.ledger, Vorgaben(), last, r);
    QCOMPARE(allStatementsText(world.ledger, Vorgaben(), last),
             each.join(QStringLiteral("\r\n") + PageBreak));
}

void TestPayout::unvaluedPricesBookNothing()
{
    World world;
    world.records = customers(Chain);
    world.book(planRun(world.ledger, world.input()));
    find(world.records, 3)->Preis = 1e13; // beyond any price
    find(world.records, 2)->Active = false;
    RunInput in = world.input();
    in.unvalued.insert(1);
    const Plan plan = planRun(world.ledger, in);
    // 3's items stay as booked; 2's inactivity still drops 1.2.1.
    QStringList rows;
    for (const Posten& p : plan.posten)
        rows << QStringLiteral("%1.%2.%3=%4")
                    .arg(p.Empfaenger)
                    .arg(p.Kunde)
                    .arg(p.Linie)
                    .arg(p.Betrag);
    QCOMPARE(rows, QStringList{QStringLiteral("1.2.1=-350")});
    QCOMPARE(plan.unvalued, QVector<qint32>{3});
}

void TestPayout::statementFromTheLedgerAlone()
{
    World world;
    world.records = customers(Chain);
    world.book(planRun(world.ledger, world.input()));
    find(world.records, 3)->Preis = 20;
    world.book(planRun(world.ledger, world.input()));
    Vorgaben v;
    v.Firma = {QStringLiteral("Muster GmbH"), QStringLiteral("Hauptstraße 1"),
               QStringLiteral("12345 Musterstadt"), QString()};
    const QString before = statementText(world.ledger, v, 2, 1);
    // The customers change afterwards; the statement of run 2 does not.
    find(world.records, 3)->Vorname = QStringLiteral("Anders");
    world.records.clear();
    QCOMPARE(statementText(world.ledger, v, 2, 1), before);
    const QString expected = QStringLiteral(
        "    Muster GmbH\r\n"
        "    Hauptstraße 1\r\n"
        "    12345 Musterstadt\r\n"
        "\r\n"
        "\r\n"
        "    Abrechnung Nr. 2 vom 03.01.2026\r\n"
        "\r\n"
        "    Kunde K-1  V1 N1\r\n"
        "\r\n"
        "    Kd-Nr.     Name                          Linie     Preis     Satz       Betrag\r\n"
        "    K-3        V3 N3                             2        20      4 %        -0,40  "
        "geändert\r\n"
        "\r\n"
        "    Summe des Laufs                                                          -0,40\r\n"
        "    Übertrag aus früheren Läufen                                              0,00\r\n"
        "    Auszahlung                                                                0,00\r\n"
        "    Übertrag auf den nächsten Lauf                                           -0,40");
    QCOMPARE(before, expected);
    // All statements of a run: one page each.
    const QString all = allStatementsText(world.ledger, v, 2);
    QCOMPARE(all.count(PageBreak), 1);
    QVERIFY(all.startsWith(before + QStringLiteral("\r\n") + PageBreak));
}

namespace {

RunRequest request(RunKind kind, const QDate& date)
{
    RunRequest r;
    r.kind = kind;
    r.date = date;
    r.rates = accounting::defaultRates();
    return r;
}

} // namespace

void TestPayout::aFileRunIsBookedOnce()
{
    QVERIFY(store::createStoreFile(env().dbPath(), customers(Chain)));
    const QString path = env().dbPath();
    const QDate day(2026, 12, 31);

    const RunOutcome dry = runOnFile(path, request(RunKind::Dry, day));
    QVERIFY2(dry.result, qPrintable(dry.result.error.description));
    QVERIFY(!dry.booked);
    QCOMPARE(dry.plan.posten.size(), size_t(3));
    LedgerRead read;
    QVERIFY(readFileLedger(path, read));
    QVERIFY(read.exists);
    QVERIFY(read.ledger.laeufe.isEmpty());

    const RunOutcome run = runOnFile(path, request(RunKind::Book, day));
    QVERIFY2(run.booked, qPrintable(run.result.error.description));
    QVERIFY(readFileLedger(path, read));
    QCOMPARE(ledgerText(read.ledger),
             ledgerText(Ledger{{run.plan.lauf}, run.plan.posten, run.plan.auszahlungen}));
    // Read by ranges of items on several connections, the ledger is the same.
    Ledger ranged;
    Vorgaben settings;
    QVERIFY(file::readLedgerAt(path, ranged, settings, file::ItemNames::Read, 1));
    QCOMPARE(ledgerText(ranged), ledgerText(read.ledger));
    QCOMPARE(read.ledger.laeufe[0].Datum, day);
    QVERIFY(!read.ledger.laeufe[0].Platz.isEmpty());
    // What the file holds gives the same statement as what was booked.
    World booked;
    booked.book(run.plan);
    QCOMPARE(allStatementsText(read.ledger, read.vorgaben, 1),
             allStatementsText(booked.ledger, read.vorgaben, 1));

    // A changed price books "geändert", which the table's check knows.
    QVERIFY(SqlConnection(path).exec(QStringLiteral("UPDATE Kunden SET Preis = 40 WHERE ID = 3")));
    const RunOutcome changed = runOnFile(path, request(RunKind::Book, day));
    QVERIFY2(changed.booked, qPrintable(changed.result.error.description));
    QCOMPARE(changed.plan.geaendert, 2);
    // A second run right after books nothing; an earlier date is refused.
    const RunOutcome again = runOnFile(path, request(RunKind::Book, day));
    QVERIFY(again.result);
    QVERIFY(!again.booked);
    const RunOutcome earlier = runOnFile(path, request(RunKind::Book, day.addDays(-1)));
    QVERIFY(!earlier.result);
    QCOMPARE(earlier.result.error.description,
             QStringLiteral("Der 30.12.2026 liegt vor dem Datum des letzten Laufs Nr. 2 vom "
                            "31.12.2026."));

    // The cancellation, then nothing left to cancel.
    const RunOutcome cancelled = runOnFile(path, request(RunKind::Cancel, day));
    QVERIFY(cancelled.booked);
    QCOMPARE(cancelled.plan.lauf.Storno, 2);
    // A cancellation meant for a run that is no longer the cancellable one
    // is refused.
    RunRequest stale = request(RunKind::Cancel, day);
    stale.cancels = 2;
    QCOMPARE(runOnFile(path, stale).result.error.description,
             QStringLiteral("Der Lauf Nr. 2 kann nicht storniert werden: stornieren lässt sich "
                            "jetzt nur der Lauf Nr. 1."));
    // Then the run before it is the latest that can be cancelled.
    QCOMPARE(runOnFile(path, request(RunKind::Cancel, day)).plan.lauf.Storno, 1);
    const RunOutcome none = runOnFile(path, request(RunKind::Cancel, day));
    QCOMPARE(none.result.error.description,
             QStringLiteral("Es gibt keinen Lauf, der storniert werden kann."));

    // The engine itself keeps the ledger append-only.
    SqlConnection c(path);
    QVERIFY(!c.exec(QStringLiteral("UPDATE Posten SET Betrag = 1")));
    QVERIFY(!c.exec(QStringLiteral("DELETE FROM Laeufe")));
    QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM Posten")), QStringLiteral("10"));
}

void TestPayout::aFileOfVersionTwoGetsTheLedgerAtItsFirstRun()
{
    const QString path = env().dbPath();
    QVERIFY(store::createStoreFile(path, customers(Chain)));
    QVERIFY(runSql(path,
                   {QStringLiteral("DROP TABLE Posten"), QStringLiteral("DROP TABLE Auszahlungen"),
                    QStringLiteral("DROP TABLE Laeufe"), QStringLiteral("DROP TABLE Vorgaben"),
                    QStringLiteral("UPDATE Schemaversion SET Version = 2")}));
    LedgerRead read;
    QVERIFY(readFileLedger(path, read));
    QVERIFY(!read.exists);
    // A dry run leaves the file as it is.
    QVERIFY(runOnFile(path, request(RunKind::Dry, QDate(2026, 12, 31))).result);
    QVERIFY(readFileLedger(path, read));
    QVERIFY(!read.exists);

    QVERIFY(runOnFile(path, request(RunKind::Book, QDate(2026, 12, 31))).booked);
    QVERIFY(readFileLedger(path, read));
    QVERIFY(read.exists);
    QCOMPARE(read.ledger.posten.size(), size_t(3));
    QCOMPARE(SqlConnection(path).scalar(QStringLiteral("SELECT Version FROM Schemaversion")),
             QStringLiteral("4"));

    // A dropped item carries the names of the booking it drops, read from the
    // file for the rows dropped alone.
    QVERIFY(runSql(path, {QStringLiteral("UPDATE Kunden SET Active = 0, Vorname = 'Neu' WHERE "
                                         "ID = 3")}));
    const RunOutcome dropped = runOnFile(path, request(RunKind::Book, QDate(2026, 12, 31)));
    QCOMPARE(dropped.plan.entfaellt, 2);
    for (const Posten& p : dropped.plan.posten)
        QCOMPARE(p.KundenNummer + u' ' + p.Vorname + u' ' + p.Nachname,
                 QStringLiteral("K-3 V3 N3"));
}

void TestPayout::aKilledRunLeavesAllOrNothing_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("booked");
    for (const char* step :
         {"before-transaction", "ledger-made", "half-the-items", "before-commit"})
        QTest::newRow(step) << QString::fromLatin1(step) << false;
    QTest::newRow("after-commit") << QStringLiteral("after-commit") << true;
}

void TestPayout::aKilledRunLeavesAllOrNothing()
{
    QFETCH(QString, step);
    QFETCH(bool, booked);
    // A file of version 2, whose first run also makes the ledger.
    const QString path = env().dbPath();
    QVERIFY(testkit::createGeneratedStore(path, 2000));
    QVERIFY(runSql(path,
                   {QStringLiteral("DROP TABLE Posten"), QStringLiteral("DROP TABLE Auszahlungen"),
                    QStringLiteral("DROP TABLE Laeufe"), QStringLiteral("DROP TABLE Vorgaben"),
                    QStringLiteral("UPDATE Schemaversion SET Version = 2")}));
    const RunOutcome planned = runOnFile(path, request(RunKind::Dry, QDate(2026, 12, 31)));
    QVERIFY(planned.plan.posten.size() > 1000);
    const QByteArray before = fileContents(path);

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(RAVELON_PAYOUTCHILD), {env().folder(), step});
    QVERIFY(child.waitForFinished(60000));
    QVERIFY2(child.exitStatus() == QProcess::CrashExit, child.readAllStandardOutput().constData());

    // The next connection puts back what the journal holds.
    QCOMPARE(SqlConnection(path).scalar(QStringLiteral("PRAGMA integrity_check")),
             QStringLiteral("ok"));
    LedgerRead read;
    QVERIFY(readFileLedger(path, read));
    QCOMPARE(read.exists, booked);
    if (!booked) {
        QCOMPARE(fileContents(path), before);
        return;
    }
    QCOMPARE(read.ledger.laeufe.size(), 1);
    QCOMPARE(read.ledger.posten.size(), planned.plan.posten.size());
    QCOMPARE(read.ledger.auszahlungen.size(), planned.plan.auszahlungen.size());
}

void TestPayout::recipientsNamedAsTheirStatements()
{
    // Names that change between runs, a recruiter paid in one run but not
    // in the next (below the minimum), one never paid, a cancellation.
    World world;
    world.records = customers(QStringLiteral("1:100 2<1:50 3<2:30 4<3:900 5<4:20"));
    world.minimum = 300;
    const QStringList steps{"run", "price 5:500", "run", "cancel",     "del 5", "on 4",
                            "run", "off 2",       "run", "price 3:31", "run",   "cancel"};
    for (const QString& step : steps) {
        world.step(step);
        for (Kundensatz& k : world.records)
            k.Nachname = QStringLiteral("N%1-%2").arg(k.ID).arg(world.day);
    }
    QVERIFY(world.ledger.laeufe.size() >= 6);
    for (const Lauf& l : world.ledger.laeufe) {
        const QVector<Recipient> named = recipientsNamed(world.ledger, l.Nr);
        QVector<qint32> ids;
        for (const Recipient& r : named) {
            ids << r.id;
            const RecipientName expected = recipientName(world.ledger, l.Nr, r.id);
            QCOMPARE(r.name.display(), expected.display());
            QCOMPARE(r.name.KundenNummer, expected.KundenNummer);
            QCOMPARE(r.paid, statementFigures(world.ledger, l.Nr, r.id).paid);
        }
        QCOMPARE(ids, recipientsOf(world.ledger, l.Nr));
    }
}

void TestPayout::balanceCarriedFromRunToRun()
{
    // 2's item of 1,40 € stays below the minimum of 2,50 € in run 1 and is
    // paid with the change of 1,40 € the next run books.
    World world;
    world.records = customers(QStringLiteral("1:100 2<1:30 3<2:20"));
    world.minimum = 250;
    const auto figures = [&](int lauf) {
        const StatementFigures f = statementFigures(world.ledger, lauf, 2);
        return QStringLiteral("%1 + %2 - %3 = %4")
            .arg(f.forward)
            .arg(f.runSum)
            .arg(f.paid)
            .arg(f.carried());
    };
    world.step(QStringLiteral("run"));
    QCOMPARE(figures(1), QStringLiteral("0 + 140 - 0 = 140"));
    world.step(QStringLiteral("price 3:40"));
    world.step(QStringLiteral("run"));
    // A later run changes nothing of an earlier statement.
    QCOMPARE(figures(1), QStringLiteral("0 + 140 - 0 = 140"));
    QCOMPARE(figures(2), QStringLiteral("140 + 140 - 280 = 0"));
}

QTEST_MAIN(TestPayout)
#include "tst_payout.moc"
