#include "support/fakeprinter.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QProcess>
#include <QRegularExpression>

FakePrinter::FakePrinter(bool present) : m_present(present)
{
    setPrinters({{QStringLiteral("Testdrucker"),
                  {QPageSize(QPageSize::A4), QPageSize(QPageSize::A5)},
                  QPageSize(QPageSize::A4)}});
    guiservices::installPrinters(this);
}

void FakePrinter::setPrinters(const QList<guiservices::PrinterOffer>& printers)
{
    m_printers = printers;
    m_printerName = printers.isEmpty() ? QString() : printers.first().name;
}

QList<guiservices::PrinterOffer> FakePrinter::printerOffers()
{
    return m_present ? m_printers : QList<guiservices::PrinterOffer>();
}

FakePrinter::~FakePrinter()
{
    guiservices::installPrinters(nullptr);
}

QString FakePrinter::pdfPath() const
{
    return m_dir.filePath(QStringLiteral("printed.pdf"));
}

bool FakePrinter::printed() const
{
    return QFile::exists(pdfPath());
}

double FakePrinter::topMarginPoints()
{
    return printer().pageLayout().margins(QPageLayout::Point).top();
}

QPrinter& FakePrinter::printer()
{
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(pdfPath());
        m_printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                             QMarginsF(36, 36, 36, 36), QPageLayout::Point));
    }
    return *m_printer;
}

std::optional<guiservices::PrinterSetup>
FakePrinter::askSetup(QWidget*, const QList<guiservices::PrinterOffer>& printers,
                      const guiservices::PrinterSetup& current)
{
    ++m_setupCalls;
    m_shownPrinters = printers;
    m_shownSetup = current;
    if (!m_setupAccepts)
        return std::nullopt;
    return m_choice ? *m_choice : current;
}

namespace pdf {
namespace {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

QString text(const QString& path)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

QString fonts(const QString& path)
{
    return run(QStringLiteral("pdffonts"), {path});
}

int pageCount(const QString& path)
{
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = pages.match(run(QStringLiteral("pdfinfo"), {path}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QSizeF pageSize(const QString& path)
{
    static const QRegularExpression size(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = size.match(run(QStringLiteral("pdfinfo"), {path}));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

QList<Word> words(const QString& path)
{
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"[^\"]*\" yMin=\"([^\"]*)\"[^>]*>([^<]*)</word>"));
    const QString html =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    QList<Word> result;
    int page = -1;
    for (const QRegularExpressionMatch& m : tag.globalMatch(html)) {
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        result.append({page, m.captured(1).toDouble(), m.captured(2)});
    }
    return result;
}

} // namespace pdf

QStringList printedLines(const QString& pageText)
{
    QStringList result;
    for (const QString& line : pageText.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            result << line.simplified();
    }
    return result;
}
