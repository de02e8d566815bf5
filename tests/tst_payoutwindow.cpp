#include "support/fakeprinter.h"
#include "support/fixture.h"
#include "support/payoutdata.h"
#include "support/payoutwindow.h"
#include "support/scopedsettings.h"
#include "support/sqlconnection.h"
#include "support/widgets.h"

#include "core/payout/filerun.h"
#include "core/payout/plan.h"
#include "core/payout/statement.h"
#include "core/rates/rates.h"
#include "gui/conversion/busywindow.h"
#include "gui/output/Form_Drucken.h"
#include "gui/payout/Form_Auszahlungen.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTreeView>
#include <QTreeWidget>

using messages::Answer;

namespace {

using payoutdata::family;
using payoutdata::ledgerOf;
using payoutwindow::recipientList;
using payoutwindow::runList;
using payoutwindow::runRows;

const QDateTime Christmas(QDate(2026, 12, 24), QTime(10, 0));

const QString FamilySums = QStringLiteral("Posten: 4 neu, 0 geändert, 0 entfällt, zusammen 8,20 €\n"
                                          "Auszahlungen: 2 Empfänger, zusammen 8,20 €");

QLineEdit* minimumBox(QWidget* form)
{
    return widgets::child<QLineEdit>(form, "Text_Mindestbetrag");
}

// The recipients list's rows: customer number, name and payout.
QStringList recipientRows(QWidget* form)
{
    QStringList rows;
    QAbstractItemModel* model = recipientList(form)->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList columns;
        for (int c = 0; c < model->columnCount(); ++c)
            columns << model->index(r, c).data().toString();
        rows << columns.join('|');
    }
    return rows;
}

void chooseRecipient(QWidget* form, int row)
{
    QTreeView* view = recipientList(form);
    view->setCurrentIndex(view->model()->index(row, 0));
}

// A clock that holds a payout run on its worker thread where the run asks
// for the time, until the test lets it go on.
class HeldClock : public calendar::Clock
{
public:
    explicit HeldClock(const QDateTime& now) : m_now(now), m_previous(calendar::install(this)) {}
    ~HeldClock() override
    {
        m_go.release(100);
        calendar::install(m_previous);
    }
    HeldClock(const HeldClock&) = delete;
    HeldClock& operator=(const HeldClock&) = delete;

    QDate today() const override { return m_now.date(); }
    QDateTime now() const override
    {
        if (QThread::currentThread() != qApp->thread())
            m_go.acquire();
        return m_now;
    }
    // Lets one wait go on.
    void letGo() { m_go.release(); }

private:
    QDateTime m_now;
    mutable QSemaphore m_go;
    calendar::Clock* m_previous;
};

} // namespace

class TestPayoutWindow : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensFromMenuWithNamesKeysAndTabOrder();
    void fitsTheMainWindowAndGrowsWithIt();
    void dryRunBooksNothingAndShowsItsStatements();
    void runAsksFirstWithTheSums_data();
    void runAsksFirstWithTheSums();
    void statementsOfARunInThePreviewAndAsPdf();
    void payoutListInThePreview();
    void cancellationAsksAndBooksTheOpposite_data();
    void cancellationAsksAndBooksTheOpposite();
    void cancellationOfARunOvertakenMeanwhileIsRefused();
    void wrongMinimumIsRefusedWhereTyped_data();
    void wrongMinimumIsRefusedWhereTyped();
    void settingsAreStored();
    void runBeforeTheLatestRunsDateIsRefused();
    void busyWindowCountsAndCancelsBeforeBooking();
};

void TestPayoutWindow::initTestCase()
{
    fonts::installSubstitutions();
}

void TestPayoutWindow::init()
{
    Fixture::init();
    accounting::setCurrentRates(accounting::defaultRates());
}

void TestPayoutWindow::cleanup()
{
    busywindow::installShownHook(nullptr);
    busywindow::setDelay(1000);
    Fixture::cleanup();
}

