#include "support/fixture.h"
#include "support/payoutdata.h"
#include "support/payoutwindow.h"
#include "support/scopedsettings.h"
#include "support/widgets.h"

#include "core/bank/bankstore.h"
#include "core/payout/filerun.h"
#include "core/payout/ledgerstore.h"
#include "core/rates/rates.h"
#include "gui/payout/Form_Auszahlungen.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"

#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QXmlStreamReader>

using messages::Answer;

namespace {

using payoutdata::family;
using payoutwindow::recipientList;

const QDateTime Christmas(QDate(2026, 12, 24), QTime(10, 0));
const QString OttoIban = QStringLiteral("DE89370400440532013000");
const QString AnnaIban = QStringLiteral("AT611904300234573201");
const QString OwnIban = QStringLiteral("FR1420041010050500013M02606");
const QString OttoStored =
    QStringLiteral("Die Bankverbindung von K1 Herr Otto Oben ist gespeichert (IBAN DE** **** "
                   "**** **** **30 00).");

Form_Auszahlungen* openPayouts(TestEnv& env)
{
    env.mainWindow()->findChild<QAction*>(QStringLiteral("menu_auszahlungen"))->trigger();
    return Windows::instance().loaded<Form_Auszahlungen>();
}

QLineEdit* box(QWidget* form, const char* name)
{
    return widgets::child<QLineEdit>(form, name);
}

QString textOf(QWidget* form, const char* label)
{
    return widgets::child<QLabel>(form, label)->text();
}

// Types over the box's text as the user does.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

void chooseRecipient(QWidget* form, int row)
{
    QTreeView* view = recipientList(form);
    view->setCurrentIndex(view->model()->index(row, 0));
}

// Books the family's first run, Otto 6,10 € and Anna 2,10 €, on Christmas.
void bookRun(const QString& path, payout::RunKind kind = payout::RunKind::Book, int cancels = 0)
{
    payout::RunRequest r;
    r.kind = kind;
    r.cancels = cancels;
    r.date = Christmas.date();
    r.rates = accounting::defaultRates();
    QVERIFY(payout::runOnFile(path, r).result);
}

void storeOwnAccount(const QString& path)
{
    payout::Vorgaben v = payoutdata::ledgerOf(path).vorgaben;
    v.Auftraggeber = QStringLiteral("Muster GmbH");
    v.AuftraggeberIBAN = OwnIban;
    QVERIFY(payout::fileLedger(path)->writeVorgaben(v));
}

void storeDetails(const QString& path, qint32 id, const QString& holder, const QString& iban)
{
    QVERIFY(bank::fileBank(path)->write(bank::detailsOf(id, holder, iban, QString())));
}

bank::BankRead bankRead(const QString& path)
{
    bank::BankRead read;
    if (!bank::fileBank(path)->read(read))
        qWarning("the bank details cannot be read");
    return read;
}

// An account as "holder|IBAN|BIC".
QString accountText(const bank::Bankverbindung& k)
{
    return QStringList{k.Kontoinhaber, k.IBAN, k.BIC}.join('|');
}

QString boxesText(QWidget* form)
{
    return QStringList{box(form, "Text_Kontoinhaber")->text(), box(form, "Text_IBAN")->text(),
                       box(form, "Text_BIC")->text()}
        .join('|');
}

// What a transfer file states: "NbOfTxs CtrlSum" of its header and of its
// block, the execution date, and every IBAN, the debtor's first.
struct FileContent
{
    QStringList totals;
    QString execution;
    QStringList ibans;
};

FileContent readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    FileContent content;
    QXmlStreamReader reader(&file);
    QString count;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        if (name == QLatin1String("NbOfTxs"))
            count = reader.readElementText();
        else if (name == QLatin1String("CtrlSum"))
            content.totals << count + ' ' + reader.readElementText();
        else if (name == QLatin1String("ReqdExctnDt") && reader.readNextStartElement())
            content.execution = reader.readElementText();
        else if (name == QLatin1String("IBAN"))
            content.ibans << reader.readElementText();
    }
    if (reader.hasError())
        content.totals << reader.errorString();
    return content;
}

} // namespace

