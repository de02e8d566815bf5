#pragma once

#include "gui/widgets/childform.h"

class QDate;
class QPlainTextEdit;
class QPushButton;

// The print preview: holds the text of a report, prints it, saves it as a
// PDF file, copies it to the clipboard, and sets up the printer.
class Form_Drucken : public ChildForm
{
    Q_OBJECT
public:
    Form_Drucken();

    // The preview text buffer of the report writers: the text of Text1.
    // Lines are separated by CR LF; any line break set into the buffer (CR LF,
    // a lone CR or LF) reads back as CR LF, so a text built with CR LF reads
    // back exactly as it was set.
    QString text() const;
    void setText(const QString& text);
    void appendText(const QString& text);
    // The name the PDF file of the text is proposed under: a report writer
    // gives its report's name and day after setting the text; any other
    // text is proposed as "Druck Vorschau" of the day it is saved.
    void setReportName(const QString& report, const QDate& day);
    // The font name of Text1; its size and weight stay as designed.
    QString fontName() const;
    void setFontName(const QString& name);

    void Cmd_Drucken_Click();
    void Cmd_DruckerEinstellungen_Click();
    void Cmd_Clibbord_Click();
    void Cmd_close_Click();
    void Cmd_Pdf_Click();

protected:
    void Form_Resize() override;

private:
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
};
