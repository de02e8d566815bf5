#include "gui/output/Form_Drucken.h"

#include "core/clock/clock.h"
#include "core/messages/messages.h"
#include "gui/output/pdffile.h"
#include "gui/output/printlayout.h"
#include "gui/widgets/guiservices.h"
#include "gui/widgets/twips.h"
#include "gui/widgets/wrapbutton.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The text box's own separators become the buffer's CR LF.
QString withCrLf(QString text)
{
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text;
}

} // namespace

Form_Drucken::Form_Drucken() : ChildForm(QStringLiteral("Druck Vorschau"), 9330, 6945)
{
    setObjectName(QStringLiteral("Form_Drucken"));

    QWidget* c = client();
    using twips::wrapButton;
    Text1 = twips::control<QPlainTextEdit>(c, "Text1", "Vorschautext", {0, 600, 9255, 6015},
                                           {.font = fonts::sansSerif(9.75, true)});
    Cmd_Drucken = wrapButton(c, "Cmd_Drucken", "&Drucken", {0, 0, 1455, 495});
    Cmd_DruckerEinstellungen =
        wrapButton(c, "Cmd_DruckerEinstellungen", "Drucker- &einrichtung", {1440, 0, 1455, 495});
    Cmd_Clibbord = wrapButton(c, "Cmd_Clibbord", "&Clipboard", {2880, 0, 1455, 495});
    Cmd_close = wrapButton(c, "Cmd_close", "&Schließen", {4320, 0, 1455, 495});
    Cmd_Pdf = wrapButton(c, "Cmd_Pdf", "Als &PDF speichern", {5760, 0, 1455, 495});

    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setTabChangesFocus(true);
    setTabOrder(Text1, Cmd_Drucken);
    setTabOrder(Cmd_Drucken, Cmd_DruckerEinstellungen);
    setTabOrder(Cmd_DruckerEinstellungen, Cmd_Clibbord);
    setTabOrder(Cmd_Clibbord, Cmd_close);
    setTabOrder(Cmd_close, Cmd_Pdf);
    connect(Cmd_Drucken, &QPushButton::clicked, this, &Form_Drucken::Cmd_Drucken_Click);
    connect(Cmd_DruckerEinstellungen, &QPushButton::clicked, this,
            &Form_Drucken::Cmd_DruckerEinstellungen_Click);
    connect(Cmd_Clibbord, &QPushButton::clicked, this, &Form_Drucken::Cmd_Clibbord_Click);
    connect(Cmd_close, &QPushButton::clicked, this, &Form_Drucken::Cmd_close_Click);
    connect(Cmd_Pdf, &QPushButton::clicked, this, &Form_Drucken::Cmd_Pdf_Click);
    // Showing the window with the focus puts it into the text.
    client()->setFocusProxy(Text1);
}

QString Form_Drucken::text() const
{
    // The raw text keeps non-breaking blanks as they were set.
    return withCrLf(Text1->document()->toRawText());
}

void Form_Drucken::setText(const QString& text)
{
    m_pdfName.clear();
    Text1->setPlainText(text);
    m_pendingCrRevision = text.endsWith(QLatin1Char('\r')) ? Text1->document()->revision() : -1;
}

void Form_Drucken::appendText(const QString& text)
{
    QTextDocument* document = Text1->document();
    QString piece = text;
    if (m_pendingCrRevision == document->revision() && piece.startsWith(QLatin1Char('\n')))
        piece.remove(0, 1);
    // Like a new text, appended report text is no step to undo.
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(piece);
    document->setUndoRedoEnabled(true);
    m_pendingCrRevision = text.endsWith(QLatin1Char('\r')) ? document->revision() : -1;
}

void Form_Drucken::setReportName(const QString& report, const QDate& day)
{
    m_pdfName = pdffile::proposedName(report, day);
}

QString Form_Drucken::fontName() const
{
    return Text1->font().family();
}