class TestBankWindow : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void detailsTypedForTwoRecruitersAreStoredNormalised();
    void wrongDetailsAreRefusedWhereTypedAndNotStored_data();
    void wrongDetailsAreRefusedWhereTypedAndNotStored();
    void emptyingTheDetailsRemovesThemAfterAsking_data();
    void emptyingTheDetailsRemovesThemAfterAsking();
    void anyCustomerByHisNumber_data();
    void anyCustomerByHisNumber();
    void transferFileLeavesOutWhoHasNoDetails_data();
    void transferFileLeavesOutWhoHasNoDetails();
    void transferFileMadeAgainReplacesAndCounts();
    void transferFileIsRefused_data();
    void transferFileIsRefused();
    void ownAccountIsStoredWithTheSettings_data();
    void ownAccountIsStoredWithTheSettings();
};

void TestBankWindow::initTestCase()
{
    fonts::installSubstitutions();
}

void TestBankWindow::init()
{
    Fixture::init();
    accounting::setCurrentRates(accounting::defaultRates());
}

void TestBankWindow::detailsTypedForTwoRecruitersAreStoredNormalised()
{
    const FakeClock clock(Christmas);
    QVERIFY(env().createStore(family()));
    bookRun(env().dbPath());
    Form_Auszahlungen* form = openPayouts(env());
    QCOMPARE(textOf(form, "Label_KundeName"), QString("Kein Kunde gewählt"));
    QVERIFY(!box(form, "Text_IBAN")->isEnabled());

    // Otto, typed with blanks and in lower case; the IBAN is shown in groups
    // once it is left.
    chooseRecipient(form, 1);
    QCOMPARE(box(form, "Text_Kunde")->text(), QString("K1"));
    QCOMPARE(textOf(form, "Label_KundeName"), QString("Herr Otto Oben"));
    QCOMPARE(boxesText(form), QString("||"));
    typeInto(box(form, "Text_Kontoinhaber"), "Otto  Oben ");
    typeInto(box(form, "Text_IBAN"), "de89 3704 0044 0532 0130 00");
    QTest::keyClick(box(form, "Text_IBAN"), Qt::Key_Tab);
    QCOMPARE(box(form, "Text_IBAN")->text(), QString("DE89 3704 0044 0532 0130 00"));
    QCOMPARE(form->focusWidget(), box(form, "Text_BIC"));
    QTest::keyClicks(box(form, "Text_BIC"), "cobadeffxxx");
    rec().expect(OttoStored);
    widgets::click(form, "Cmd_Bank");

    // Anna, without blanks and without BIC.
    chooseRecipient(form, 2);
    QCOMPARE(boxesText(form), QString("||"));
    typeInto(box(form, "Text_Kontoinhaber"), "Anna Berg");
    typeInto(box(form, "Text_IBAN"), AnnaIban);
    rec().expect("Die Bankverbindung von K2 Herr Anna Berg ist gespeichert (IBAN AT** **** **** "
                 "**** 3201).");
    widgets::click(form, "Cmd_Bank");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(boxesText(form), QString("Anna Berg|AT61 1904 3002 3457 3201|"));

    const bank::BankRead read = bankRead(env().dbPath());
    QCOMPARE(read.konten.size(), 2);
    QCOMPARE(accountText(read.konten.value(1)), "Otto Oben|" + OttoIban + "|COBADEFFXXX");
    QCOMPARE(accountText(read.konten.value(2)), "Anna Berg|" + AnnaIban + "|");
    // Choosing Otto again shows his, and the first row, all of them, keeps
    // what is shown.
    chooseRecipient(form, 1);
    QCOMPARE(boxesText(form), QString("Otto Oben|DE89 3704 0044 0532 0130 00|COBADEFFXXX"));
    chooseRecipient(form, 0);
    QCOMPARE(textOf(form, "Label_KundeName"), QString("Herr Otto Oben"));

    // No message box showed more of an IBAN than its last four characters.
    for (const messages::Message& m : rec().shown()) {
        QVERIFY2(!m.text.contains("3704") && !m.text.contains("1904"), qPrintable(m.text));
        QCOMPARE(m.icon, messages::Icon::Information);
    }
}