namespace {

Form_Auszahlungen* openPayouts(TestEnv& env)
{
    env.mainWindow()->findChild<QAction*>(QStringLiteral("menu_auszahlungen"))->trigger();
    return Windows::instance().loaded<Form_Auszahlungen>();
}

} // namespace

void TestPayoutWindow::opensFromMenuWithNamesKeysAndTabOrder()
{
    QVERIFY(env().createStore(family()));
    Form_Auszahlungen* form = openPayouts(env());
    QVERIFY(form && form->isVisible());
    QCOMPARE(form->windowTitle(), QString("Auszahlungen"));
    QCOMPARE(env().mainWindow()->mdiArea()->activeSubWindow(), form);
    QCOMPARE(form->focusWidget(), runList(form));

    QStringList order;
    QWidget* w = runList(form);
    do {
        // The date box's own line edit is part of it.
        if ((w->focusPolicy() & Qt::TabFocus) && form->client()->isAncestorOf(w) &&
            w->isEnabled() && !w->objectName().startsWith("qt_"))
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != runList(form) && order.size() < 30);
    // Without a run, nobody's bank details are shown and there is no file.
    QCOMPARE(order,
             QStringList({"List_Laeufe", "Date_Ausfuehrung", "List_Empfaenger", "Text_Kunde",
                          "Text_Mindestbetrag", "Text_Firma1", "Text_Firma2", "Text_Firma3",
                          "Text_Firma4", "Text_Auftraggeber", "Text_AuftraggeberIBAN",
                          "Text_AuftraggeberBIC", "Cmd_Speichern", "Cmd_Probelauf", "Cmd_Lauf"}));

    // Every control a screen reader meets has a name, and no access key is
    // taken twice, by the window or by the menu bar.
    QStringList unnamed;
    for (QWidget* control : form->client()->findChildren<QWidget*>()) {
        const bool input = qobject_cast<QAbstractItemView*>(control) ||
                           qobject_cast<QLineEdit*>(control) || qobject_cast<QLabel*>(control) ||
                           qobject_cast<QAbstractButton*>(control);
        const auto* label = qobject_cast<QLabel*>(control);
        const bool named = !control->accessibleName().isEmpty() ||
                           (label && !label->text().isEmpty()) ||
                           (qobject_cast<QAbstractButton*>(control) &&
                            !static_cast<QAbstractButton*>(control)->text().isEmpty());
        if (input && !control->objectName().isEmpty() && !named &&
            !control->objectName().startsWith("qt_"))
            unnamed << control->objectName();
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    QStringList keys;
    for (QAction* a : env().mainWindow()->menuBar()->actions())
        keys << QKeySequence::mnemonic(a->text()).toString();
    for (QWidget* control : form->client()->findChildren<QWidget*>()) {
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(control))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(control))
            text = l->text();
        else if (auto* g = qobject_cast<QGroupBox*>(control))
            text = g->title();
        if (const QString key = QKeySequence::mnemonic(text).toString(); !key.isEmpty())
            keys << key;
    }
    QStringList twice;
    for (const QString& key : keys) {
        if (keys.count(key) > 1 && !twice.contains(key))
            twice << key;
    }
    QVERIFY2(twice.isEmpty(), qPrintable(keys.join(' ')));
    QCOMPARE(keys.size(), 7 + 16);

    // Its own keys are the window's, before the menu's.
    QTest::keyClick(form->focusWidget(), Qt::Key_P, Qt::AltModifier);
    QVERIFY(runRows(form).value(0).endsWith("Probelauf, nicht gebucht"));
}

