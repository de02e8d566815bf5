#include "support/fakeprinter.h"
#include "support/fixture.h"
#include "support/scopedsettings.h"
#include "support/widgets.h"

#include "core/clock/clock.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/output/Form_Drucken.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/widgets/printersetup.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using messages::Answer;

namespace {

QStringList simplifiedLines(const QStringList& lines)
{
    QStringList result;
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty())
            result << line.simplified();
    }
    return result;
}

// How many lines of the text lie above the first printed word of a page.
double linesAboveText(const QList<pdf::Word>& words, int page, double topMargin)
{
    QList<double> tops;
    for (const pdf::Word& w : words) {
        if (w.page == page && (tops.isEmpty() || w.top > tops.last() + 1))
            tops << w.top;
    }
    if (tops.size() < 2)
        return -1;
    double pitch = tops[1] - tops[0];
    for (qsizetype i = 2; i < tops.size(); ++i)
        pitch = qMin(pitch, tops[i] - tops[i - 1]);
    return (tops[0] - topMargin) / pitch;
}

const QPageSize A4(QPageSize::A4);
const QPageSize A5(QPageSize::A5);
const QPageSize Letter(QPageSize::Letter);

// "Lager A5 Querformat"
QString described(const guiservices::PrinterSetup& setup)
{
    return QStringList{setup.printer, setup.paper.key(),
                       setup.orientation == QPageLayout::Landscape ? "Querformat" : "Hochformat"}
        .join(' ');
}

const QString Replace = QStringLiteral("Die Datei \"%1\" ist bereits vorhanden.\n"
                                       "Soll sie ersetzt werden ?");

} // namespace

class TestPreview : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();

    void showsWithFocusInTextAndTabOrder();
    void bufferReadsBackAsSet_data();
    void bufferReadsBackAsSet();

    void printsSixEmptyLinesThenText_data();
    void printsSixEmptyLinesThenText();
    void emptyPreviewPrintsOneSheet();
    void longTextContinuesOnNextSheets();
    void formFeedStartsSheet_data();
    void formFeedStartsSheet();
    void noPrinterPrintsNothing();
    void answerNoPrintsNothing();
    void printerSetupIsSilent_data();
    void printerSetupIsSilent();
    void printerChoiceGoesToTheNextPrint();
    void setupDialogOffersPrinterPaperAndOrientationOnly();

    void savePdf_data();
    void savePdf();
    void pdfNameAndSuffix_data();
    void pdfNameAndSuffix();
    void pdfFolderIsRememberedForTheRun();
    void pdfAsksBeforeReplacing_data();
    void pdfAsksBeforeReplacing();

    void clipboardGetsTextAsShown_data();
    void clipboardGetsTextAsShown();
    void closingEmptiesPreview();
    void resizeFitsText_data();
    void resizeFitsText();
};

void TestPreview::initTestCase()
{
    fonts::installSubstitutions();
}

void TestPreview::showsWithFocusInTextAndTabOrder()
{
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    QPlainTextEdit* text1 = widgets::child<QPlainTextEdit>(form, "Text1");
    QCOMPARE(form->focusWidget(), text1);

    QStringList order;
    QWidget* w = text1;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && form->client()->isAncestorOf(w))
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != text1 && order.size() < 20);
    QCOMPARE(order, QStringList({"Text1", "Cmd_Drucken", "Cmd_DruckerEinstellungen", "Cmd_Clibbord",
                                 "Cmd_close", "Cmd_Pdf"}));
}

void TestPreview::bufferReadsBackAsSet_data()
{
    QTest::addColumn<QStringList>("pieces"); // the first is set, the others appended
    QTest::addColumn<QString>("expected");
    QTest::newRow("report with CR LF")
        << QStringList{"Kopf\r\n", "a\r\n", "b\r\n"} << "Kopf\r\na\r\nb\r\n";
    QTest::newRow("empty") << QStringList{""} << "";
    QTest::newRow("append to empty") << QStringList{"", "a", "\r\nb"} << "a\r\nb";
    QTest::newRow("umlauts, tabs, non-breaking blanks")
        << QStringList{QString::fromUtf8("Müller\tß\u00a0€\r\n\r\nx")}
        << QString::fromUtf8("Müller\tß\u00a0€\r\n\r\nx");
    QTest::newRow("CR LF split between pieces")
        << QStringList{"a\r", "\nb\r", "\n"} << "a\r\nb\r\n";
    QTest::newRow("lone LF and CR read back as CR LF")
        << QStringList{"a\nb", "\rc"} << "a\r\nb\r\nc";
    QTest::newRow("the box's separators read back as CR LF, also first, last and twice")
        << QStringList{QString::fromUtf8("\u2028ä\u2029\u2028b\u2028\u2028"), "c\u2029"}
        << QString::fromUtf8("\r\nä\r\n\r\nb\r\n\r\nc\r\n");
}

