// Bank details and transfer files in a store: details checked and kept with
// their history on the file and on the server, a run's transfer file valid
// against the ISO 20022 schema and the same when made again, and the
// commands that show and set the details and write the file.
#include "support/files.h"
#include "support/fixture.h"
#include "support/pgserver.h"
#include "support/sepaschema.h"
#include "support/sqlconnection.h"
#include "support/storereports.h"
#include "support/testenv.h"
#include "support/toolrun.h"

#include "core/bank/bankrows.h"
#include "core/bank/bankstore.h"
#include "core/bank/transfers.h"
#include "core/clock/clock.h"
#include "core/payout/ledgerstore.h"
#include "core/server/server.h"
#include "core/store/database.h"

#include <QFileInfo>
#include <QTest>
#include <QXmlStreamReader>

using namespace bank;

namespace {

class FixedClock : public calendar::Clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 31), QTime(12, 0)); }
};

const QString AnnaIban = QStringLiteral("DE89370400440532013000");
const QString BerndIban = QStringLiteral("AT611904300234573201");

// Anna recruited Bernd and Özlem; Bernd recruited Carla. The first run pays
// Anna 7 % of 200 and of 100 and 4 % of 50 (23,00), Bernd 7 % of 50 (3,50)
// and Özlem nothing.
QVector<Kundensatz> family()
{
    return {customer(1, "Anna", "Adler", 0, 100), customer(2, "Bernd", "Weiß", 1, 200),
            customer(3, "Carla", "Christ", 2, 50), customer(4, "Özlem", "Yılmaz", 1, 100)};
}

payout::RunRequest bookOn(const QDate& day)
{
    payout::RunRequest r;
    r.kind = payout::RunKind::Book;
    r.date = day;
    r.rates = accounting::defaultRates();
    return r;
}

// The business's own account in the payout settings.
store::Result setOwnAccount(payout::LedgerStore& ledger)
{
    payout::LedgerRead read;
    if (store::Result r = ledger.read(read); !r)
        return r;
    read.vorgaben.Auftraggeber = QStringLiteral("Müller & Söhne Vertrieb GmbH");
    read.vorgaben.AuftraggeberIBAN = QStringLiteral("DE02120300000000202051");
    read.vorgaben.AuftraggeberBIC = QStringLiteral("BYLADEM1001");
    return ledger.writeVorgaben(read.vorgaben);
}

struct Totals
{
    int transfers = 0;
    qint64 cents = 0;
    QString declaredCount;
    QString declaredSum;
    QStringList ibans;
};

// What the file says of itself and what its transfers add up to.
Totals totalsOf(const QByteArray& xml)
{
    Totals t;
    QXmlStreamReader r(xml);
    QString path;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        const QString name = r.name().toString();
        if (name == QLatin1String("GrpHdr"))
            path = name;
        else if (name == QLatin1String("PmtInf"))
            path = name;
        if (path == QLatin1String("GrpHdr") && name == QLatin1String("NbOfTxs"))
            t.declaredCount = r.readElementText();
        else if (path == QLatin1String("GrpHdr") && name == QLatin1String("CtrlSum"))
            t.declaredSum = r.readElementText();
        else if (name == QLatin1String("InstdAmt")) {
            ++t.transfers;
            t.cents += qRound64(r.readElementText().toDouble() * 100);
        } else if (name == QLatin1String("CdtrAcct")) {
            path = name;
        } else if (path == QLatin1String("CdtrAcct") && name == QLatin1String("IBAN")) {
            t.ibans << r.readElementText();
        }
    }
    return t;
}

} // namespace

class TestBankTransfer : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void detailsKeepTheirHistory_data();
    void detailsKeepTheirHistory();
    void transferFileOfARun();
    void refusedRuns_data();
    void refusedRuns();
    void commandsSetDetailsAndWriteTheFile_data();
    void commandsSetDetailsAndWriteTheFile();
    void copyCarriesTheDetailsBothWays();

