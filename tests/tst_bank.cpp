// The bank-transfer core: account checks, the texts banks take, the next
// working day and the pain.001.001.09 file.
#include "core/bank/bankday.h"
#include "core/bank/iban.h"
#include "core/bank/sepatext.h"
#include "core/bank/transferfile.h"
#include "support/sepaschema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <sys/stat.h>

using namespace bank;

using Change = void (*)(TransferMessage&);
Q_DECLARE_METATYPE(Change)

namespace {

const QString GermanIban = QStringLiteral("DE89 3704 0044 0532 0130 00");

// A message with umlauts, a name longer than a transfer takes, a creditor
// without BIC and the largest amount a transfer may carry.
TransferMessage sampleMessage()
{
    TransferMessage m;
    m.messageId = QStringLiteral("RAVELON-3-20270330");
    m.created = QDateTime(QDate(2027, 3, 25), QTime(14, 5, 9));
    m.debtorName = QStringLiteral("Müller & Söhne Vertrieb GmbH");
    m.debtorIban = GermanIban;
    m.debtorBic = QStringLiteral("cobadeffxxx");
    m.executionDate = nextBankWorkingDay(QDate(2027, 3, 25));
    m.transfers.append({1234, QStringLiteral("Jürgen Weiß"),
                        QStringLiteral("AT61 1904 3002 3457 3201"), QStringLiteral("BKAUATWW"),
                        endToEndId(3, QStringLiteral("K-1")),
                        remittanceText(3, QDate(2027, 3, 25), QStringLiteral("K-1"))});
    m.transfers.append({5,
                        QStringLiteral("Zofia Wąsowska-Żółkiewska über die Büroadresse der "
                                       "Großhandlung Łódź und Söhne in Gdańsk"),
                        QStringLiteral("GB29NWBK60161331926819"), QString(),
                        endToEndId(3, QStringLiteral("K/2 mit einer sehr langen Kundennummer")),
                        QString()});
    m.transfers.append({MaxTransferCents, QStringLiteral("O’Brien"),
                        QStringLiteral("FR14 2004 1010 0505 0001 3M02 606"), QString(),
                        endToEndId(3, QStringLiteral("K-3")), QStringLiteral("Danke !")});
    return m;
}

// The count and the sum of cents a part of the message states, and what
// its transfers add up to.
struct Totals
{
    QStringList stated; // "NbOfTxs CtrlSum" of the group header, then of the block
    int transfers = 0;
    qint64 cents = 0;
    QStringList creditors;
};

Totals readTotals(const QByteArray& xml)
{
    Totals t;
    QXmlStreamReader reader(xml);
    QString count;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        if (name == QLatin1String("NbOfTxs")) {
            count = reader.readElementText();
        } else if (name == QLatin1String("CtrlSum")) {
            t.stated.append(count + QLatin1Char(' ') + reader.readElementText());
        } else if (name == QLatin1String("CdtTrfTxInf")) {
            ++t.transfers;
        } else if (name == QLatin1String("InstdAmt")) {
            const QStringList parts = reader.readElementText().split(QLatin1Char('.'));
            if (parts.size() == 2 && parts[1].size() == 2)
                t.cents += parts[0].toLongLong() * 100 + parts[1].toLongLong();
            else
                t.cents = -1;
        } else if (name == QLatin1String("Cdtr")) {
            reader.readNextStartElement();
            t.creditors.append(reader.readElementText());
        }
    }
    if (reader.hasError())
        t.stated.append(reader.errorString());
    return t;
}

unsigned modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

class TestBank : public QObject
{
    Q_OBJECT

private slots:
    void iban_data();
    void iban();
    void ibanShown_data();
    void ibanShown();
    void bic_data();
    void bic();
    void sepaText_data();
    void sepaText();
    void endToEndIdsStayApart_data();
    void endToEndIdsStayApart();
    void idAndRemittance();
    void workingDay_data();
    void workingDay();
    void transferFile();
    void refusedMessage_data();
    void refusedMessage();
    void writtenFile();
};