void TestPayoutWindow::fitsTheMainWindowAndGrowsWithIt()
{
    QVERIFY(env().createStore(family()));
    Form_Auszahlungen* form = openPayouts(env());
    QCOMPARE(form->clientSize(), twips::size(11640, 7800));
    const QRect area(QPoint(0, 0), env().mainWindow()->mdiArea()->viewport()->size());
    QVERIFY2(area.contains(form->geometry()),
             qPrintable(QStringLiteral("%1x%2").arg(form->width()).arg(form->height())));
    // Every control lies inside the window.
    const QRect inner(QPoint(0, 0), form->clientSize());
    for (QWidget* control : form->client()->findChildren<QWidget*>()) {
        if (control->parentWidget() == form->client() && control->isVisible())
            QVERIFY2(inner.contains(control->geometry()), qPrintable(control->objectName()));
    }

    QWidget* settings = widgets::child<QWidget>(form, "Frame_Vorgaben");
    const QSize runs = runList(form)->size();
    const QSize recipients = recipientList(form)->size();
    const QRect before = settings->geometry();
    form->setClientSize(form->clientSize() + QSize(200, 100));
    QTRY_COMPARE(runList(form)->size(), runs + QSize(200, 50));
    QCOMPARE(recipientList(form)->size(), recipients + QSize(200, 50));
    QCOMPARE(settings->geometry(), before.translated(200, 0));
}

void TestPayoutWindow::dryRunBooksNothingAndShowsItsStatements()
{
    const FakeClock clock(Christmas);
    QVERIFY(env().createStore(family()));
    Form_Auszahlungen* form = openPayouts(env());
    QVERIFY(runRows(form).isEmpty());
    QVERIFY(!widgets::child<QPushButton>(form, "Cmd_Abrechnungen")->isEnabled());

    widgets::click(form, "Cmd_Probelauf");
    QCOMPARE(widgets::child<QLabel>(form, "Label_Probelauf")->text(),
             "Probelauf: Lauf Nr. 1 vom 24.12.2026, nicht gebucht\n\n" + FamilySums);
    QCOMPARE(runRows(form), QStringList{"1|24.12.2026|2|8,20|Probelauf, nicht gebucht"});
    QCOMPARE(recipientRows(form), QStringList({"|Alle 2 Empfänger|8,20", "K1|Herr Otto Oben|6,10",
                                               "K2|Herr Anna Berg|2,10"}));
    // Nothing is booked, and a dry run cannot be cancelled.
    QVERIFY(ledgerOf(env().dbPath()).ledger.laeufe.isEmpty());
    QVERIFY(!widgets::child<QPushButton>(form, "Cmd_Storno")->isEnabled());

    // Anna's statement of the dry run, marked as not booked.
    chooseRecipient(form, 2);
    widgets::click(form, "Cmd_Abrechnungen");
    Form_Drucken* preview = Windows::instance().loaded<Form_Drucken>();
    QVERIFY(preview && preview->isVisible());
    const QString text = preview->text();
    QVERIFY2(text.startsWith("    PROBELAUF – nicht gebucht\r\n\r\n"), qPrintable(text));
    QVERIFY(text.contains("Abrechnung Nr. 1 vom 24.12.2026\r\n"));
    QVERIFY(text.contains("Kunde K2  Herr Anna Berg\r\n"));
    QVERIFY(text.contains(QRegularExpression("K3 +Bernd Cramer +1 +30 +7 % +2,10  neu")));
    QCOMPARE(preview->fontName(), QString("Courier"));

    // Booking the run forgets the dry one.
    rec().expectStartingWith("Soll der Lauf Nr. 1 vom 24.12.2026 gebucht werden ?", Answer::Yes);
    rec().expectStartingWith("Der Lauf Nr. 1 vom 24.12.2026 ist gebucht.");
    widgets::click(form, "Cmd_Lauf");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(runRows(form), QStringList{"1|24.12.2026|2|8,20|"});
    QVERIFY(widgets::child<QLabel>(form, "Label_Probelauf")->text().startsWith("Noch kein"));
}

void TestPayoutWindow::runAsksFirstWithTheSums_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::newRow("Ja books") << Answer::Yes;
    QTest::newRow("Nein books nothing") << Answer::No;
}