private:
    // The family in Daten.mdb or on a new database of the server, its first
    // run booked; empty when it could not be made.
    QString storeWithRun(bool onServer);
    // The rows of the history, oldest first, as "Kunde|IBANAlt|IBANNeu".
    QStringList history(const QString& store);

    PgServer m_server;
    ServerDatabases m_databases{m_server, QStringLiteral("bank")};
    FixedClock m_clock;
};

void TestBankTransfer::initTestCase()
{
    QVERIFY2(m_server.setUp(), qPrintable(m_server.error()));
    calendar::install(&m_clock);
}

void TestBankTransfer::cleanupTestCase()
{
    calendar::install(nullptr);
}

QString TestBankTransfer::storeWithRun(bool onServer)
{
    QString store = env().dbPath();
    if (onServer) {
        store = m_databases.make(true);
        store::OpenResult opened;
        const std::unique_ptr<store::Backend> backend = server::openServer(store, opened);
        if (!backend || !backend->insertAll(family()))
            return QString();
    } else if (!store::createStoreFile(store, family())) {
        return QString();
    }
    const std::unique_ptr<payout::LedgerStore> ledger = payout::ledgerAt(store);
    if (!ledger->run(bookOn(QDate(2026, 12, 31))).booked || !setOwnAccount(*ledger))
        return QString();
    return store;
}

