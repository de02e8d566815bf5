#include "gui/output/printlayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>

namespace printlayout {

QStringList lines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
    return text.split(lineBreak);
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
    for (const QString& line : lines(text)) {
        // A sheet always takes at least one line, however small it is.
        if (sheetHasText && y + lineHeight > sheet.height()) {
            if (!printer.newPage()) {
                painter.end();
                return false;
            }
            y = top;
            sheetHasText = false;
        }
        if (!line.isEmpty())
            painter.drawText(QRectF(0, y, sheet.width(), lineHeight), flags, line);
        y += lineHeight;
        sheetHasText = true;
    }
    return painter.end();
}

} // namespace printlayout