void TestPayoutWindow::runAsksFirstWithTheSums()
{
    QFETCH(Answer, answer);
    const FakeClock clock(Christmas);
    QVERIFY(env().createStore(family()));
    Form_Auszahlungen* form = openPayouts(env());
    // Typed settings go with the run: 5 € leaves Anna's 2,10 € carried.
    minimumBox(form)->setText("5");
    widgets::child<QLineEdit>(form, "Text_Firma1")->setText("Muster GmbH");

    const QString question = "Soll der Lauf Nr. 1 vom 24.12.2026 gebucht werden ?\n\n"
                             "Posten: 4 neu, 0 geändert, 0 entfällt, zusammen 8,20 €\n"
                             "Auszahlungen: 1 Empfänger, zusammen 6,10 €";
    rec().expect(question, answer);
    if (answer == Answer::Yes)
        rec().expect("Der Lauf Nr. 1 vom 24.12.2026 ist gebucht." +
                     question.mid(question.indexOf("\n\n")));
    widgets::click(form, "Cmd_Lauf");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().first().icon, messages::Icon::Question);

    const payout::LedgerRead read = ledgerOf(env().dbPath());
    if (answer == Answer::No) {
        QVERIFY(read.ledger.laeufe.isEmpty());
        QCOMPARE(read.vorgaben.Mindestbetrag, qint64(1));
        QVERIFY(runRows(form).isEmpty());
        return;
    }
    QCOMPARE(read.ledger.laeufe.size(), 1);
    QCOMPARE(read.ledger.laeufe[0].Mindestbetrag, qint64(500));
    QCOMPARE(read.ledger.posten.size(), size_t(4));
    QCOMPARE(read.vorgaben.Mindestbetrag, qint64(500));
    QCOMPARE(read.vorgaben.Firma[0], QString("Muster GmbH"));
    QCOMPARE(runRows(form), QStringList{"1|24.12.2026|1|6,10|"});
    QCOMPARE(minimumBox(form)->text(), QString("5,00"));
    QVERIFY(widgets::child<QPushButton>(form, "Cmd_Storno")->isEnabled());

    // Right after, there is nothing to book, and nothing is asked.
    rec().expectStartingWith("Es gibt nichts zu buchen");
    widgets::click(form, "Cmd_Lauf");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(ledgerOf(env().dbPath()).ledger.laeufe.size(), 1);
}

void TestPayoutWindow::statementsOfARunInThePreviewAndAsPdf()
{
    const FakeClock clock(Christmas);
    FakePrinter printer(false);
    QVERIFY(env().createStore(family()));
    Form_Auszahlungen* form = openPayouts(env());
    widgets::child<QLineEdit>(form, "Text_Firma1")->setText("Muster GmbH");
    rec().expectStartingWith("Soll der Lauf", Answer::Yes);
    rec().expectStartingWith("Der Lauf Nr. 1");
    widgets::click(form, "Cmd_Lauf");
    const payout::LedgerRead read = ledgerOf(env().dbPath());

    // One recruiter: his statement as the ledger states it.
    chooseRecipient(form, 1);
    widgets::click(form, "Cmd_Abrechnungen");
    Form_Drucken* preview = Windows::instance().loaded<Form_Drucken>();
    QCOMPARE(preview->text(), payout::statementText(read.ledger, read.vorgaben, 1, 1));
    rec().expectSaveFile(QString());
    widgets::click(preview, "Cmd_Pdf");
    QCOMPARE(QFileInfo(rec().saveProposals().value(0)).fileName(),
             QString("Abrechnung Nr. 1 K1 24.12.2026.pdf"));

    // All of them: one recruiter a page.
    chooseRecipient(form, 0);
    widgets::click(form, "Cmd_Abrechnungen");
    QCOMPARE(preview->text(), payout::allStatementsText(read.ledger, read.vorgaben, 1));
    const QString pdfFile = env().path("Abrechnungen.pdf");
    rec().expectSaveFile(pdfFile);
    rec().expect("PDF wurde gespeichert...");
    widgets::click(preview, "Cmd_Pdf");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(QFileInfo(rec().saveProposals().value(1)).fileName(),
             QString("Abrechnungen Nr. 1 24.12.2026.pdf"));
    QCOMPARE(pdf::pageCount(pdfFile), 2);
    const QStringList pages = pdf::text(pdfFile).split('\f');
    const QStringList first = printedLines(pages[0]);
    const QStringList second = printedLines(pages[1]);
    QCOMPARE(first.value(0), QString("Muster GmbH"));
    QCOMPARE(second.value(0), QString("Muster GmbH"));
    QVERIFY(first.contains("Kunde K1 Herr Otto Oben") &&
            !first.contains("Kunde K2 Herr Anna Berg"));
    QVERIFY(second.contains("Kunde K2 Herr Anna Berg") &&
            !second.contains("Kunde K1 Herr Otto Oben"));
    QVERIFY(second.contains("Auszahlung 2,10"));
}

