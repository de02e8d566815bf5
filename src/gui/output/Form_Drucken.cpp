#include "gui/output/Form_Drucken.h"

#include "core/clock/clock.h"
#include "core/messages/messages.h"
#include "gui/output/pdffile.h"
#include "gui/output/printlayout.h"
#include "gui/widgets/guiservices.h"
#include "gui/widgets/twips.h"
#include "gui/widgets/wrapbutton.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstring>

namespace {

// The text box's own separators become the buffer's CR LF, in place: the
// text grows at its end and is rewritten from there backwards, so that it is
// never held twice.
QString withCrLf(QString text)
{
    const auto isSeparator = [](QChar c) {
        return c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
    };
    const qsizetype size = text.size();
    const qsizetype breaks = std::count_if(text.cbegin(), text.cend(), isSeparator);
    if (breaks == 0)
        return text;
    text.resize(size + breaks);
    QChar* chars = text.data();
    qsizetype to = size + breaks;
    for (qsizetype from = size - 1; to > from + 1; --from) {
        if (isSeparator(chars[from])) {
            chars[--to] = QLatin1Char('\n');
            chars[--to] = QLatin1Char('\r');
        } else {
            chars[--to] = chars[from];
        }
    }
    return text;
}

// A text of up to this many lines goes into the box at once; a longer one
// begins with them and gets the rest in pieces.
constexpr int FirstLines = 2000;
// The lines of the first piece after them, and the bounds of later pieces,
// each fitted to take about StepNanos.
constexpr int FirstPieceLines = 4000;
constexpr int MinPieceLines = 500;
constexpr int MaxPieceLines = 100000;
constexpr qint64 StepNanos = 15'000'000;

// The position after that many line breaks from `from` on (CR LF, a lone
// CR or a lone LF each one), or the end of a text that has fewer; never
// between the CR and the LF of one break.
qsizetype afterLines(QStringView text, qsizetype from, int lines)
{
    const qsizetype size = text.size();
    for (qsizetype i = from; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || (c == u'\r' && (i + 1 == size || text[i + 1] != u'\n'))) {
            if (--lines == 0)
                return i + 1;
        }
    }
    return size;
}

