#include "support/fakeprinter.h"
#include "support/fixture.h"
#include "support/widgets.h"

#include "gui/output/Form_Drucken.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/windows/windows.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

// A long text in the preview: its first lines at once, the rest in pieces
// from the event loop, and everything that reads it sees all of it.

namespace {

// "Zeile 1" to "Zeile n" with the prefix.
QStringList numberedLines(int count, const QString& prefix = QStringLiteral("Zeile "))
{
    QStringList lines;
    lines.reserve(count);
    for (int i = 1; i <= count; ++i)
        lines << prefix + QString::number(i);
    return lines;
}

// The lines with CR LF after each, as the report writers build them.
QString report(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QPlainTextEdit* text1(Form_Drucken* form)
{
    return widgets::child<QPlainTextEdit>(form, "Text1");
}

// Turns the event loop until the text is in the box; the number of turns.
int fillToEnd(Form_Drucken* form)
{
    int turns = 0;
    while (form->isFilling() && turns < 1000000) {
        QCoreApplication::processEvents();
        ++turns;
    }
    return turns;
}

// Makes the screen reader interface active for as long as it lives.
struct ScreenReader
{
    ScreenReader() { QAccessible::setActive(true); }
    ~ScreenReader() { QAccessible::setActive(false); }
};

// What the box holds, read back with CR LF.
QString boxText(Form_Drucken* form)
{
    return text1(form)->document()->toPlainText().replace(QLatin1Char('\n'),
                                                          QStringLiteral("\r\n"));
}

} // namespace

class TestPreviewFill : public Fixture
{
    Q_OBJECT

private slots:
    void longTextShowsItsFirstLinesAtOnce_data();
    void longTextShowsItsFirstLinesAtOnce();
    void readersSeeTheWholeTextDuringTheFill_data();
    void readersSeeTheWholeTextDuringTheFill();
    void editDuringTheFillStaysWhereTyped_data();
    void editDuringTheFillStaysWhereTyped();
    void newTextOrClosingDropsTheRest_data();
    void newTextOrClosingDropsTheRest();
    void undoAfterTheFillKeepsTheReport();
    void filledPartLetGoKeepsTheText_data();
    void filledPartLetGoKeepsTheText();
    void endOfDocumentIsTheEndOfTheWholeText_data();
    void endOfDocumentIsTheEndOfTheWholeText();
    void keysAndCopyOfAPartDuringTheFill();
    void screenReaderGetsTheWholeText();
};

void TestPreviewFill::longTextShowsItsFirstLinesAtOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inPieces");
    QTest::newRow("2,000 lines at once") << report(numberedLines(2000)) << false;
    QTest::newRow("2,000 lines, the last without a break")
        << numberedLines(2000).join("\r\n") << false;
    QTest::newRow("2,001 lines in pieces") << numberedLines(2001).join("\r\n") << true;
    QTest::newRow("100,000 lines in pieces") << report(numberedLines(100000)) << true;
    QTest::newRow("lone LF and CR count as breaks")
        << numberedLines(3000).join("\n") + "\r" + numberedLines(3000, "Rest ").join("\r") << true;
}

void TestPreviewFill::longTextShowsItsFirstLinesAtOnce()
{
    QFETCH(QString, text);
    QFETCH(bool, inPieces);
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    QTextDocument* document = text1(form)->document();
    form->setText(text);
    const QString whole = form->text();
    QCOMPARE(form->isFilling(), inPieces);
    QCOMPARE(document->firstBlock().text(), QString("Zeile 1"));
    if (inPieces) {
        // The first screen and more, far from all of it.
        QCOMPARE(document->blockCount(), 2001);
        QCOMPARE(boxText(form), report(numberedLines(2000)));
        QVERIFY(fillToEnd(form) > 0);
    }
    QVERIFY(!form->isFilling());
    QCOMPARE(form->text(), whole);
    QCOMPARE(boxText(form), whole);
    QCOMPARE(document->blockCount(), int(whole.count(QLatin1Char('\n'))) + 1);
}

void TestPreviewFill::readersSeeTheWholeTextDuringTheFill_data()
{
    QTest::addColumn<QString>("reader");
    QTest::newRow("text()") << "text";
    QTest::newRow("Clipboard") << "Cmd_Clibbord";
    QTest::newRow("Drucken") << "Cmd_Drucken";
    QTest::newRow("Als PDF speichern") << "Cmd_Pdf";
}