void TestPayoutWindow::payoutListInThePreview()
{
    const FakeClock clock(Christmas);
    FakePrinter printer(false);
    QVERIFY(env().createStore(family()));
    Form_Auszahlungen* form = openPayouts(env());
    rec().expectStartingWith("Soll der Lauf", Answer::Yes);
    rec().expectStartingWith("Der Lauf Nr. 1");
    widgets::click(form, "Cmd_Lauf");
    const payout::LedgerRead read = ledgerOf(env().dbPath());

    widgets::click(form, "Cmd_Liste");
    Form_Drucken* preview = Windows::instance().loaded<Form_Drucken>();
    QVERIFY(preview->isVisible());
    QCOMPARE(preview->text(), payout::payoutListText(read.ledger, read.vorgaben, 1));
    rec().expectSaveFile(QString());
    widgets::click(preview, "Cmd_Pdf");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(QFileInfo(rec().saveProposals().value(0)).fileName(),
             QString("Auszahlungen Nr. 1 24.12.2026.pdf"));
}

void TestPayoutWindow::cancellationAsksAndBooksTheOpposite_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::newRow("Ja cancels") << Answer::Yes;
    QTest::newRow("Nein keeps the run") << Answer::No;
}

void TestPayoutWindow::cancellationAsksAndBooksTheOpposite()
{
    QFETCH(Answer, answer);
    FakeClock clock(Christmas);
    QVERIFY(env().createStore(family()));
    Form_Auszahlungen* form = openPayouts(env());
    QVERIFY(!widgets::child<QPushButton>(form, "Cmd_Storno")->isEnabled());
    rec().expectStartingWith("Soll der Lauf", Answer::Yes);
    rec().expectStartingWith("Der Lauf Nr. 1");
    widgets::click(form, "Cmd_Lauf");
    clock.set(Christmas.addDays(1));

    rec().expect("Soll der Lauf Nr. 1 vom 24.12.2026 storniert werden ?\n\n"
                 "Ein Storno-Lauf bucht das Gegenteil seiner 4 Posten (zusammen 8,20 €) und "
                 "seiner 2 Auszahlungen (zusammen 8,20 €).\n\n"
                 "Achtung: Schon überwiesene Auszahlungen dieses Laufs holt der Storno nicht "
                 "zurück. Sie gelten danach als nicht gezahlt und bleiben geschuldet: Der nächste "
                 "Lauf zahlt sie erneut aus.",
                 answer);
    if (answer == Answer::Yes)
        rec().expect("Der Lauf Nr. 1 ist storniert (Storno-Lauf Nr. 2 vom 25.12.2026).");
    widgets::click(form, "Cmd_Storno");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));

    const payout::LedgerRead read = ledgerOf(env().dbPath());
    if (answer == Answer::No) {
        QCOMPARE(read.ledger.laeufe.size(), 1);
        QVERIFY(widgets::child<QPushButton>(form, "Cmd_Storno")->isEnabled());
        return;
    }
    QCOMPARE(read.ledger.laeufe.size(), 2);
    QCOMPARE(read.ledger.laeufe[1].Storno, 1);
    QCOMPARE(runRows(form), QStringList({"1|24.12.2026|2|8,20|storniert durch Nr. 2",
                                         "2|25.12.2026|2|-8,20|Storno des Laufs Nr. 1"}));
    QCOMPARE(runList(form)->currentItem()->text(0), QString("2"));
    QVERIFY(!widgets::child<QPushButton>(form, "Cmd_Storno")->isEnabled());
    // The next run books everything again.
    rec().expectStartingWith("Soll der Lauf Nr. 3 vom 25.12.2026 gebucht werden ?\n\n" + FamilySums,
                             Answer::No);
    widgets::click(form, "Cmd_Lauf");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
}

