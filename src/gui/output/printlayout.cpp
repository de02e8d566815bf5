#include "gui/output/printlayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

namespace printlayout {

namespace {

// The character that ends a sheet, as the payout statements separate their
// recruiters.
constexpr char16_t FormFeed = u'\f';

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
    const auto newSheet = [&] {
        if (!printer.newPage()) {
            refused = true;
            return;
        }
        y = top;
        sheetHasText = false;
    };
    const auto printLine = [&](QStringView line) {
        // A sheet always takes at least one line, however small it is.
        if (sheetHasText && y + lineHeight > sheet.height())
            newSheet();
        if (refused)
            return;
        if (!line.isEmpty())
            painter.drawText(QRectF(0, y, sheet.width(), lineHeight), flags, line.toString());
        y += lineHeight;
        sheetHasText = true;
    };
    // Line by line, so that the lines of a long text are never held all at once.
    forEachLine(text, [&](QStringView line) {
        for (qsizetype feed = line.indexOf(FormFeed); !refused && feed >= 0;
             feed = line.indexOf(FormFeed)) {
            // What stands before the form feed is the end of this sheet.
            if (feed > 0)
                printLine(line.left(feed));
            if (sheetHasText && !refused)
                newSheet();
            line = line.mid(feed + 1);
        }
        if (!refused)
            printLine(line);
    });
    if (refused) {
        painter.end();
        return false;
    }
    return painter.end();
}

} // namespace printlayout