void TestPreview::bufferReadsBackAsSet()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, expected);
    env().mainWindow();
    Form_Drucken* form = Windows::instance().get<Form_Drucken>();
    QVERIFY(!form->isVisible()); // touching the buffer does not show the window
    form->setText(pieces.first());
    for (qsizetype i = 1; i < pieces.size(); ++i)
        form->appendText(pieces[i]);
    QCOMPARE(form->text(), expected);
}

void TestPreview::printsSixEmptyLinesThenText_data()
{
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<QString>("printedFont");
    QTest::addColumn<QString>("otherFont");
    QTest::newRow("structure report in MS Sans Serif") << "MS Sans Serif"
                                                       << "LiberationSans"
                                                       << "LiberationMono";
    QTest::newRow("overview in Courier") << "Courier"
                                         << "LiberationMono"
                                         << "LiberationSans";
}

void TestPreview::printsSixEmptyLinesThenText()
{
    QFETCH(QString, fontName);
    QFETCH(QString, printedFont);
    QFETCH(QString, otherFont);
    FakePrinter printer;
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    const QStringList lines{QString::fromUtf8("Struktur von Jürgen Weiß"), "", "  Linie 1: Anna",
                            "    Linie 2: Bernd  12,5", ""};
    form->setFontName(fontName);
    form->setText(lines.join("\r\n"));

    rec().expect("Soll diese Seite gedruckt werden ?", Answer::Yes);
    rec().expect("Seite wurde an Drucker gesendet...");
    QTest::mouseClick(widgets::child<QPushButton>(form, "Cmd_Drucken"), Qt::LeftButton);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().first().icon, messages::Icon::Question);
    QCOMPARE(rec().shown().last().icon, messages::Icon::Information);

    QVERIFY(printer.printed());
    QCOMPARE(pdf::pageCount(printer.pdfPath()), 1);
    QCOMPARE(printedLines(pdf::text(printer.pdfPath())), simplifiedLines(lines));
    const double above =
        linesAboveText(pdf::words(printer.pdfPath()), 0, printer.topMarginPoints());
    QVERIFY2(qAbs(above - 6.0) < 0.3, qPrintable(QString::number(above)));

    const QString fonts = pdf::fonts(printer.pdfPath());
    QVERIFY2(fonts.contains(printedFont), qPrintable(fonts));
    QVERIFY2(!fonts.contains(otherFont), qPrintable(fonts));
    QVERIFY2(!fonts.contains("Bold") && !fonts.contains("Italic"), qPrintable(fonts));
}

void TestPreview::emptyPreviewPrintsOneSheet()
{
    FakePrinter printer;
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    rec().expect("Soll diese Seite gedruckt werden ?", Answer::Yes);
    rec().expect("Seite wurde an Drucker gesendet...");
    QTest::mouseClick(widgets::child<QPushButton>(form, "Cmd_Drucken"), Qt::LeftButton);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(pdf::pageCount(printer.pdfPath()), 1);
    QVERIFY(pdf::words(printer.pdfPath()).isEmpty());
}

void TestPreview::longTextContinuesOnNextSheets()
{
    FakePrinter printer;
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines << QStringLiteral("Zeile %1").arg(i);
    form->setFontName("Courier");
    form->setText(lines.join("\r\n"));

    rec().expect("Soll diese Seite gedruckt werden ?", Answer::Yes);
    rec().expect("Seite wurde an Drucker gesendet...");
    QTest::mouseClick(widgets::child<QPushButton>(form, "Cmd_Drucken"), Qt::LeftButton);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));

    const int pages = pdf::pageCount(printer.pdfPath());
    QCOMPARE(pages, 3);
    // Every line once, in order, none lost at a page end.
    QCOMPARE(printedLines(pdf::text(printer.pdfPath())), lines);
    const QList<pdf::Word> words = pdf::words(printer.pdfPath());
    for (int page = 0; page < pages - 1; ++page) {
        const double above = linesAboveText(words, page, printer.topMarginPoints());
        QVERIFY2(qAbs(above - 6.0) < 0.3, qPrintable(QString::number(above)));
    }
}