void TestPayoutWindow::cancellationOfARunOvertakenMeanwhileIsRefused()
{
    const FakeClock clock(Christmas);
    QVERIFY(env().createStore(family()));
    Form_Auszahlungen* form = openPayouts(env());
    rec().expectStartingWith("Soll der Lauf", Answer::Yes);
    rec().expectStartingWith("Der Lauf Nr. 1");
    widgets::click(form, "Cmd_Lauf");

    // While the question is open, another program books run 2.
    const auto bookAnother = [&] {
        QVERIFY(SqlConnection(env().dbPath())
                    .exec(QStringLiteral("UPDATE Kunden SET Preis = 40 WHERE ID = 3")));
        payout::RunRequest r;
        r.kind = payout::RunKind::Book;
        r.date = Christmas.date();
        r.rates = accounting::defaultRates();
        QVERIFY(payout::runOnFile(env().dbPath(), r).booked);
    };
    rec().expectStartingWith("Soll der Lauf Nr. 1 vom 24.12.2026 storniert werden ?", Answer::Yes,
                             bookAnother);
    rec().expect("Der Lauf Nr. 1 kann nicht storniert werden: stornieren lässt sich jetzt nur "
                 "der Lauf Nr. 2.");
    widgets::click(form, "Cmd_Storno");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    const payout::LedgerRead read = ledgerOf(env().dbPath());
    QCOMPARE(read.ledger.laeufe.size(), 2);
    QCOMPARE(read.ledger.cancellable(), 2);
}

void TestPayoutWindow::wrongMinimumIsRefusedWhereTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how"); // the key or the button after typing
    QTest::addColumn<QString>("refusal");
    const QString range =
        "Ungültiger Mindestbetrag ! Der Mindestbetrag muss zwischen 0,01 € und 1.000.000,00 € "
        "liegen.";
    QTest::newRow("negative, Enter")
        << "-5"
        << "Enter"
        << "Ungültiger Mindestbetrag ! Der Mindestbetrag kann nicht negativ sein.";
    QTest::newRow("no number, Tab")
        << "zehn"
        << "Tab"
        << "Ungültiger Mindestbetrag ! Bitte einen Betrag in Euro eingeben, zum Beispiel 10,00.";
    QTest::newRow("below a cent, Probelauf")
        << "0,001"
        << "Cmd_Probelauf"
        << "Ungültiger Mindestbetrag ! Ein Betrag in Euro hat höchstens zwei Stellen nach dem "
           "Komma.";
    QTest::newRow("zero, Lauf buchen") << "0"
                                       << "Cmd_Lauf" << range;
    QTest::newRow("above the largest, Speichern") << "1000000,01"
                                                  << "Cmd_Speichern" << range;
    QTest::newRow("taken, Enter shows it in cents") << "12,5"
                                                    << "Enter"
                                                    << "";
}

void TestPayoutWindow::wrongMinimumIsRefusedWhereTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(QString, refusal);
    QVERIFY(env().createStore(family()));
    Form_Auszahlungen* form = openPayouts(env());
    QLineEdit* box = minimumBox(form);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, typed);
    QCOMPARE(box->text(), typed);

    if (!refusal.isEmpty())
        rec().expect(refusal);
    if (how == "Enter")
        QTest::keyClick(box, Qt::Key_Return);
    else if (how == "Tab")
        QTest::keyClick(box, Qt::Key_Tab);
    else
        widgets::click(form, how.toLatin1().constData());
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));

    if (refusal.isEmpty()) {
        QCOMPARE(box->text(), QString("12,50"));
        return;
    }
    QCOMPARE(rec().shown().first().icon, messages::Icon::Warning);
    // The box keeps the text, selected to be typed over, and the focus.
    QCOMPARE(box->text(), typed);
    QCOMPARE(box->selectedText(), typed);
    QCOMPARE(form->focusWidget(), box);
    // Nothing was run or stored.
    const payout::LedgerRead read = ledgerOf(env().dbPath());
    QVERIFY(read.ledger.laeufe.isEmpty());
    QCOMPARE(read.vorgaben.Mindestbetrag, qint64(1));
    QVERIFY(runRows(form).isEmpty());
}

