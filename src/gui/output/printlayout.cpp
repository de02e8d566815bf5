#include "gui/output/printlayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

namespace printlayout {

namespace {

// Calls line(view) for every line of the text as lines() splits it, without
// making them all at once.
template <class Line> void forEachLine(QStringView text, Line&& line)
{
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n' && c != 0x2028 && c != 0x2029)
            continue;
        line(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    line(text.mid(start));
}

} // namespace

QStringList lines(const QString& text)
{
    QStringList result;
    forEachLine(text, [&result](QStringView line) { result.append(line.toString()); });
    return result;
}

bool printText(QPrinter& printer, const QString& text, const QString& fontName)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;

    QFont font(fontName);
    font.setPointSizeF(10.0);
    font.setBold(false);
    font.setItalic(false);
    painter.setFont(font);
    const QFontMetricsF metrics = painter.fontMetrics();
    const qreal lineHeight = metrics.lineSpacing();
    const QRectF sheet = printer.pageRect(QPrinter::DevicePixel);
    const qreal top = 6 * lineHeight;
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextExpandTabs;

    qreal y = top;
    bool sheetHasText = false;
    bool refused = false;
    // Line by line, so that the lines of a long text are never held all at once.
    forEachLine(text, [&](QStringView line) {
        if (refused)
            return;
        // A sheet always takes at least one line, however small it is.
        if (sheetHasText && y + lineHeight > sheet.height()) {
            if (!printer.newPage()) {
                refused = true;
                return;
            }
            y = top;
            sheetHasText = false;
        }
        if (!line.isEmpty())
            painter.drawText(QRectF(0, y, sheet.width(), lineHeight), flags, line.toString());
        y += lineHeight;
        sheetHasText = true;
    });
    if (refused) {
        painter.end();
        return false;
    }
    return painter.end();
}

} // namespace printlayout