void TestBankWindow::wrongDetailsAreRefusedWhereTypedAndNotStored_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how"); // the key, or saving
    QTest::addColumn<QString>("refusal");
    QTest::newRow("check digits, Enter") << "Text_IBAN"
                                         << "DE89 3704 0044 0532 0130 01"
                                         << "Enter"
                                         << "Die Prüfziffern der IBAN stimmen nicht.";
    QTest::newRow("length of the country, Tab") << "Text_IBAN"
                                                << "de89 3704 0044 0532 0130 0"
                                                << "Tab"
                                                << "Eine IBAN aus DE hat 22 Zeichen, diese hat 21.";
    QTest::newRow("characters, saving") << "Text_IBAN"
                                        << "DE89-3704-0044-0532-0130-00"
                                        << "Save"
                                        << "Eine IBAN besteht nur aus Buchstaben und Ziffern.";
    QTest::newRow("outside SEPA, saving") << "Text_IBAN"
                                          << "US64 SVBK US6S 3300 9673 8637"
                                          << "Save"
                                          << "US ist kein Land des SEPA-Zahlungsraums.";
    QTest::newRow("IBAN missing, saving") << "Text_IBAN"
                                          << ""
                                          << "Save"
                                          << "Die IBAN fehlt.";
    QTest::newRow("BIC of 9, Tab") << "Text_BIC"
                                   << "COBADEFFX"
                                   << "Tab"
                                   << "Eine BIC hat 8 oder 11 Zeichen, diese hat 9.";
    QTest::newRow("BIC's bank code, saving")
        << "Text_BIC"
        << "C0BADEFF"
        << "Save"
        << "Die ersten vier Zeichen einer BIC, die Bank, sind Buchstaben.";
    QTest::newRow("holder missing, saving")
        << "Text_Kontoinhaber"
        << ""
        << "Save"
        << "Bitte den Kontoinhaber eingeben, wie die Bank ihn kennt.";
}

void TestBankWindow::wrongDetailsAreRefusedWhereTypedAndNotStored()
{
    QFETCH(QString, boxName);
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(QString, refusal);
    QVERIFY(env().createStore(family()));
    bookRun(env().dbPath());
    Form_Auszahlungen* form = openPayouts(env());
    chooseRecipient(form, 1);
    box(form, "Text_Kontoinhaber")->setText("Otto Oben");
    box(form, "Text_IBAN")->setText(OttoIban);
    QLineEdit* wrong = box(form, boxName.toLatin1().constData());
    typeInto(wrong, typed);

    rec().expect(refusal);
    if (how == "Enter")
        QTest::keyClick(wrong, Qt::Key_Return);
    else if (how == "Tab")
        QTest::keyClick(wrong, Qt::Key_Tab);
    else
        widgets::click(form, "Cmd_Bank");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().first().icon, messages::Icon::Warning);
    // The box keeps the text, selected to be typed over, and the focus.
    QCOMPARE(wrong->text(), typed);
    QCOMPARE(wrong->selectedText(), typed);
    QCOMPARE(form->focusWidget(), wrong);
    QVERIFY(bankRead(env().dbPath()).konten.isEmpty());
}

void TestBankWindow::emptyingTheDetailsRemovesThemAfterAsking_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::newRow("Ja removes") << Answer::Yes;
    QTest::newRow("Nein keeps them") << Answer::No;
}

void TestBankWindow::emptyingTheDetailsRemovesThemAfterAsking()
{
    QFETCH(Answer, answer);
    QVERIFY(env().createStore(family()));
    bookRun(env().dbPath());
    storeDetails(env().dbPath(), 1, "Otto Oben", OttoIban);
    Form_Auszahlungen* form = openPayouts(env());
    chooseRecipient(form, 1);
    QCOMPARE(boxesText(form), QString("Otto Oben|DE89 3704 0044 0532 0130 00|"));
    for (const char* name : {"Text_Kontoinhaber", "Text_IBAN", "Text_BIC"})
        typeInto(box(form, name), " ");

    rec().expect("Soll die Bankverbindung von K1 Herr Otto Oben (IBAN DE** **** **** **** **30 "
                 "00) gelöscht werden ?",
                 answer);
    if (answer == Answer::Yes)
        rec().expect("Die Bankverbindung von K1 Herr Otto Oben ist gelöscht.");
    widgets::click(form, "Cmd_Bank");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().first().icon, messages::Icon::Question);
    const bank::BankRead read = bankRead(env().dbPath());
    QCOMPARE(read.konten.contains(1), answer == Answer::No);
    if (answer == Answer::Yes)
        QCOMPARE(boxesText(form), QString("||"));
}

void TestBankWindow::anyCustomerByHisNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found"); // the name shown, or empty
    QTest::addColumn<QString>("refusal");
    QTest::newRow("in lower case, not a recipient") << "k3"
                                                    << "Herr Bernd Cramer"
                                                    << "";
    QTest::newRow("nobody") << "K9"
                            << ""
                            << "Einen Kunden mit der Kundennummer K9 gibt es nicht.";
    QTest::newRow("two customers") << " K4"
                                   << ""
                                   << "Die Kundennummer K4 haben 2 Kunden. Bitte den Kunden in der "
                                      "Liste der Empfänger wählen.";
}