void TestBank::iban_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");

    const QString wrongDigits = QStringLiteral("Die Prüfziffern der IBAN stimmen nicht.");
    const QString start = QStringLiteral("Eine IBAN beginnt mit zwei Buchstaben für das Land "
                                         "und zwei Ziffern, den Prüfziffern.");
    QTest::newRow("DE") << GermanIban << QString();
    QTest::newRow("AT") << "AT61 1904 3002 3457 3201" << QString();
    QTest::newRow("CH") << "CH93 0076 2011 6238 5295 7" << QString();
    QTest::newRow("FR, letter in the account") << "FR14 2004 1010 0505 0001 3M02 606" << QString();
    QTest::newRow("GB") << "GB29 NWBK 6016 1331 9268 19" << QString();
    QTest::newRow("NL") << "NL91 ABNA 0417 1643 00" << QString();
    QTest::newRow("BE, shortest but one") << "BE68 5390 0754 7034" << QString();
    QTest::newRow("NO, shortest") << "NO93 8601 1117 947" << QString();
    QTest::newRow("MT, longest") << "MT84 MALT 0110 0001 2345 MTLC AST0 01S" << QString();
    QTest::newRow("PL") << "PL61 1090 1014 0000 0712 1981 2874" << QString();
    QTest::newRow("lower case, tab and no-break space")
        << "de89\t3704\u00a00044 0532 0130 00 " << QString();

    QTest::newRow("a digit changed") << "DE89 3704 0044 0532 0130 01" << wrongDigits;
    QTest::newRow("two digits swapped") << "DE89 3704 0044 0532 0103 00" << wrongDigits;
    QTest::newRow("check digits swapped") << "DE98 3704 0044 0532 0130 00" << wrongDigits;
    // Passes the remainder as DE97... does; no IBAN has 00, 01 or 99.
    QTest::newRow("check digits 00") << "DE00 3704 0044 0532 0100 43" << wrongDigits;
    QTest::newRow("a character short") << "DE89 3704 0044 0532 0130 0"
                                       << "Eine IBAN aus DE hat 22 Zeichen, diese hat 21.";
    QTest::newRow("a character more") << "AT61 1904 3002 3457 3201 1"
                                      << "Eine IBAN aus AT hat 20 Zeichen, diese hat 21.";
    QTest::newRow("outside SEPA") << "TR33 0006 1005 1978 6457 8413 26"
                                  << "TR ist kein Land des SEPA-Zahlungsraums.";
    QTest::newRow("letters as check digits") << "DEAB 3704 0044 0532 0130 00" << start;
    QTest::newRow("digit as country") << "D189 3704 0044 0532 0130 00" << start;
    QTest::newRow("too short to start") << "DE8" << start;
    QTest::newRow("a dash") << "DE89-3704-0044-0532-0130-00"
                            << "Eine IBAN besteht nur aus Buchstaben und Ziffern.";
    QTest::newRow("umlaut") << "DE89 3704 0044 0532 0130 0Ä"
                            << "Eine IBAN besteht nur aus Buchstaben und Ziffern.";
    QTest::newRow("sharp s, not read as SS") << "DE89 3704 0044 0532 0130 ß"
                                             << "Eine IBAN besteht nur aus Buchstaben und Ziffern.";
    QTest::newRow("blanks only") << " \t "
                                 << "Die IBAN fehlt.";
}

void TestBank::iban()
{
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    QCOMPARE(ibanRefusal(text), refusal);
}

void TestBank::ibanShown_data()
{
    QTest::addColumn<QString>("iban");
    QTest::addColumn<QString>("grouped");
    QTest::addColumn<QString>("masked");

    QTest::newRow("DE") << " de89370400440532013000" << GermanIban << "DE** **** **** **** **30 00";
    QTest::newRow("NO, a short last group") << "NO9386011117947"
                                            << "NO93 8601 1117 947"
                                            << "NO** **** ***7 947";
    QTest::newRow("too short to show any") << "DE8937"
                                           << "DE89 37"
                                           << "**** **";
}

void TestBank::ibanShown()
{
    QFETCH(QString, iban);
    QFETCH(QString, grouped);
    QFETCH(QString, masked);
    QCOMPARE(groupedIban(iban), grouped);
    QCOMPARE(maskedIban(iban), masked);
}