QStringList TestBankTransfer::history(const QString& store)
{
    const QString sql = QStringLiteral("SELECT Kunde, coalesce(IBANAlt, ''), coalesce(IBANNeu, '') "
                                       "FROM Bankverbindungen_Verlauf ORDER BY Nr");
    if (server::isServerUri(store)) {
        QString out;
        m_server.exec(m_databases.last(), sql, &out);
        return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    SqlConnection c(store);
    return c
        .scalar(QStringLiteral("SELECT group_concat(r, ';') FROM (SELECT Kunde || '|' || "
                               "coalesce(IBANAlt, '') || '|' || coalesce(IBANNeu, '') AS r "
                               "FROM Bankverbindungen_Verlauf ORDER BY Nr)"))
        .split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

void TestBankTransfer::detailsKeepTheirHistory_data()
{
    QTest::addColumn<bool>("onServer");
    QTest::newRow("file") << false;
    QTest::newRow("server") << true;
}

// Typed with blanks and in lower case, the details are kept normalised; a
// change and a removal each leave a row of the history, details as they
// were none, and a wrong IBAN is refused with nothing changed. The history
// takes no change.
void TestBankTransfer::detailsKeepTheirHistory()
{
    QFETCH(bool, onServer);
    const QString store = storeWithRun(onServer);
    QVERIFY(!store.isEmpty());
    const std::unique_ptr<BankStore> bank = bankAt(store);

    QVERIFY(bank->write(detailsOf(1, QStringLiteral("  Anna   Adler "),
                                  QStringLiteral("de89 3704 0044 0532 0130 00"), QString())));
    QVERIFY(bank->write(detailsOf(1, QStringLiteral("Anna Adler"), AnnaIban, QString())));
    const store::Result wrong = bank->write(detailsOf(
        1, QStringLiteral("Anna Adler"), QStringLiteral("DE89370400440532013001"), QString()));
    QVERIFY(!wrong);
    QCOMPARE(wrong.error.number, 0);
    QVERIFY2(wrong.error.description.contains(QStringLiteral("Prüfziffern")),
             qPrintable(wrong.error.description));
    QVERIFY(bank->write(
        detailsOf(2, QStringLiteral("Bernd Weiß"), BerndIban, QStringLiteral("bkauatww"))));
    QVERIFY(bank->write(detailsOf(2, QStringLiteral("Bernd Weiß"), AnnaIban, QString())));
    QVERIFY(bank->write(detailsOf(2, QString(), QString(), QString())));

    BankRead read;
    QVERIFY(bank->read(read));
    QVERIFY(read.exists);
    QCOMPARE(read.konten.size(), 1);
    const Bankverbindung anna = read.konten.value(1);
    QCOMPARE(anna.Kontoinhaber, QStringLiteral("Anna Adler"));
    QCOMPARE(anna.IBAN, AnnaIban);
    QVERIFY(anna.BIC.isEmpty());
    QCOMPARE(anna.Geaendert, QStringLiteral("2026-12-31T12:00:00"));
    QCOMPARE(history(store),
             QStringList({"1||" + AnnaIban, "2||" + BerndIban, "2|" + BerndIban + "|" + AnnaIban,
                          "2|" + AnnaIban + "|"}));

    const QString change = QStringLiteral("UPDATE Bankverbindungen_Verlauf SET IBANNeu = NULL");
    if (onServer)
        QVERIFY(!m_server.exec(m_databases.last(), change));
    else
        QVERIFY(!SqlConnection(store).exec(change));
}

// The file of a run: the payouts with bank details, the one without left
// out and named, valid against the schema; made again, the same bytes, and
// both makings recorded.
void TestBankTransfer::transferFileOfARun()
{
    const QString store = storeWithRun(false);
    QVERIFY(!store.isEmpty());
    const std::unique_ptr<BankStore> bank = bankAt(store);
    const QString longName = QStringLiteral("Bernd Weiß über die Großhandlung Jürgens & Söhne, "
                                            "Zweigstelle Köln");
    QVERIFY(bank->write(detailsOf(1, QStringLiteral("Anna Adler"), AnnaIban, QString())));
    QVERIFY(bank->write(detailsOf(2, longName, BerndIban, QStringLiteral("BKAUATWW"))));
    // Özlem, without bank details, is paid in a second run: Carla moves to
    // her (3,50), and Bernd's higher price gives Anna 7,00 more.
    QVERIFY(runSql(store, {"UPDATE Kunden SET Von = 4 WHERE ID = 3",
                           "UPDATE Kunden SET Preis = 300 WHERE ID = 2"}));
    payout::LedgerRead ledger;
    const std::unique_ptr<payout::LedgerStore> payouts = payout::ledgerAt(store);
    QVERIFY(payouts->run(bookOn(QDate(2027, 1, 31))).booked);
    QVERIFY(payouts->read(ledger));

    BankRead accounts;
    QVERIFY(bank->read(accounts));
    const QDate execution(2027, 2, 1);
    const TransferPlan first =
        planTransfers(ledger.ledger, ledger.vorgaben, accounts, 1, execution, calendar::now());
    QVERIFY2(!first.isRefused(), qPrintable(first.refusal));
    QVERIFY(first.leftOut.isEmpty());
    QCOMPARE(first.sum, qint64(2650));

    const TransferPlan second =
        planTransfers(ledger.ledger, ledger.vorgaben, accounts, 2, execution, calendar::now());
    QVERIFY2(!second.isRefused(), qPrintable(second.refusal));
    QCOMPARE(second.leftOut.size(), 1);
    QCOMPARE(second.sum, qint64(700));
    QCOMPARE(second.leftOut[0].name, QStringLiteral("Özlem Yılmaz"));
    QVERIFY2(leftOutText(second).contains(QStringLiteral("K4 Özlem Yılmaz: 3,50 €")),
             qPrintable(leftOutText(second)));

    const QString path = env().path(transfersFileName(*ledger.ledger.lauf(1)));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Überweisungen Nr. 1 31.12.2026.xml"));
    const MadeFile made = makeTransferFile(*bank, first, path, calendar::now());
    QVERIFY2(made.result, qPrintable(made.result.error.description));
    const QString errors = sepaschema::validationErrors(path);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    QCOMPARE(QFileInfo(path).permissions() &
                 ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFile::Permissions());
    const QByteArray bytes = fileContents(path);
    const Totals totals = totalsOf(bytes);
    QCOMPARE(totals.transfers, 2);
    QCOMPARE(totals.cents, first.sum);
    QCOMPARE(totals.declaredCount, QStringLiteral("2"));
    QCOMPARE(totals.declaredSum, QStringLiteral("26.50"));
    QCOMPARE(totals.ibans, QStringList({AnnaIban, BerndIban}));
    QVERIFY(bytes.contains("<Nm>Bernd Weiss ueber die Grosshandlung Juergens Soehne, Zweigstelle "
                           "Koeln</Nm>"));

    // Made again a day later, for a bank that lost it: the same bytes.
    BankRead again;
    QVERIFY(bank->read(again));
    QCOMPARE(makingsText(again, 1), QStringLiteral("erstellt am 31.12.2026 um 12:00"));
    const TransferPlan remade = planTransfers(ledger.ledger, ledger.vorgaben, again, 1, execution,
                                              calendar::now().addDays(1));
    const QString copy = env().path(QStringLiteral("copy.xml"));
    QVERIFY(makeTransferFile(*bank, remade, copy, calendar::now().addDays(1)).result);
    QCOMPARE(fileContents(copy), bytes);
    QVERIFY(bank->read(again));
    QCOMPARE(again.dateien.size(), 2);
    QCOMPARE(again.dateien[1].SHA256, again.dateien[0].SHA256);
    QCOMPARE(makingsText(again, 1),
             QStringLiteral("2-mal erstellt, zuletzt am 01.01.2027 um 12:00"));
}

void TestBankTransfer::refusedRuns_data()
{
    QTest::addColumn<QString>("step"); // after the first run
    QTest::addColumn<int>("lauf");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("no such run") << QString() << 3 << "Einen Lauf Nr. 3 gibt es nicht.";
    QTest::newRow("a cancelled run") << "cancel" << 1 << "ist durch den Lauf Nr. 2 storniert";
    QTest::newRow("a cancellation") << "cancel" << 2 << "storniert den Lauf Nr. 1 und zahlt nichts";
    QTest::newRow("no own account") << "no account" << 1 << "fehlt das eigene Konto";
    QTest::newRow("nobody with bank details") << "no details" << 1 << "hat eine Bankverbindung";
}

void TestBankTransfer::refusedRuns()
{
    QFETCH(QString, step);
    QFETCH(int, lauf);
    QFETCH(QString, refusal);
    const QString store = storeWithRun(false);
    QVERIFY(!store.isEmpty());
    const std::unique_ptr<BankStore> bank = bankAt(store);
    if (step != QLatin1String("no details"))
        QVERIFY(bank->write(detailsOf(1, QStringLiteral("Anna Adler"), AnnaIban, QString())));
    const std::unique_ptr<payout::LedgerStore> ledger = payout::ledgerAt(store);
    payout::LedgerRead read;
    if (step == QLatin1String("cancel")) {
        payout::RunRequest cancel = bookOn(QDate(2027, 1, 2));
        cancel.kind = payout::RunKind::Cancel;
        QVERIFY(ledger->run(cancel).booked);
    }
    QVERIFY(ledger->read(read));
    if (step == QLatin1String("no account"))
        read.vorgaben.AuftraggeberIBAN.clear();
    BankRead accounts;
    QVERIFY(bank->read(accounts));
    const TransferPlan plan = planTransfers(read.ledger, read.vorgaben, accounts, lauf,
                                            QDate(2027, 1, 4), calendar::now());
    QVERIFY2(plan.refusal.contains(refusal), qPrintable(plan.refusal));
    const QString path = env().path(QStringLiteral("refused.xml"));
    QVERIFY(!makeTransferFile(*bank, plan, path, calendar::now()).result);
    QVERIFY(!QFile::exists(path));
}

void TestBankTransfer::commandsSetDetailsAndWriteTheFile_data()
{
    QTest::addColumn<bool>("onServer");
    QTest::newRow("file") << false;
    QTest::newRow("server") << true;
}

// A wrong IBAN exits 1 and stores nothing; one typed in lower case with
// blanks is stored and shown in groups; the file is written, private, and
// never over an existing one.
void TestBankTransfer::commandsSetDetailsAndWriteTheFile()
{
    QFETCH(bool, onServer);
    const QString store = storeWithRun(onServer);
    QVERIFY(!store.isEmpty());
    const QString settings = env().path(QStringLiteral("settings"));

    const ToolRun wrong = runTool(
        {"bank", store, "K1", "--iban", "DE89 3704 0044 0532 0130 01", "--inhaber", "Anna Adler"},
        settings);
    QCOMPARE(wrong.exitCode, 1);
    QVERIFY2(wrong.err.contains(QStringLiteral("Prüfziffern")), qPrintable(wrong.err));
    BankRead read;
    QVERIFY(bankAt(store)->read(read));
    QVERIFY(read.konten.isEmpty());

    const ToolRun set = runTool(
        {"bank", store, "K1", "--iban", "de89 3704 0044 0532 0130 00", "--inhaber", "Anna Adler"},
        settings);
    QVERIFY2(set.exitCode == 0, qPrintable(set.err));
    const ToolRun shown = runTool({"bank", store, "1"}, settings);
    QCOMPARE(shown.outText(), QStringLiteral("Kunde K1 Herr Anna Adler\nKontoinhaber: Anna Adler\n"
                                             "IBAN: DE89 3704 0044 0532 0130 00\nBIC: (keine)\n"));
    const ToolRun own = runTool({"bank", store, "--eigen"}, settings);
    QVERIFY2(own.outText().contains(QStringLiteral("IBAN: DE02 1203 0000 0000 2020 51")),
             qPrintable(own.outText()));

    const QString xml = env().path(QStringLiteral("Überweisungen.xml"));
    const ToolRun written =
        runTool({"transfers", store, "1", xml, "--date", "04.01.2027"}, settings);
    QVERIFY2(written.exitCode == 0, qPrintable(written.err));
    QVERIFY2(written.err.contains(QStringLiteral("Bernd Weiß: 3,50 €")), qPrintable(written.err));
    QCOMPARE(written.outText(),
             "Die Überweisungsdatei " + xml +
                 " ist geschrieben: 1 Überweisung, zusammen 23,00 €, auszuführen am 04.01.2027.\n");
    const QString errors = sepaschema::validationErrors(xml);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    const QByteArray bytes = fileContents(xml);
    QCOMPARE(runTool({"transfers", store, "1", xml}, settings).exitCode, 1);
    QCOMPARE(fileContents(xml), bytes);
}

// copy takes the details, their history and the makings from the file to
// the server and from there into a new file, as it takes the ledger.
void TestBankTransfer::copyCarriesTheDetailsBothWays()
{
    const QString file = storeWithRun(false);
    QVERIFY(!file.isEmpty());
    const std::unique_ptr<BankStore> bank = bankAt(file);
    QVERIFY(bank->write(detailsOf(1, QStringLiteral("Anna Adler"), BerndIban, QString())));
    QVERIFY(bank->write(detailsOf(1, QStringLiteral("Anna Adler"), AnnaIban, QString())));
    Dateierstellung made;
    made.Lauf = 1;
    made.Erstellt = QStringLiteral("2026-12-31T12:00:00");
    made.Ausfuehrung = QDate(2027, 1, 4);
    made.Nachricht = QStringLiteral("R1-20261231120000");
    made.Anzahl = 1;
    made.Summe = 2300;
    made.SHA256 = QString(64, QLatin1Char('a'));
    made.Platz = QStringLiteral("test@pc");
    QVERIFY(bank->record(made));
    BankRead before;
    QVERIFY(bank->read(before));

    const QString uri = m_databases.make(true);
    QVERIFY(!uri.isEmpty());
    const QString settings = env().path(QStringLiteral("settings"));
    const ToolRun up = runTool({"copy", file, uri}, settings);
    QVERIFY2(up.exitCode == 0, qPrintable(up.err));
    const QString back = env().path(QStringLiteral("Kopie.mdb"));
    const ToolRun down = runTool({"copy", uri, back}, settings);
    QVERIFY2(down.exitCode == 0, qPrintable(down.err));
    for (const QString& store : {uri, back}) {
        BankRead read;
        QVERIFY(bankAt(store)->read(read));
        QVERIFY2(rows::holdsAlready(read, before), qPrintable(store));
        QCOMPARE(read.verlauf.size(), 2);
        QCOMPARE(read.verlauf[1].IBANAlt, BerndIban);
        QCOMPARE(read.dateien.size(), 1);
        QCOMPARE(read.dateien[0].SHA256, made.SHA256);
        QCOMPARE(read.dateien[0].Ausfuehrung, made.Ausfuehrung);
    }
}

QTEST_GUILESS_MAIN(TestBankTransfer)
#include "tst_banktransfer.moc"