void Form_Drucken::setFontName(const QString& name)
{
    QFont font = Text1->font();
    font.setFamily(name);
    Text1->setFont(font);
}

void Form_Drucken::Cmd_Drucken_Click()
{
    guiservices::PrinterService& printers = guiservices::printers();
    if (!printers.hasPrinters()) {
        messages::show(QStringLiteral("Kein Drucker gefunden !"), messages::Icon::Warning);
        return;
    }
    if (messages::show(QStringLiteral("Soll diese Seite gedruckt werden ?"),
                       messages::Icon::Question, messages::Buttons::YesNo) != messages::Answer::Yes)
        return;
    if (!printlayout::printText(printers.printer(), text(), fontName())) {
        messages::show(QStringLiteral("Die Seite konnte nicht an den Drucker gesendet werden !"),
                       messages::Icon::Warning);
        return;
    }
    messages::show(QStringLiteral("Seite wurde an Drucker gesendet..."),
                   messages::Icon::Information);
}

void Form_Drucken::Cmd_DruckerEinstellungen_Click()
{
    // Cancelling keeps the printer as it was; there is nothing to report.
    guiservices::setUpPrinter(this);
}

void Form_Drucken::Cmd_Clibbord_Click()
{
    QGuiApplication::clipboard()->setText(text(), QClipboard::Clipboard);
    messages::show(QStringLiteral("Text wurde in Clipboard kopiert..."),
                   messages::Icon::Information);
}

void Form_Drucken::Cmd_close_Click()
{
    close();
}

void Form_Drucken::Cmd_Pdf_Click()
{
    const QString fileName = askPdfFileName();
    if (fileName.isEmpty())
        return;

    // The same sheets as the printer's: its paper, orientation and margins.
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setPageLayout(guiservices::printers().printer().pageLayout());
    pdf.setOutputFileName(fileName);
    pdf.setCreator(QStringLiteral("Ravelon"));
    pdf.setDocName(windowTitle());
    if (!printlayout::printText(pdf, text(), fontName())) {
        messages::show(QStringLiteral("Die PDF-Datei \"%1\" kann nicht angelegt werden.\n"
                                      "Bitte einen anderen Ordner oder Dateinamen wählen.")
                           .arg(QDir::toNativeSeparators(fileName)),
                       messages::Icon::Warning);
        return;
    }
    pdffile::rememberFolder(QFileInfo(fileName).absolutePath());
    messages::show(QStringLiteral("PDF wurde gespeichert..."), messages::Icon::Information);
}

QString Form_Drucken::askPdfFileName()
{
    const QString name =
        m_pdfName.isEmpty()
            ? pdffile::proposedName(QStringLiteral("Druck Vorschau"), calendar::today())
            : m_pdfName;
    QString proposal = QDir(pdffile::folder()).filePath(name);
    for (;;) {
        const QString chosen = guiservices::fileDialogs().saveFileName(
            this, QStringLiteral("Als PDF speichern"), proposal,
            QStringLiteral("PDF-Dateien (*.pdf)"));
        if (chosen.isEmpty())
            return QString();
        const QString fileName = pdffile::withSuffix(chosen);
        if (!QFileInfo::exists(fileName))
            return fileName;
        if (messages::show(QStringLiteral("Die Datei \"%1\" ist bereits vorhanden.\n"
                                          "Soll sie ersetzt werden ?")
                               .arg(QDir::toNativeSeparators(fileName)),
                           messages::Icon::Question,
                           messages::Buttons::YesNo) == messages::Answer::Yes)
            return fileName;
        // No: the dialog again, at the name just chosen.
        proposal = fileName;
    }
}

void Form_Drucken::Form_Resize()
{
    if (!Text1)
        return;
    const QSize inner = clientSize();
    const int height = inner.height() - Text1->y();
    Text1->resize(inner.width() - 2 * Text1->x(), height > 0 ? height : Text1->height());
}