void TestPreview::formFeedStartsSheet_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pages"); // each sheet's lines, joined by "|"
    QTest::newRow("at the start of a line")
        << "Anna\r\nBerg\r\n\fOtto\r\nOben" << QStringList{"Anna|Berg", "Otto|Oben"};
    QTest::newRow("inside a line") << "Anna\fOtto" << QStringList{"Anna", "Otto"};
    QTest::newRow("three sheets") << "A\r\n\fB\r\n\fC" << QStringList{"A", "B", "C"};
    QTest::newRow("first: no empty sheet before") << "\fAnna" << QStringList{"Anna"};
    QTest::newRow("twice: no empty sheet between") << "A\r\n\f\fB" << QStringList{"A", "B"};
}

void TestPreview::formFeedStartsSheet()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pages);
    FakePrinter printer;
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    form->setFontName("Courier");
    form->setText(text);
    QCOMPARE(form->text(), text);

    rec().expect("Soll diese Seite gedruckt werden ?", Answer::Yes);
    rec().expect("Seite wurde an Drucker gesendet...");
    widgets::click(form, "Cmd_Drucken");
    const QString pdfFile = env().path("Seiten.pdf");
    rec().expectSaveFile(pdfFile);
    rec().expect("PDF wurde gespeichert...");
    widgets::click(form, "Cmd_Pdf");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));

    // Printed and saved alike: every sheet with its own lines, each below
    // the six empty lines.
    for (const QString& path : {printer.pdfPath(), pdfFile}) {
        QStringList sheets = pdf::text(path).split(QLatin1Char('\f'));
        if (sheets.last().trimmed().isEmpty())
            sheets.removeLast();
        QStringList printed;
        for (const QString& sheet : sheets)
            printed << printedLines(sheet).join('|');
        QCOMPARE(printed, pages);
        const QList<pdf::Word> words = pdf::words(path);
        for (int page = 0; page < pages.size(); ++page) {
            QList<pdf::Word> first;
            for (const pdf::Word& w : words) {
                if (w.page == page)
                    first << w;
            }
            QVERIFY(!first.isEmpty());
            const double lineHeight = 10.0 * 1.2; // points, near enough for one line
            const double above = (first.first().top - printer.topMarginPoints()) / lineHeight;
            QVERIFY2(above > 5.0 && above < 7.0, qPrintable(QString::number(above)));
        }
    }
}

void TestPreview::noPrinterPrintsNothing()
{
    FakePrinter printer(false);
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    form->setText("Bericht");
    rec().expect("Kein Drucker gefunden !");
    QTest::mouseClick(widgets::child<QPushButton>(form, "Cmd_Drucken"), Qt::LeftButton);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().first().icon, messages::Icon::Warning);
    QVERIFY(!printer.printed());
}

void TestPreview::answerNoPrintsNothing()
{
    FakePrinter printer;
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    form->setText("Bericht");
    rec().expect("Soll diese Seite gedruckt werden ?", Answer::No);
    QTest::mouseClick(widgets::child<QPushButton>(form, "Cmd_Drucken"), Qt::LeftButton);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QVERIFY(!printer.printed());
    QCOMPARE(form->text(), QString("Bericht"));
}

void TestPreview::printerSetupIsSilent_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("accepts");
    QTest::addColumn<int>("calls");
    QTest::newRow("accepted") << true << true << 1;
    QTest::newRow("cancelled") << true << false << 1;
    QTest::newRow("no printer: nothing shown") << false << true << 0;
}

void TestPreview::printerSetupIsSilent()
{
    QFETCH(bool, present);
    QFETCH(bool, accepts);
    QFETCH(int, calls);
    FakePrinter printer(present);
    printer.setSetupAccepts(accepts);
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    QTest::mouseClick(widgets::child<QPushButton>(form, "Cmd_DruckerEinstellungen"),
                      Qt::LeftButton);
    QCOMPARE(printer.setupCalls(), calls);
    QVERIFY(!printer.printed());
}