// Appends the text as the box reads it back once it holds it: every
// character that breaks a line there (CR LF, a lone CR or LF, the paragraph
// and line separators, the frame marks) becomes CR LF.
void appendWithBoxBreaks(QString& result, QStringView text)
{
    result.reserve(result.size() + text.size() + text.size() / 16);
    const qsizetype size = text.size();
    qsizetype plain = 0; // the start of the run of characters kept as they are
    for (qsizetype i = 0; i < size; ++i) {
        switch (text[i].unicode()) {
        case u'\r':
        case u'\n':
        case 0x2028:
        case 0x2029:
        case 0xfdd0:
        case 0xfdd1:
            break;
        default:
            continue;
        }
        result.append(text.mid(plain, i - plain));
        if (text[i] == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        result.append(QLatin1StringView("\r\n"));
        plain = i + 1;
    }
    result.append(text.mid(plain));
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

    m_fill.setInterval(0);
    connect(&m_fill, &QTimer::timeout, this, &Form_Drucken::fillStep);
    Text1->installEventFilter(this);
    Text1->viewport()->installEventFilter(this);
    QAccessible::installActivationObserver(this);
}

Form_Drucken::~Form_Drucken()
{
    QAccessible::removeActivationObserver(this);
}

QString Form_Drucken::text() const
{
    // The raw text keeps non-breaking blanks as they were set.
    QString text = withCrLf(Text1->document()->toRawText());
    if (isFilling())
        appendWithBoxBreaks(text, QStringView(m_rest).mid(m_restFrom));
    return text;
}

void Form_Drucken::setText(QString text)
{
    m_pdfName.clear();
    dropFill();
    // A screen reader reads the box itself, so it gets the whole text at once.
    const qsizetype first =
        m_screenReader || QAccessible::isActive() ? text.size() : afterLines(text, 0, FirstLines);
    if (first < text.size()) {
        Text1->setPlainText(text.left(first));
        // The pieces to come are report text too: no step to undo.
        Text1->document()->setUndoRedoEnabled(false);
        m_rest = std::move(text);
        m_restFrom = first;
        m_pieceLines = FirstPieceLines;
        m_pendingCrRevision = -1;
        m_fill.start();
        return;
    }
    Text1->setPlainText(text);
    m_pendingCrRevision = text.endsWith(QLatin1Char('\r')) ? Text1->document()->revision() : -1;
}

void Form_Drucken::appendText(const QString& text)
{
    if (isFilling()) {
        // After the rest; a CR at its end and an LF here make one break there.
        m_rest += text;
        return;
    }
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

void Form_Drucken::setPdfName(const QString& fileName)
{
    m_pdfName = pdffile::safeName(fileName);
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

bool Form_Drucken::isFilling() const
{
    return m_restFrom < m_rest.size();
}

void Form_Drucken::finishFill()
{
    if (!isFilling())
        return;
    appendToBox(m_rest.mid(m_restFrom));
    m_restFrom = m_rest.size();
    endFill();
}

void Form_Drucken::fillStep()
{
    if (!isFilling()) {
        endFill();
        return;
    }
    // Once a quarter of the rest is in the box, that part is let go, in a
    // step of its own.
    if (m_restFrom > m_rest.size() / 4) {
        dropFilledPart();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const qsizetype end = afterLines(m_rest, m_restFrom, m_pieceLines);
    appendToBox(m_rest.mid(m_restFrom, end - m_restFrom));
    m_restFrom = end;
    // The next piece aims at the time a step may take, at most half or twice
    // this one, so that one slow step does not swing it.
    const qint64 took = qMax<qint64>(clock.nsecsElapsed(), 1);
    const qint64 lines = m_pieceLines;
    const qint64 fitted = qBound(lines / 2, lines * StepNanos / took, 2 * lines);
    m_pieceLines = int(qBound(qint64(MinPieceLines), fitted, qint64(MaxPieceLines)));
    if (!isFilling())
        endFill();
}

void Form_Drucken::dropFilledPart()
{
    const qsizetype left = m_rest.size() - m_restFrom;
    if (m_rest.isDetached()) {
        // Moved to the front in place and the end given back, so that the
        // text is never held twice.
        QChar* chars = m_rest.data();
        std::memmove(chars, chars + m_restFrom, size_t(left) * sizeof(QChar));
        m_rest.truncate(left);
        m_rest.squeeze();
    } else {
        m_rest = m_rest.mid(m_restFrom);
    }
    m_restFrom = 0;
}

void Form_Drucken::appendToBox(const QString& piece)
{
    // A cursor at the end would move along with the text; it stays where the
    // user put it, and so does the view.
    const QTextCursor before = Text1->textCursor();
    const int position = before.position();
    const int anchor = before.anchor();
    const int horizontal = Text1->horizontalScrollBar()->value();
    const int vertical = Text1->verticalScrollBar()->value();

    QTextCursor end(Text1->document());
    end.movePosition(QTextCursor::End);
    end.insertText(piece);

    const QTextCursor after = Text1->textCursor();
    if (after.position() != position || after.anchor() != anchor) {
        QTextCursor back(Text1->document());
        back.setPosition(anchor);
        back.setPosition(position, QTextCursor::KeepAnchor);
        Text1->setTextCursor(back);
        Text1->horizontalScrollBar()->setValue(horizontal);
        Text1->verticalScrollBar()->setValue(vertical);
    }
}

void Form_Drucken::endFill()
{
    m_fill.stop();
    const bool endsWithCr = m_rest.endsWith(QLatin1Char('\r'));
    m_rest = QString();
    m_restFrom = 0;
    QTextDocument* document = Text1->document();
    document->setUndoRedoEnabled(true);
    m_pendingCrRevision = endsWithCr ? document->revision() : -1;
}

void Form_Drucken::dropFill()
{
    if (!isFilling())
        return;
    m_fill.stop();
    m_rest = QString();
    m_restFrom = 0;
    Text1->document()->setUndoRedoEnabled(true);
}

bool Form_Drucken::eventFilter(QObject* watched, QEvent* event)
{
    if (isFilling() && (watched == Text1 || watched == Text1->viewport())) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The end of the document is the end of the whole text.
            if (key->matches(QKeySequence::SelectAll) ||
                key->matches(QKeySequence::MoveToEndOfDocument) ||
                key->matches(QKeySequence::SelectEndOfDocument))
                finishFill();
        } else if (event->type() == QEvent::ContextMenu) {
            // The box's own menu, whose "select all" takes in the whole text.
            const auto* request = static_cast<QContextMenuEvent*>(event);
            const QPoint at = watched == Text1 ? Text1->viewport()->mapFrom(Text1, request->pos())
                                               : request->pos();
            QMenu* menu = Text1->createStandardContextMenu(at);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            if (auto* all = menu->findChild<QAction*>(QStringLiteral("select-all"))) {
                connect(all, &QAction::triggered, this, [this] {
                    finishFill();
                    Text1->selectAll();
                });
            }
            menu->popup(request->globalPos());
            return true;
        }
    }
    return ChildForm::eventFilter(watched, event);
}

void Form_Drucken::closeEvent(QCloseEvent* event)
{
    ChildForm::closeEvent(event);
    if (event->isAccepted())
        dropFill();
}

void Form_Drucken::accessibilityActiveChanged(bool active)
{
    m_screenReader = active;
    if (active)
        finishFill();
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
    if (!pdffile::write(fileName, text(), fontName(),
                        guiservices::printers().printer().pageLayout(), windowTitle())) {
        messages::show(QStringLiteral("Die PDF-Datei \"%1\" kann nicht angelegt werden.\n"
                                      "Bitte einen anderen Ordner oder Dateinamen wählen.")
                           .arg(QDir::toNativeSeparators(fileName)),
                       messages::Icon::Warning);
        return;
    }
    pdffile::folder().remember(fileName);
    messages::show(QStringLiteral("PDF wurde gespeichert..."), messages::Icon::Information);
}

QString Form_Drucken::askPdfFileName()
{
    const QString name =
        m_pdfName.isEmpty()
            ? pdffile::proposedName(QStringLiteral("Druck Vorschau"), calendar::today())
            : m_pdfName;
    return savefile::askName(this, QStringLiteral("Als PDF speichern"),
                             QDir(pdffile::folder().path()).filePath(name),
                             QStringLiteral("PDF-Dateien (*.pdf)"), QStringLiteral(".pdf"));
}

void Form_Drucken::Form_Resize()
{
    if (!Text1)
        return;
    const QSize inner = clientSize();
    const int height = inner.height() - Text1->y();
    Text1->resize(inner.width() - 2 * Text1->x(), height > 0 ? height : Text1->height());
}
