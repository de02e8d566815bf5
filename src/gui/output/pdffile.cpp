#include "gui/output/pdffile.h"

#include "core/files/fileops.h"
#include "gui/output/printlayout.h"

#include <QDir>
#include <QFile>
#include <QPrinter>

namespace pdffile {
namespace {

bool forbidden(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"\\/:*?\"<>|").contains(c);
}

} // namespace

QString proposedName(const QString& report, const QDate& day)
{
    return safeName(report + QLatin1Char(' ') + day.toString(QStringLiteral("dd.MM.yyyy")) +
                    QStringLiteral(".pdf"));
}

QString safeName(QString name)
{
    for (QChar& c : name) {
        if (forbidden(c))
            c = QLatin1Char('-');
    }
    return name;
}

savefile::Folder& folder()
{
    static savefile::Folder pdfs;
    return pdfs;
}

bool write(const QString& fileName, const QString& text, const QString& fontName,
           const QPageLayout& layout, const QString& title)
{
    // Where the file cannot be made, the writer below fails and says so.
    bool made = false;
    fileops::preparePrivateFile(fileName, &made);
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setPageLayout(layout);
    pdf.setOutputFileName(fileName);
    pdf.setCreator(QStringLiteral("Ravelon"));
    pdf.setDocName(title);
    if (printlayout::printText(pdf, text, fontName))
        return true;
    if (made)
        QFile::remove(fileName);
    return false;
}

} // namespace pdffile
