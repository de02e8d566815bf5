#pragma once

#include "gui/widgets/guiservices.h"

#include <QList>
#include <QPrinter>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Stands in for the installed printers of a test: reports printers present
// or absent, and hands out a printer that writes a PDF file into a temporary
// folder, so that what was printed can be read back. Its set-up dialog
// answers as the test says and keeps what it was shown.
class FakePrinter : public guiservices::PrinterService
{
public:
    explicit FakePrinter(bool present = true);
    ~FakePrinter() override;

    void setPresent(bool present) { m_present = present; }
    // What the set-up dialog answers: accepted or cancelled. Accepted, it
    // chooses what setSetupChoice gave, else what it was shown.
    void setSetupAccepts(bool accepts) { m_setupAccepts = accepts; }
    void setSetupChoice(const guiservices::PrinterSetup& choice) { m_choice = choice; }
    int setupCalls() const { return m_setupCalls; }
    // What the last set-up dialog showed: the printers and the set-up.
    const QList<guiservices::PrinterOffer>& shownPrinters() const { return m_shownPrinters; }
    const guiservices::PrinterSetup& shownSetup() const { return m_shownSetup; }
    // The installed printers; "Testdrucker" with A4 and A5 unless set.
    void setPrinters(const QList<guiservices::PrinterOffer>& printers);

    // The file the printer writes.
    QString pdfPath() const;
    bool printed() const;
    // The top margin of the printer's sheets, in points.
    double topMarginPoints();

    bool hasPrinters() override { return m_present; }
    QList<guiservices::PrinterOffer> printerOffers() override;
    QPrinter& printer() override;
    QString printerName() override { return m_printerName; }
    void setPrinterName(const QString& name) override { m_printerName = name; }
    std::optional<guiservices::PrinterSetup>
    askSetup(QWidget* parent, const QList<guiservices::PrinterOffer>& printers,
             const guiservices::PrinterSetup& current) override;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QPrinter> m_printer;
    bool m_present;
    bool m_setupAccepts = true;
    int m_setupCalls = 0;
    QList<guiservices::PrinterOffer> m_printers;
    QString m_printerName;
    std::optional<guiservices::PrinterSetup> m_choice;
    QList<guiservices::PrinterOffer> m_shownPrinters;
    guiservices::PrinterSetup m_shownSetup;
};

// Reading a PDF file back with poppler's tools.
namespace pdf {

// The text as `pdftotext -layout` gives it; pages end with a form feed.
QString text(const QString& path);
// The output of `pdffonts`.
QString fonts(const QString& path);
int pageCount(const QString& path);
// The size of the first page in points, as `pdfinfo` gives it.
QSizeF pageSize(const QString& path);

struct Word
{
    int page;   // from 0
    double top; // points from the top of the sheet
    QString text;
};
// Every word with its page and place, in reading order (`pdftotext -bbox`).
QList<Word> words(const QString& path);

} // namespace pdf

// The non-empty lines of a printed text (read back from the PDF), blanks
// simplified.
QStringList printedLines(const QString& pageText);
