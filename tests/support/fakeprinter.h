#pragma once

#include "gui/widgets/guiservices.h"

#include <QList>
#include <QPrinter>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// Stands in for the installed printers of a test: reports printers present
// or absent, and hands out a printer that writes a PDF file into a temporary
// folder, so that what was printed can be read back.
class FakePrinter : public guiservices::PrinterService
{
public:
    explicit FakePrinter(bool present = true);
    ~FakePrinter() override;

    void setPresent(bool present) { m_present = present; }
    // What the set-up dialog answers: accepted or cancelled.
    void setSetupAccepts(bool accepts) { m_setupAccepts = accepts; }
    int setupCalls() const { return m_setupCalls; }

    // The file the printer writes.
    QString pdfPath() const;
    bool printed() const;
    // The top margin of the printer's sheets, in points.
    double topMarginPoints();

    bool hasPrinters() override { return m_present; }
    QPrinter& printer() override;
    bool setupDialog(QWidget* parent) override;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QPrinter> m_printer;
    bool m_present;
    bool m_setupAccepts = true;
    int m_setupCalls = 0;
};

// Reading a PDF file back with poppler's tools.
namespace pdf {

// The text as `pdftotext -layout` gives it; pages end with a form feed.
QString text(const QString& path);
// The output of `pdffonts`.
QString fonts(const QString& path);
int pageCount(const QString& path);

struct Word
{
    int page;   // from 0
    double top; // points from the top of the sheet
    QString text;
};
// Every word with its page and place, in reading order (`pdftotext -bbox`).
QList<Word> words(const QString& path);

} // namespace pdf