void TestPreviewFill::readersSeeTheWholeTextDuringTheFill()
{
    QFETCH(QString, reader);
    FakePrinter printer;
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    form->setFontName("Courier");
    // Every kind of break the box knows, also in the part still to come;
    // each reads back as CR LF. Pieces appended meanwhile come after it, a
    // CR at the end of one and an LF at the start of the next one break.
    const QStringList lines = numberedLines(4000);
    QString text;
    const QStringList breaks{"\r\n", "\n", "\r", QString(QChar(0x2029)), QString(QChar(0x2028))};
    for (int i = 0; i < lines.size(); ++i)
        text += lines[i] + breaks[i % breaks.size()];
    form->setText(text + "Ende\r");
    form->appendText("\nAngehängt");
    QVERIFY(form->isFilling());
    const QString expected = report(lines) + "Ende\r\nAngehängt";

    if (reader == "text") {
        QCOMPARE(form->text(), expected);
    } else if (reader == "Cmd_Clibbord") {
        rec().expect("Text wurde in Clipboard kopiert...");
        widgets::click(form, "Cmd_Clibbord");
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    } else {
        const QString path = reader == "Cmd_Pdf" ? env().path("Bericht.pdf") : printer.pdfPath();
        if (reader == "Cmd_Pdf") {
            rec().expectSaveFile(path);
            rec().expect("PDF wurde gespeichert...");
        } else {
            rec().expect("Soll diese Seite gedruckt werden ?", messages::Answer::Yes);
            rec().expect("Seite wurde an Drucker gesendet...");
        }
        widgets::click(form, reader.toLatin1().constData());
        QCOMPARE(printedLines(pdf::text(path)), lines + QStringList({"Ende", "Angehängt"}));
    }
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    fillToEnd(form);
    QCOMPARE(form->text(), expected);
    QCOMPARE(boxText(form), expected);
}

void TestPreviewFill::editDuringTheFillStaysWhereTyped_data()
{
    QTest::addColumn<bool>("atTheBoxEnd"); // else at the start of line 3
    QTest::newRow("in the lines shown") << false;
    QTest::newRow("at the end of what the box holds so far") << true;
}

void TestPreviewFill::editDuringTheFillStaysWhereTyped()
{
    QFETCH(bool, atTheBoxEnd);
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    QPlainTextEdit* box = text1(form);
    QStringList lines = numberedLines(100000);
    form->setText(report(lines));
    QVERIFY(form->isFilling());

    QTextCursor cursor = box->textCursor();
    cursor.movePosition(atTheBoxEnd ? QTextCursor::End : QTextCursor::Start);
    if (!atTheBoxEnd)
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::MoveAnchor, 2);
    const int line = cursor.blockNumber();
    box->setTextCursor(cursor);
    QTest::keyClicks(box, "neu ");
    lines[line].prepend("neu ");
    QVERIFY(form->isFilling());
    QCOMPARE(form->text(), report(lines));

    QCoreApplication::processEvents();
    QTest::keyClicks(box, "+");
    lines[line].insert(4, "+");
    fillToEnd(form);
    QCOMPARE(form->text(), report(lines));
    // The cursor did not move along with the text that came after it.
    QCOMPARE(box->textCursor().blockNumber(), line);
    QCOMPARE(box->textCursor().positionInBlock(), 5);
}

void TestPreviewFill::newTextOrClosingDropsTheRest_data()
{
    QTest::addColumn<QString>("then"); // the next text, or "close"
    QTest::newRow("short report") << "Bericht\r\n";
    QTest::newRow("another long report") << report(numberedLines(50000, "Neu "));
    QTest::newRow("closed") << "close";
}

void TestPreviewFill::newTextOrClosingDropsTheRest()
{
    QFETCH(QString, then);
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    form->setText(report(numberedLines(100000)));
    QCoreApplication::processEvents();
    QVERIFY(form->isFilling());

    if (then == "close") {
        const QPointer<Form_Drucken> closed = form;
        widgets::click(form, "Cmd_close");
        QVERIFY(!form->isFilling());
        widgets::deleteClosed();
        QVERIFY(closed.isNull());
        env().mainWindow()->findChild<QAction*>("menu_Drucken")->trigger();
        form = Windows::instance().loaded<Form_Drucken>();
        QVERIFY(form && form->isVisible());
        QCOMPARE(form->text(), QString());
        return;
    }
    form->setText(then);
    fillToEnd(form);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(form->text(), then);
    QCOMPARE(boxText(form), then);
}

void TestPreviewFill::undoAfterTheFillKeepsTheReport()
{
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    QPlainTextEdit* box = text1(form);
    const QString text = report(numberedLines(100000));
    form->setText(text);
    QTest::keyClicks(box, "A");
    fillToEnd(form);
    const QString filled = "A" + text;
    QCOMPARE(form->text(), filled);
    QVERIFY(!box->document()->isUndoAvailable());
    box->undo();
    QCOMPARE(form->text(), filled);

    // The user's own edits after the fill are steps to undo, and only they.
    QTest::keyClicks(box, "B");
    QCOMPARE(form->text(), "AB" + text);
    box->undo();
    QCOMPARE(form->text(), filled);
    box->undo();
    QCOMPARE(form->text(), filled);
}