void TestPayoutWindow::settingsAreStored()
{
    QVERIFY(env().createStore(family()));
    Form_Auszahlungen* form = openPayouts(env());
    QCOMPARE(minimumBox(form)->text(), QString("0,01"));
    minimumBox(form)->setText("25,5");
    const QStringList lines{"Muster GmbH", "Hauptstraße 1", "", "12345 Musterstadt"};
    for (int i = 0; i < 4; ++i)
        widgets::child<QLineEdit>(form, QStringLiteral("Text_Firma%1").arg(i + 1))
            ->setText(lines[i]);
    rec().expect("Die Vorgaben sind gespeichert.");
    widgets::click(form, "Cmd_Speichern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));

    const payout::LedgerRead read = ledgerOf(env().dbPath());
    QVERIFY(read.ledger.laeufe.isEmpty());
    QCOMPARE(read.vorgaben.Mindestbetrag, qint64(2550));
    QCOMPARE(QStringList(read.vorgaben.Firma.begin(), read.vorgaben.Firma.end()), lines);

    // A window built anew shows them.
    form->close();
    widgets::deleteClosed();
    form = openPayouts(env());
    QCOMPARE(minimumBox(form)->text(), QString("25,50"));
    QCOMPARE(widgets::child<QLineEdit>(form, "Text_Firma4")->text(), QString("12345 Musterstadt"));
}

void TestPayoutWindow::runBeforeTheLatestRunsDateIsRefused()
{
    FakeClock clock(Christmas);
    QVERIFY(env().createStore(family()));
    Form_Auszahlungen* form = openPayouts(env());
    rec().expectStartingWith("Soll der Lauf", Answer::Yes);
    rec().expectStartingWith("Der Lauf Nr. 1");
    widgets::click(form, "Cmd_Lauf");
    clock.set(Christmas.addDays(-1));

    const QString refusal =
        "Der 23.12.2026 liegt vor dem Datum des letzten Laufs Nr. 1 vom 24.12.2026.";
    rec().expect(refusal);
    widgets::click(form, "Cmd_Probelauf");
    rec().expect(refusal);
    widgets::click(form, "Cmd_Storno");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(ledgerOf(env().dbPath()).ledger.laeufe.size(), 1);
}

void TestPayoutWindow::busyWindowCountsAndCancelsBeforeBooking()
{
    HeldClock clock(Christmas);
    QVERIFY(env().createStore(family()));
    Form_Auszahlungen* form = openPayouts(env());
    // The window shows at once; the dry run that asks goes on, the booking
    // is cancelled while it waits for the time.
    busywindow::setDelay(0);
    QStringList shown;
    busywindow::installShownHook([&](ConversionBusyDialog& dialog) {
        QStringList texts{dialog.windowTitle()};
        for (QLabel* label : dialog.findChildren<QLabel*>())
            texts << label->text();
        shown << texts.join('|');
        if (shown.size() == 2)
            widgets::click(&dialog, "Cmd_Abbrechen");
        clock.letGo();
    });
    rec().expectStartingWith("Soll der Lauf Nr. 1", Answer::Yes);
    rec().expect("Der Lauf wurde abgebrochen. Es wurde nichts gebucht.");
    widgets::click(form, "Cmd_Lauf");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(shown.size(), 2);
    QVERIFY2(QRegularExpression("^Ravelon - Auszahlungen\\|Der Lauf wird gebucht \\.\\.\\.\\|"
                                "(\\d+ Zeilen bearbeitet|Der Vorgang wird abgebrochen \\.\\.\\.)$")
                 .match(shown[1])
                 .hasMatch(),
             qPrintable(shown[1]));
    QVERIFY(!ledgerOf(env().dbPath()).ledger.laeufe.size());
    QVERIFY(runRows(form).isEmpty());
}

QTEST_MAIN(TestPayoutWindow)
#include "tst_payoutwindow.moc"