void TestBankWindow::anyCustomerByHisNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, found);
    QFETCH(QString, refusal);
    QList<Kundensatz> customers = family();
    customers << numbered(customer(5, "Doris", "Dorn"), "K4");
    QVERIFY(env().createStore(customers));
    bookRun(env().dbPath());
    Form_Auszahlungen* form = openPayouts(env());
    chooseRecipient(form, 1);
    QVERIFY(box(form, "Text_IBAN")->isEnabled());

    // A number typed leaves the recipient shown until it is taken with Enter.
    QLineEdit* number = box(form, "Text_Kunde");
    typeInto(number, typed);
    QVERIFY(!box(form, "Text_IBAN")->isEnabled());
    if (!refusal.isEmpty())
        rec().expect(refusal);
    QTest::keyClick(number, Qt::Key_Return);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    if (found.isEmpty()) {
        QCOMPARE(textOf(form, "Label_KundeName"), QString("Kein Kunde gewählt"));
        QVERIFY(!widgets::child<QPushButton>(form, "Cmd_Bank")->isEnabled());
        QCOMPARE(form->focusWidget(), number);
        return;
    }
    QCOMPARE(textOf(form, "Label_KundeName"), found);
    QCOMPARE(number->text(), QString("K3"));
    typeInto(box(form, "Text_Kontoinhaber"), "Bernd Cramer");
    typeInto(box(form, "Text_IBAN"), OttoIban);
    rec().expectStartingWith("Die Bankverbindung von K3 Herr Bernd Cramer ist gespeichert");
    widgets::click(form, "Cmd_Bank");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(bankRead(env().dbPath()).konten.value(3).Kontoinhaber, QString("Bernd Cramer"));
}

void TestBankWindow::transferFileLeavesOutWhoHasNoDetails_data()
{
    QTest::addColumn<bool>("annaHasDetails");
    QTest::addColumn<Answer>("leaveOut"); // the answer to the question who is left out
    QTest::addColumn<bool>("fileChosen");
    QTest::addColumn<QStringList>("creditors"); // the IBANs paid; none: no file
    QTest::newRow("both have details")
        << true << Answer::Ok << true << QStringList{OttoIban, AnnaIban};
    QTest::newRow("Anna left out, Ja") << false << Answer::Yes << true << QStringList{OttoIban};
    QTest::newRow("Anna left out, Nein") << false << Answer::No << true << QStringList();
    QTest::newRow("file dialog cancelled") << true << Answer::Ok << false << QStringList();
}

void TestBankWindow::transferFileLeavesOutWhoHasNoDetails()
{
    QFETCH(bool, annaHasDetails);
    QFETCH(Answer, leaveOut);
    QFETCH(bool, fileChosen);
    QFETCH(QStringList, creditors);
    const FakeClock clock(Christmas);
    QVERIFY(env().createStore(family()));
    bookRun(env().dbPath());
    storeOwnAccount(env().dbPath());
    storeDetails(env().dbPath(), 1, "Otto Oben", OttoIban);
    if (annaHasDetails)
        storeDetails(env().dbPath(), 2, "Anna Berg", AnnaIban);
    Form_Auszahlungen* form = openPayouts(env());
    QCOMPARE(textOf(form, "Label_Dateien"), QString("noch nicht erstellt"));
    // Christmas and Boxing Day are no bank working days, the 27th a Sunday.
    QCOMPARE(widgets::child<QDateEdit>(form, "Date_Ausfuehrung")->date(), QDate(2026, 12, 28));

    const QString path = env().path("Überweisungen");
    if (!annaHasDetails)
        rec().expect("Ohne Bankverbindung und darum nicht in der Überweisungsdatei (1 "
                     "Auszahlung, zusammen 2,10 €):\nK2 Anna Berg: 2,10 €\n\nSoll die "
                     "Überweisungsdatei ohne sie erstellt werden ?",
                     leaveOut);
    if (leaveOut != Answer::No)
        rec().expectSaveFile(fileChosen ? path : QString());
    const QString sum = annaHasDetails ? "8,20" : "6,10";
    if (!creditors.isEmpty())
        rec().expect(QString("Die Überweisungsdatei des Laufs Nr. 1 ist gespeichert: %1, "
                             "zusammen %2 €, auszuführen am 28.12.2026.\n\n%3.xml")
                         .arg(annaHasDetails ? "2 Überweisungen" : "1 Überweisung", sum, path));
    widgets::click(form, "Cmd_Ueberweisung");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));

    const bank::BankRead read = bankRead(env().dbPath());
    if (creditors.isEmpty()) {
        QVERIFY(QDir(env().folder()).entryList({"*.xml"}).isEmpty());
        QVERIFY(read.dateien.isEmpty());
        QCOMPARE(textOf(form, "Label_Dateien"), QString("noch nicht erstellt"));
        return;
    }
    QCOMPARE(QFileInfo(rec().saveProposals().value(0)).fileName(),
             QString("Überweisungen Nr. 1 24.12.2026.xml"));
    const FileContent file = readFile(path + ".xml");
    const QString stated =
        QString("%1 %2").arg(creditors.size()).arg(QString(sum).replace(',', '.'));
    QCOMPARE(file.totals, QStringList({stated, stated}));
    QCOMPARE(file.execution, QString("2026-12-28"));
    QCOMPARE(file.ibans, QStringList{OwnIban} + creditors);
    QCOMPARE(read.dateien.size(), 1);
    QCOMPARE(textOf(form, "Label_Dateien"), QString("erstellt am 24.12.2026 um 10:00"));
}