void TestPreview::printerChoiceGoesToTheNextPrint()
{
    FakePrinter printer;
    printer.setPrinters({{"Büro", {A4, A5}, A4}, {"Lager", {A4, A5, Letter}, Letter}});
    printer.setSetupChoice({"Lager", A5, QPageLayout::Landscape});
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    form->setText("Bericht");
    widgets::click(form, "Cmd_DruckerEinstellungen");
    QCOMPARE(printer.shownPrinters().size(), 2);
    QCOMPARE(described(printer.shownSetup()), QString("Büro A4 Hochformat"));
    QVERIFY(!printer.printed()); // confirming prints nothing
    QCOMPARE(printer.printerName(), QString("Lager"));

    rec().expect("Soll diese Seite gedruckt werden ?", Answer::Yes);
    rec().expect("Seite wurde an Drucker gesendet...");
    widgets::click(form, "Cmd_Drucken");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    const QSizeF sheet = pdf::pageSize(printer.pdfPath());
    QCOMPARE(QSize(qRound(sheet.width()), qRound(sheet.height())), QSize(595, 420));

    // The next set-up begins at the choice; cancelling it keeps the choice.
    printer.setSetupAccepts(false);
    widgets::click(form, "Cmd_DruckerEinstellungen");
    QCOMPARE(described(printer.shownSetup()), QString("Lager A5 Querformat"));
    QCOMPARE(printer.printerName(), QString("Lager"));
    QCOMPARE(printer.printer().pageLayout().orientation(), QPageLayout::Landscape);
}

void TestPreview::setupDialogOffersPrinterPaperAndOrientationOnly()
{
    const QPageSize legal(QPageSize::Legal);
    PrinterSetupDialog dialog({{"Büro", {A4, A5}, A4},
                               {"Lager", {A4, Letter}, Letter},
                               {"Ohne Angaben", {}, QPageSize()}},
                              {"Lager", A4, QPageLayout::Landscape});
    auto* printerBox = widgets::child<QComboBox>(&dialog, "printer");
    auto* paperBox = widgets::child<QComboBox>(&dialog, "paper");
    QCOMPARE(described(dialog.setup()), QString("Lager A4 Querformat"));
    QCOMPARE(paperBox->count(), 2);
    QCOMPARE(widgets::child<QComboBox>(&dialog, "orientation")->currentText(),
             QString("Querformat"));
    // Nothing of a print dialog: no copies, pages or selection.
    QCOMPARE(dialog.findChildren<QComboBox*>().size(), 3);
    QVERIFY(dialog.findChildren<QSpinBox*>().isEmpty());
    QVERIFY(dialog.findChildren<QAbstractButton*>().size() == 2);
    QVERIFY(dialog.findChildren<QLineEdit*>().isEmpty());

    // The paper stays when the next printer has it, else that printer's own.
    printerBox->setCurrentIndex(0);
    QCOMPARE(described(dialog.setup()), QString("Büro A4 Querformat"));
    paperBox->setCurrentIndex(1);
    QCOMPARE(described(dialog.setup()), QString("Büro A5 Querformat"));
    printerBox->setCurrentIndex(1);
    QCOMPARE(described(dialog.setup()), QString("Lager Letter Querformat"));
    // A printer that names no papers gets the common ones.
    printerBox->setCurrentIndex(2);
    QVERIFY(paperBox->findText(legal.name()) >= 0);
    QCOMPARE(described(dialog.setup()), QString("Ohne Angaben Letter Querformat"));

    // An unknown printer starts at the first, the default one.
    PrinterSetupDialog other({{"Büro", {A4, A5}, A4}}, {"weg", A5, QPageLayout::Portrait});
    QCOMPARE(described(other.setup()), QString("Büro A5 Hochformat"));
}

void TestPreview::savePdf_data()
{
    QTest::addColumn<QString>("fileName"); // in the test folder; empty cancels
    QTest::addColumn<QString>("message");  // the start of the message
    QTest::addColumn<bool>("written");
    QTest::newRow("saved") << "Bericht.pdf"
                           << "PDF wurde gespeichert..." << true;
    QTest::newRow("cancelled") << ""
                               << "" << false;
    // Below a regular file no folder can be made, not even by root.
    QTest::newRow("folder cannot be created") << "file.txt/out.pdf"
                                              << "Die PDF-Datei \"" << false;
}

