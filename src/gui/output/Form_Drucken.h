#pragma once

#include "gui/widgets/childform.h"

#include <QAccessible>
#include <QString>
#include <QTimer>

class QDate;
class QPlainTextEdit;
class QPushButton;

// The print preview: holds the text of a report, prints it, saves it as a
// PDF file, copies it to the clipboard, and sets up the printer.
//
// A text of more than 2,000 lines goes into Text1 in pieces from the event
// loop: its first 2,000 lines at once, the rest a piece a turn, so that the
// window answers while it arrives; a shorter one goes in whole. What reads
// the text sees the whole of it meanwhile: text() gives what the box holds
// followed by the part still to come, and select all, Ctrl+End and a screen
// reader put the rest into the box first (while one listens, every text goes
// in whole). The user may edit what the box holds meanwhile; the rest
// follows at its end. Undo is off until the last piece is in, so report text
// is no step to undo. A new text or closing the window drops the rest.
class Form_Drucken : public ChildForm, private QAccessible::ActivationObserver
{
    Q_OBJECT
public:
    Form_Drucken();
    ~Form_Drucken() override;

    // The preview text buffer of the report writers: the text of Text1.
    // Lines are separated by CR LF; any line break set into the buffer (CR LF,
    // a lone CR or LF) reads back as CR LF, so a text built with CR LF reads
    // back exactly as it was set.
    QString text() const;
    void setText(QString text);
    void appendText(const QString& text);
    // The name the PDF file of the text is proposed under: a report writer
    // gives its report's name and day after setting the text; any other
    // text is proposed as "Druck Vorschau" of the day it is saved.
    void setReportName(const QString& report, const QDate& day);
    // The same with the whole file name ("Abrechnungen Nr. 3 31.12.2026.pdf").
    void setPdfName(const QString& fileName);
    // The font name of Text1; its size and weight stay as designed.
    QString fontName() const;
    void setFontName(const QString& name);

    // Whether part of the text is still to come into Text1.
    bool isFilling() const;
    // Puts the rest of the text into Text1 now.
    void finishFill();

    void Cmd_Drucken_Click();
    void Cmd_DruckerEinstellungen_Click();
    void Cmd_Clibbord_Click();
    void Cmd_close_Click();
    void Cmd_Pdf_Click();

protected:
    void Form_Resize() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void accessibilityActiveChanged(bool active) override;
    // Appends the next piece of the rest to Text1.
    void fillStep();
    // Lets go of the part of the rest that is in Text1.
    void dropFilledPart();
    // Appends a piece of report text at the end of Text1, leaving the
    // user's cursor and view where they were.
    void appendToBox(const QString& piece);
    // After the last piece: undo as before, the rest let go.
    void endFill();
    // Forgets the rest that has not come into Text1.
    void dropFill();

    // The PDF file to write, with ".pdf", asked of the user; an existing
    // file only when the user agreed to replace it. Empty when cancelled.
    QString askPdfFileName();

    QPlainTextEdit* Text1 = nullptr;
    QPushButton* Cmd_Drucken = nullptr;
    QPushButton* Cmd_DruckerEinstellungen = nullptr;
    QPushButton* Cmd_Clibbord = nullptr;
    QPushButton* Cmd_close = nullptr;
    QPushButton* Cmd_Pdf = nullptr;
    // The document's revision right after an appended piece that ended with
    // CR; a next piece that starts with LF completes that line break.
    int m_pendingCrRevision = -1;
    // The report's PDF name; empty for a text that no report writer named.
    QString m_pdfName;
    // The text being filled in and where its part still to come begins.
    QString m_rest;
    qsizetype m_restFrom = 0;
    // Lines a step appends, fitted to how long the last step took.
    int m_pieceLines = 0;
    QTimer m_fill;
    // Whether accessibility was switched on while the window exists.
    bool m_screenReader = false;
};