void TestBank::bic_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("8 characters") << "DEUTDEFF" << QString();
    QTest::newRow("11 characters") << "COBADEFFXXX" << QString();
    QTest::newRow("digits in location and branch") << "BKAUAT2W123" << QString();
    QTest::newRow("lower case with blanks") << " deut de ff 500 " << QString();

    QTest::newRow("7 characters") << "DEUTDEF"
                                  << "Eine BIC hat 8 oder 11 Zeichen, diese hat 7.";
    QTest::newRow("10 characters") << "DEUTDEFF50"
                                   << "Eine BIC hat 8 oder 11 Zeichen, diese hat 10.";
    QTest::newRow("empty") << ""
                           << "Eine BIC hat 8 oder 11 Zeichen, diese hat 0.";
    QTest::newRow("digit in the bank code")
        << "DEU1DEFF"
        << "Die ersten vier Zeichen einer BIC, die Bank, sind Buchstaben.";
    QTest::newRow("digit in the country")
        << "DEUTD1FF"
        << "Das fünfte und sechste Zeichen einer BIC, das Land, sind Buchstaben.";
    QTest::newRow("a dash") << "DEUT-EFF"
                            << "Eine BIC besteht nur aus Buchstaben und Ziffern.";
}

void TestBank::bic()
{
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    QCOMPARE(bicRefusal(text), refusal);
}

void TestBank::sepaText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("expected");

    QTest::newRow("umlauts") << "Jürgen Müller-Lüdenscheidt, ÄÖÜ" << 70
                             << "Juergen Mueller-Luedenscheidt, AeOeUe";
    QTest::newRow("sharp s") << "Straße ẞ" << 70 << "Strasse SS";
    QTest::newRow("umlaut typed as a + mark") << "Mu\u0308ller" << 70 << "Mueller";
    QTest::newRow("accents") << "José Ærø, Ça va, Ñandú" << 70 << "Jose Aero, Ca va, Nandu";
    QTest::newRow("Turkish") << "Şükrü Yılmaz Çağlar İnce" << 70 << "Suekrue Yilmaz Caglar Ince";
    QTest::newRow("Polish") << "Łukasz Żółć Wąś" << 70 << "Lukasz Zolc Was";
    QTest::newRow("allowed marks kept") << "A/B-C?D:E(F)G.H,I'J+K" << 70 << "A/B-C?D:E(F)G.H,I'J+K";
    QTest::newRow("typographic quote and dash") << "O’Brien – Söhne" << 70 << "O'Brien - Soehne";
    QTest::newRow("compatibility forms") << "ﬁnanz №1" << 70 << "finanz No1";
    QTest::newRow("others left out")
        << "Max & Moritz <GmbH> 100% ; \"x\" @home #1 *" << 70 << "Max Moritz GmbH 100 x home 1";
    QTest::newRow("blanks of any kind") << "  Anna\t\nvon\u00a0 Berg  " << 70 << "Anna von Berg";
    QTest::newRow("no Latin form at all") << "王伟" << 70 << "";
    QTest::newRow("cut") << "Abcdefghij" << 5 << "Abcde";
    QTest::newRow("cut before a blank") << "Anna Berg" << 5 << "Anna";
    QTest::newRow("cut after the umlaut's two letters") << "Müller" << 3 << "Mue";
}

void TestBank::sepaText()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, expected);
    QCOMPARE(bank::sepaText(text, maxLength), expected);
    // What it gives is in the set already.
    QCOMPARE(bank::sepaText(expected, maxLength), expected);
}

void TestBank::endToEndIdsStayApart_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    const QString longNumber(40, QLatin1Char('7'));
    QTest::newRow("long, differing at the end") << longNumber + "1" << longNumber + "2";
    QTest::newRow("long, one a character longer") << longNumber << longNumber + "7";
    QTest::newRow("a slash moved") << "12/345"
                                   << "123/45";
    QTest::newRow("a blank") << "12 345"
                             << "12345";
    QTest::newRow("umlaut and its spelling") << "Müller"
                                             << "Mueller";
}

void TestBank::endToEndIdsStayApart()
{
    QFETCH(QString, first);
    QFETCH(QString, second);

    const QString a = endToEndId(12, first);
    const QString b = endToEndId(12, second);
    QVERIFY2(a != b, qPrintable(a));
    for (const QString& id : {a, b}) {
        QVERIFY2(isSepaId(id), qPrintable(id));
        QVERIFY2(id.startsWith(QLatin1String("R12-")), qPrintable(id));
    }
    QCOMPARE(endToEndId(12, first), a);
}