void TestPreview::savePdf()
{
    QFETCH(QString, fileName);
    QFETCH(QString, message);
    QFETCH(bool, written);
    FakePrinter printer(false); // the way to paper without a printer
    QFile regular(env().path("file.txt"));
    QVERIFY(regular.open(QIODevice::WriteOnly));
    regular.close();
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    form->setFontName("Courier");
    form->setText("Abrechnung\r\nGesamt 12,5\r\n");

    const QString path = fileName.isEmpty() ? QString() : env().path(fileName);
    rec().expectSaveFile(path);
    if (!message.isEmpty())
        rec().expectStartingWith(message);
    QTest::mouseClick(widgets::child<QPushButton>(form, "Cmd_Pdf"), Qt::LeftButton);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));

    QCOMPARE(!path.isEmpty() && QFile::exists(path), written);
    QVERIFY(!printer.printed());
    QCOMPARE(form->text(), QString("Abrechnung\r\nGesamt 12,5\r\n"));
    if (written) {
        QCOMPARE(rec().shown().last().icon, messages::Icon::Information);
        QCOMPARE(printedLines(pdf::text(path)), QStringList({"Abrechnung", "Gesamt 12,5"}));
        QVERIFY(pdf::fonts(path).contains("LiberationMono"));
        const double above = linesAboveText(pdf::words(path), 0, printer.topMarginPoints());
        QVERIFY2(qAbs(above - 6.0) < 0.3, qPrintable(QString::number(above)));
    }
}

void TestPreview::pdfNameAndSuffix_data()
{
    QTest::addColumn<QString>("source"); // what fills the preview
    QTest::addColumn<QString>("number"); // the customer number of a structure
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("overview") << "Cmd_Ubersicht"
                              << "K1"
                              << "Rückvergütung 24.12.2026.pdf"
                              << "Bericht.pdf"
                              << "Bericht.pdf";
    QTest::newRow("structure, typed without suffix") << "Cmd_StrukturDrucken"
                                                     << "K-1001"
                                                     << "Struktur K-1001 24.12.2026.pdf"
                                                     << "Bericht"
                                                     << "Bericht.pdf";
    QTest::newRow("structure without number") << "Cmd_StrukturDrucken"
                                              << ""
                                              << "Struktur 24.12.2026.pdf"
                                              << "Bericht.PDF"
                                              << "Bericht.PDF";
    QTest::newRow("characters no file name may hold") << "Cmd_StrukturDrucken"
                                                      << "A/B\\C:D*E?\"<>|\tK"
                                                      << "Struktur A-B-C-D-E------K 24.12.2026.pdf"
                                                      << "Bericht.v2"
                                                      << "Bericht.v2.pdf";
    QTest::newRow("text shown from the menu") << "menu_Drucken"
                                              << "K1"
                                              << "Druck Vorschau 24.12.2026.pdf"
                                              << "Bericht"
                                              << "Bericht.pdf";
}

void TestPreview::pdfNameAndSuffix()
{
    QFETCH(QString, source);
    QFETCH(QString, number);
    QFETCH(QString, proposed);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    const FakeClock day(QDateTime(QDate(2026, 12, 24), QTime(12, 0)));
    FakePrinter printer(false);
    QVERIFY(env().createStore({numbered(customer(1, "Anna", "Berg", 0, 100.0), number)}));
    if (source == "menu_Drucken") {
        env().mainWindow()->findChild<QAction*>("menu_Drucken")->trigger();
    } else {
        Form_Abrechnung* accounting = openAccounting(env());
        widgets::click(accounting, source.toLatin1().constData());
    }
    Form_Drucken* form = Windows::instance().loaded<Form_Drucken>();
    QVERIFY(form && form->isVisible());

    rec().expectSaveFile(env().path(typed));
    rec().expect("PDF wurde gespeichert...");
    widgets::click(form, "Cmd_Pdf");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(QFileInfo(rec().saveProposals().value(0)).fileName(), proposed);
    QVERIFY(QFile::exists(env().path(saved)));
    QCOMPARE(QDir(env().folder()).entryList({"Bericht*"}, QDir::Files), QStringList{saved});
}

void TestPreview::pdfFolderIsRememberedForTheRun()
{
    const FakeClock day(QDateTime(QDate(2026, 12, 24), QTime(12, 0)));
    FakePrinter printer(false);
    QVERIFY(QDir(env().folder()).mkpath("Berichte"));
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    rec().expectSaveFile(env().path("Berichte/Erster.pdf"));
    rec().expect("PDF wurde gespeichert...");
    widgets::click(form, "Cmd_Pdf");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));

    // Closing the preview does not forget the folder; a new text gets the
    // default name in it.
    widgets::click(form, "Cmd_close");
    widgets::deleteClosed();
    form = showWindow<Form_Drucken>(env());
    rec().expectSaveFile(QString());
    widgets::click(form, "Cmd_Pdf");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().saveProposals().value(1), env().path("Berichte/Druck Vorschau 24.12.2026.pdf"));
}