void TestBankWindow::transferFileMadeAgainReplacesAndCounts()
{
    FakeClock clock(Christmas);
    QVERIFY(env().createStore(family()));
    bookRun(env().dbPath());
    storeOwnAccount(env().dbPath());
    storeDetails(env().dbPath(), 1, "Otto Oben", OttoIban);
    storeDetails(env().dbPath(), 2, "Anna Berg", AnnaIban);
    Form_Auszahlungen* form = openPayouts(env());
    const QString path = env().path("Überweisungen.xml");
    rec().expectSaveFile(path);
    rec().expectStartingWith("Die Überweisungsdatei des Laufs Nr. 1 ist gespeichert");
    widgets::click(form, "Cmd_Ueberweisung");
    QFile first(path);
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray before = first.readAll();

    // The next day, to the same file: asked before it is replaced, the same
    // message made again.
    clock.set(Christmas.addDays(1).addSecs(3600));
    const QString replace = "Die Datei \"" + QDir::toNativeSeparators(path) +
                            "\" ist bereits vorhanden.\nSoll sie ersetzt werden ?";
    rec().expectSaveFile(path);
    rec().expect(replace, Answer::No);
    rec().expectSaveFile(path);
    rec().expect(replace, Answer::Yes);
    rec().expectStartingWith("Die Überweisungsdatei des Laufs Nr. 1 ist gespeichert");
    widgets::click(form, "Cmd_Ueberweisung");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QFile second(path);
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), before);
    QCOMPARE(bankRead(env().dbPath()).dateien.size(), 2);
    QCOMPARE(textOf(form, "Label_Dateien"),
             QString("2-mal erstellt, zuletzt am 25.12.2026 um 11:00"));
}

void TestBankWindow::transferFileIsRefused_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<int>("run");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("no own account")
        << "no own account" << 1
        << "Für die Überweisungsdatei fehlt das eigene Konto: Bitte den Auftraggeber und seine "
           "IBAN bei den Einstellungen der Auszahlungen eintragen.";
    QTest::newRow("own account typed, not stored")
        << "own account typed" << 1
        << "Das eigene Konto in den Vorgaben ist geändert, aber noch nicht gespeichert. Bitte "
           "zuerst die Vorgaben speichern.";
    QTest::newRow("nobody has details")
        << "no details" << 1
        << "Keine Auszahlung des Laufs Nr. 1 hat eine Bankverbindung; es gibt nichts zu "
           "überweisen.";
    QTest::newRow("cancelled run") << "cancelled" << 1
                                   << "Der Lauf Nr. 1 ist durch den Lauf Nr. 2 storniert; für "
                                      "ihn gibt es keine Überweisungsdatei mehr.";
    QTest::newRow("a cancellation") << "cancelled" << 2
                                    << "Der Lauf Nr. 2 storniert den Lauf Nr. 1 und zahlt nichts "
                                       "aus; für ihn gibt es keine Überweisungsdatei.";
    QTest::newRow("execution day passed")
        << "yesterday" << 1
        << "Der Ausführungstag 23.12.2026 ist schon vorbei. Bitte einen Tag ab heute wählen.";
}