void TestBank::idAndRemittance()
{
    // A number made of id characters that fits is kept as it is.
    QCOMPARE(endToEndId(12, QStringLiteral("K-17")), QStringLiteral("R12-K-17"));
    QCOMPARE(remittanceText(12, QDate(2026, 12, 24), QStringLiteral("K-17")),
             QStringLiteral("Rueckverguetung Abrechnung Nr. 12 vom 24.12.2026 Kd K-17"));
    const QString longText = remittanceText(12, QDate(2026, 12, 24), QString(200, u'ü'));
    QCOMPARE(longText.size(), MaxRemittanceLength);
}

void TestBank::workingDay_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("Wednesday") << QDate(2026, 1, 7) << QDate(2026, 1, 8);
    QTest::newRow("Friday") << QDate(2026, 1, 9) << QDate(2026, 1, 12);
    QTest::newRow("Saturday") << QDate(2026, 1, 10) << QDate(2026, 1, 12);
    QTest::newRow("before Good Friday 2027") << QDate(2027, 3, 25) << QDate(2027, 3, 30);
    QTest::newRow("Good Friday 2027") << QDate(2027, 3, 26) << QDate(2027, 3, 30);
    QTest::newRow("before Good Friday 2026") << QDate(2026, 4, 2) << QDate(2026, 4, 7);
    QTest::newRow("early Easter 2008") << QDate(2008, 3, 20) << QDate(2008, 3, 25);
    QTest::newRow("late Easter 2038") << QDate(2038, 4, 22) << QDate(2038, 4, 27);
    QTest::newRow("before 1 May") << QDate(2026, 4, 30) << QDate(2026, 5, 4);
    QTest::newRow("24 December, both holidays weekdays")
        << QDate(2025, 12, 24) << QDate(2025, 12, 29);
    QTest::newRow("24 December, holidays on the weekend")
        << QDate(2027, 12, 24) << QDate(2027, 12, 27);
    QTest::newRow("31 December") << QDate(2025, 12, 31) << QDate(2026, 1, 2);
    QTest::newRow("31 December, a Friday") << QDate(2027, 12, 31) << QDate(2028, 1, 3);
}

void TestBank::workingDay()
{
    QFETCH(QDate, today);
    QFETCH(QDate, expected);
    QCOMPARE(nextBankWorkingDay(today), expected);
}

void TestBank::transferFile()
{
    const TransferMessage message = sampleMessage();
    const TransferXml first = transferXml(message);
    QVERIFY2(first.result.ok(), qPrintable(first.result.error.description));
    QCOMPARE(transferXml(message).xml, first.xml);

    const Totals totals = readTotals(first.xml);
    const qint64 cents = 1234 + 5 + MaxTransferCents;
    const QString stated = QStringLiteral("3 1000000012.38");
    QCOMPARE(totals.stated, QStringList({stated, stated}));
    QCOMPARE(totals.transfers, 3);
    QCOMPARE(totals.cents, cents);
    QCOMPARE(totals.creditors,
             QStringList({QStringLiteral("Juergen Weiss"),
                          QStringLiteral("Zofia Wasowska-Zolkiewska ueber die Bueroadresse der "
                                         "Grosshandlung Lod"),
                          QStringLiteral("O'Brien")}));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Ueberweisungen.xml"));
    QVERIFY(writeTransferFile(path, first.xml).result.ok());
    const QString errors = sepaschema::validationErrors(path);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
}