void TestPreview::pdfAsksBeforeReplacing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("replace");
    QTest::newRow("replaced") << "Alt.pdf" << true;
    QTest::newRow("kept, the dialog again") << "Alt.pdf" << false;
    QTest::newRow("typed without suffix, replaced") << "Alt" << true;
}

void TestPreview::pdfAsksBeforeReplacing()
{
    QFETCH(QString, typed);
    QFETCH(bool, replace);
    FakePrinter printer(false);
    const QString existing = env().path("Alt.pdf");
    QFile old(existing);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("alt");
    old.close();
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    form->setText("Neu");

    rec().expectSaveFile(env().path(typed));
    rec().expect(Replace.arg(QDir::toNativeSeparators(existing)),
                 replace ? Answer::Yes : Answer::No);
    if (replace)
        rec().expect("PDF wurde gespeichert...");
    else
        rec().expectSaveFile(QString());
    widgets::click(form, "Cmd_Pdf");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().value(0).icon, messages::Icon::Question);
    if (replace) {
        QCOMPARE(printedLines(pdf::text(existing)), QStringList{"Neu"});
    } else {
        // The second dialog opens at the name that was refused.
        QCOMPARE(rec().saveProposals().value(1), existing);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("alt"));
    }
}

void TestPreview::clipboardGetsTextAsShown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("report with typed addition") << "Zeile 1\r\nZeile 2"
                                                << " neu"
                                                << "Zeile 1\r\nZeile 2 neu";
    QTest::newRow("empty text replaces the clipboard") << ""
                                                       << ""
                                                       << "";
}

void TestPreview::clipboardGetsTextAsShown()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    QGuiApplication::clipboard()->setText("alt");
    form->setText(text);
    QPlainTextEdit* text1 = widgets::child<QPlainTextEdit>(form, "Text1");
    text1->moveCursor(QTextCursor::End);
    QTest::keyClicks(text1, typed);

    rec().expect("Text wurde in Clipboard kopiert...");
    QTest::mouseClick(widgets::child<QPushButton>(form, "Cmd_Clibbord"), Qt::LeftButton);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().first().icon, messages::Icon::Information);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
}

void TestPreview::closingEmptiesPreview()
{
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    const QFont designed = widgets::child<QPlainTextEdit>(form, "Text1")->font();
    form->setFontName("Courier");
    form->setText("Bericht\r\n");
    QTest::mouseClick(widgets::child<QPushButton>(form, "Cmd_close"), Qt::LeftButton);
    QTRY_VERIFY(!Windows::instance().loaded<Form_Drucken>());

    env().mainWindow()->findChild<QAction*>("menu_Drucken")->trigger();
    Form_Drucken* again = Windows::instance().loaded<Form_Drucken>();
    QVERIFY(again && again->isVisible());
    QCOMPARE(again->text(), QString());
    QCOMPARE(again->fontName(), QString("MS Sans Serif"));
    QCOMPARE(widgets::child<QPlainTextEdit>(again, "Text1")->font(), designed);
    QVERIFY(designed.bold());
    QCOMPARE(designed.pointSizeF(), 9.75);
}

void TestPreview::resizeFitsText_data()
{
    QTest::addColumn<int>("widthTwips");
    QTest::addColumn<int>("heightTwips");
    QTest::addColumn<bool>("heightFollows");
    QTest::newRow("larger") << 12000 << 9000 << true;
    QTest::newRow("smaller") << 6000 << 3000 << true;
    QTest::newRow("exactly 600 twips high") << 5000 << 600 << false;
    QTest::newRow("lower than 600 twips") << 4000 << 300 << false;
}

void TestPreview::resizeFitsText()
{
    QFETCH(int, widthTwips);
    QFETCH(int, heightTwips);
    QFETCH(bool, heightFollows);
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    QPlainTextEdit* text1 = widgets::child<QPlainTextEdit>(form, "Text1");
    const int heightBefore = text1->height();
    const QSize inner = twips::size(widthTwips, heightTwips);
    form->setClientSize(inner);
    QTRY_COMPARE(form->clientSize(), inner);
    QCOMPARE(text1->width(), inner.width());
    QCOMPARE(text1->height(), heightFollows ? inner.height() - twips::toPixels(600) : heightBefore);
    QCOMPARE(widgets::child<QPushButton>(form, "Cmd_Drucken")->geometry(),
             twips::rect(0, 0, 1455, 495));
}

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