void TestBankWindow::transferFileIsRefused()
{
    QFETCH(QString, setUp);
    QFETCH(int, run);
    QFETCH(QString, refusal);
    const FakeClock clock(Christmas);
    QVERIFY(env().createStore(family()));
    bookRun(env().dbPath());
    if (setUp == "cancelled")
        bookRun(env().dbPath(), payout::RunKind::Cancel, 1);
    if (setUp != "no own account")
        storeOwnAccount(env().dbPath());
    if (setUp != "no details")
        storeDetails(env().dbPath(), 1, "Otto Oben", OttoIban);
    Form_Auszahlungen* form = openPayouts(env());
    QTreeWidget* runs = payoutwindow::runList(form);
    runs->setCurrentItem(runs->topLevelItem(run - 1));
    if (setUp == "own account typed")
        box(form, "Text_AuftraggeberIBAN")->setText(OttoIban);
    if (setUp == "yesterday")
        widgets::child<QDateEdit>(form, "Date_Ausfuehrung")->setDate(QDate(2026, 12, 23));

    rec().expect(refusal);
    widgets::click(form, "Cmd_Ueberweisung");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().first().icon, messages::Icon::Warning);
    QVERIFY(rec().saveProposals().isEmpty());
    QVERIFY(bankRead(env().dbPath()).dateien.isEmpty());
}

void TestBankWindow::ownAccountIsStoredWithTheSettings_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("iban");
    QTest::addColumn<QString>("bic");
    QTest::addColumn<QString>("refusal"); // empty: stored
    QTest::addColumn<QString>("faulty");  // the box that gets the focus
    QTest::newRow("blanks and lower case") << " Muster  GmbH"
                                           << "fr14 2004 1010 0505 0001 3m02 606"
                                           << "cobadeffxxx"
                                           << ""
                                           << "";
    QTest::newRow("wrong IBAN") << "Muster GmbH"
                                << "FR14 2004 1010 0505 0001 3M02 605"
                                << ""
                                << "Die Prüfziffern der IBAN stimmen nicht."
                                << "Text_AuftraggeberIBAN";
    QTest::newRow("wrong BIC") << "Muster GmbH" << OwnIban << "COBADEF"
                               << "Eine BIC hat 8 oder 11 Zeichen, diese hat 7."
                               << "Text_AuftraggeberBIC";
    QTest::newRow("no holder") << "" << OwnIban << ""
                               << "Bitte den Kontoinhaber eingeben, wie die Bank ihn kennt."
                               << "Text_Auftraggeber";
}

void TestBankWindow::ownAccountIsStoredWithTheSettings()
{
    QFETCH(QString, holder);
    QFETCH(QString, iban);
    QFETCH(QString, bic);
    QFETCH(QString, refusal);
    QFETCH(QString, faulty);
    QVERIFY(env().createStore(family()));
    Form_Auszahlungen* form = openPayouts(env());
    box(form, "Text_Auftraggeber")->setText(holder);
    box(form, "Text_AuftraggeberIBAN")->setText(iban);
    box(form, "Text_AuftraggeberBIC")->setText(bic);
    rec().expect(refusal.isEmpty() ? QString("Die Vorgaben sind gespeichert.") : refusal);
    widgets::click(form, "Cmd_Speichern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));

    const payout::Vorgaben stored = payoutdata::ledgerOf(env().dbPath()).vorgaben;
    if (!refusal.isEmpty()) {
        QCOMPARE(form->focusWidget(), box(form, faulty.toLatin1().constData()));
        QCOMPARE(stored.AuftraggeberIBAN, QString());
        return;
    }
    QCOMPARE(QStringList({stored.Auftraggeber, stored.AuftraggeberIBAN, stored.AuftraggeberBIC}),
             QStringList({"Muster GmbH", OwnIban, "COBADEFFXXX"}));
    // A window built anew shows them, the IBAN in groups.
    form->close();
    widgets::deleteClosed();
    form = openPayouts(env());
    QCOMPARE(box(form, "Text_AuftraggeberIBAN")->text(),
             QString("FR14 2004 1010 0505 0001 3M02 606"));
    QCOMPARE(box(form, "Text_Auftraggeber")->text(), QString("Muster GmbH"));
}

QTEST_MAIN(TestBankWindow)
#include "tst_bankwindow.moc"