void TestBank::refusedMessage_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no transfer") << Change([](TransferMessage& m) { m.transfers.clear(); })
                                 << "Es gibt keine Überweisung für die Datei.";
    QTest::newRow("amount 0") << Change([](TransferMessage& m) { m.transfers[1].cents = 0; })
                              << "Überweisung an Zofia Wąsowska-Żółkiewska über die Büroadresse "
                                 "der Großhandlung Łódź und Söhne in Gdańsk: Der Betrag muss "
                                 "größer als 0 € sein.";
    QTest::newRow("negative amount")
        << Change([](TransferMessage& m) { m.transfers[0].cents = -1; })
        << "Überweisung an Jürgen Weiß: Der Betrag muss größer als 0 € sein.";
    QTest::newRow("above the largest amount")
        << Change([](TransferMessage& m) { m.transfers[2].cents = MaxTransferCents + 1; })
        << "Überweisung an O’Brien: Der Betrag darf höchstens 999.999.999,99 € sein.";
    QTest::newRow("creditor's IBAN")
        << Change([](TransferMessage& m) { m.transfers[0].iban = "AT61 1904 3002 3457 3210"; })
        << "Überweisung an Jürgen Weiß: Die Prüfziffern der IBAN stimmen nicht.";
    QTest::newRow("creditor's BIC")
        << Change([](TransferMessage& m) { m.transfers[0].bic = "BKAUAT"; })
        << "Überweisung an Jürgen Weiß: Eine BIC hat 8 oder 11 Zeichen, diese hat 6.";
    QTest::newRow("creditor's name without Latin letters")
        << Change([](TransferMessage& m) { m.transfers[0].creditorName = "王伟"; })
        << "Überweisung an 王伟: Der Name fehlt oder hat kein Zeichen, das eine Überweisung "
           "tragen kann.";
    QTest::newRow("creditor without name")
        << Change([](TransferMessage& m) { m.transfers[2].creditorName.clear(); })
        << "Überweisung 3: Der Name fehlt oder hat kein Zeichen, das eine Überweisung tragen "
           "kann.";
    QTest::newRow("end-to-end id with a blank")
        << Change([](TransferMessage& m) { m.transfers[0].endToEndId = "R3 K-1"; })
        << "Überweisung an Jürgen Weiß: Die Referenz ist keine gültige Kennung.";
    QTest::newRow("end-to-end id too long")
        << Change([](TransferMessage& m) { m.transfers[0].endToEndId = QString(36, u'R'); })
        << "Überweisung an Jürgen Weiß: Die Referenz ist keine gültige Kennung.";
    QTest::newRow("debtor's IBAN")
        << Change([](TransferMessage& m) { m.debtorIban = "DE89 3704 0044 0532 0130"; })
        << "Auftraggeber: Eine IBAN aus DE hat 22 Zeichen, diese hat 20.";
    QTest::newRow("message id") << Change([](TransferMessage& m) { m.messageId.clear(); })
                                << "Die Kennung der Nachricht ist ungültig.";
    QTest::newRow("no execution date")
        << Change([](TransferMessage& m) { m.executionDate = QDate(); })
        << "Das Ausführungsdatum fehlt.";
}

void TestBank::refusedMessage()
{
    QFETCH(Change, change);
    QFETCH(QString, reason);

    TransferMessage message = sampleMessage();
    change(message);
    const TransferXml refused = transferXml(message);
    QVERIFY(!refused.result.ok());
    QCOMPARE(refused.result.error.description, reason);
    QVERIFY(refused.xml.isEmpty());
}

void TestBank::writtenFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray bytes = transferXml(sampleMessage()).xml;

    // An older file of the same name, readable by all, is replaced whole
    // and becomes private.
    const QString path = dir.filePath(QStringLiteral("Ueberweisungen.xml"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x'));
    old.close();
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);

    const WrittenFile written = writeTransferFile(path, bytes);
    QVERIFY2(written.result.ok(), qPrintable(written.result.error.description));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray read = file.readAll();
    QCOMPARE(read, bytes);
    QCOMPARE(
        written.sha256,
        QString::fromLatin1(QCryptographicHash::hash(read, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(modeOf(path), 0600u);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             QStringList{QStringLiteral("Ueberweisungen.xml")});

    const QString nowhere = dir.filePath(QStringLiteral("fehlt/Ueberweisungen.xml"));
    const WrittenFile failed = writeTransferFile(nowhere, bytes);
    QVERIFY(!failed.result.ok());
    QVERIFY2(failed.result.error.description.startsWith(
                 QStringLiteral("Die Datei %1 kann nicht angelegt werden: ")
                     .arg(QDir::toNativeSeparators(nowhere))),
             qPrintable(failed.result.error.description));
    QVERIFY(!QFile::exists(nowhere));
}

QTEST_GUILESS_MAIN(TestBank)
#include "tst_bank.moc"