void TestPreviewFill::filledPartLetGoKeepsTheText_data()
{
    QTest::addColumn<bool>("callerKeepsIt");
    QTest::newRow("text handed over") << false;
    QTest::newRow("text kept by the caller too") << true;
}

void TestPreviewFill::filledPartLetGoKeepsTheText()
{
    // The part of the rest that is in the box is let go on the way, moved
    // within the text where it is the preview's alone; what reads the text
    // sees the same whole every turn, with what was appended after it, and a
    // text the caller kept stays as it was.
    QFETCH(bool, callerKeepsIt);
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    const QStringList lines = numberedLines(150000, QString::fromUtf8("Müller "));
    const QString expected = report(lines) + "Angehängt\r\nEnde";
    const QString kept = report(lines);
    form->setText(callerKeepsIt ? kept : report(lines));
    int turns = 0;
    while (form->isFilling() && turns < 1000000) {
        QCOMPARE(form->text(), turns < 3 ? report(lines) : expected);
        if (++turns == 3)
            form->appendText("Angehängt\r\nEnde");
        QCoreApplication::processEvents();
    }
    QVERIFY(turns > 6); // several pieces, and the parts let go between them
    QCOMPARE(form->text(), expected);
    QCOMPARE(boxText(form), expected);
    QCOMPARE(kept, report(lines));
}

void TestPreviewFill::endOfDocumentIsTheEndOfTheWholeText_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("selects");
    QTest::newRow("Ctrl+End") << "Ctrl+End" << false;
    QTest::newRow("Ctrl+Shift+End") << "Ctrl+Shift+End" << true;
    QTest::newRow("Ctrl+A") << "Ctrl+A" << true;
    QTest::newRow("context menu, select all") << "menu" << true;
}

void TestPreviewFill::endOfDocumentIsTheEndOfTheWholeText()
{
    QFETCH(QString, action);
    QFETCH(bool, selects);
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    QPlainTextEdit* box = text1(form);
    const QString text = report(numberedLines(100000)) + "Ende";
    form->setText(text);
    QVERIFY(form->isFilling());

    if (action == "menu") {
        const QPoint at(5, 5);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, box->viewport()->mapToGlobal(at));
        QApplication::sendEvent(box->viewport(), &request);
        QMenu* menu = box->findChild<QMenu*>();
        QVERIFY(menu);
        auto* all = menu->findChild<QAction*>("select-all");
        QVERIFY(all);
        all->trigger();
        menu->close();
    } else {
        QTest::keySequence(box, QKeySequence(action));
    }
    QVERIFY(!form->isFilling());
    const QTextCursor cursor = box->textCursor();
    QCOMPARE(cursor.block().text(), QString("Ende"));
    QCOMPARE(cursor.position(), box->document()->characterCount() - 1);
    QCOMPARE(cursor.selectionStart(), selects ? 0 : cursor.position());
    QCOMPARE(boxText(form), text);
}

void TestPreviewFill::keysAndCopyOfAPartDuringTheFill()
{
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    QPlainTextEdit* box = text1(form);
    form->setText(report(numberedLines(100000)));
    QCoreApplication::processEvents();

    QTest::keyClick(box, Qt::Key_PageDown);
    const int down = box->textCursor().blockNumber();
    QVERIFY(down > 1);
    QTest::keyClick(box, Qt::Key_PageUp);
    QCOMPARE(box->textCursor().blockNumber(), 0);
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier);
    QTest::keySequence(box, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("Zeile 2\nZeile 3"));
    QTest::keySequence(box, QKeySequence::MoveToStartOfDocument);
    QCOMPARE(box->textCursor().position(), 0);
    QVERIFY(form->isFilling());
}

void TestPreviewFill::screenReaderGetsTheWholeText()
{
    Form_Drucken* form = showWindow<Form_Drucken>(env());
    const QString first = report(numberedLines(100000)) + "Ende";
    form->setText(first);
    QVERIFY(form->isFilling());
    const ScreenReader listening;
    QVERIFY(!form->isFilling());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(text1(form));
    QVERIFY(accessible && accessible->textInterface());
    QAccessibleTextInterface* reading = accessible->textInterface();
    const int count = reading->characterCount();
    QCOMPARE(count, int(QString(first).replace("\r\n", "\n").size()));
    QCOMPARE(reading->text(count - 4, count), QString("Ende"));

    // While a screen reader listens, a long text goes in at once.
    const QString second = report(numberedLines(5000, "Neu "));
    form->setText(second);
    QVERIFY(!form->isFilling());
    QCOMPARE(boxText(form), second);
}

QTEST_MAIN(TestPreviewFill)
#include "tst_previewfill.moc"
