#include "gui/maintenance/maintenanceicons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace maintenanceicons {
namespace {

// Draws the picture on a 32 × 32 grid at every size the icon offers.
QIcon drawn(const std::function<void(QPainter&)>& paint)
{
    QIcon icon;
    for (int side : {16, 24, 32, 48}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(side / 32.0, side / 32.0);
        paint(p);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon spezial()
{
    return drawn([](QPainter& p) {
        const QColor body(70, 110, 170);
        const QColor top(130, 170, 220);
        p.setPen(QPen(QColor(30, 50, 90), 1.5));
        p.setBrush(body);
        QPainterPath drum;
        drum.moveTo(4, 8);
        drum.lineTo(4, 24);
        drum.arcTo(4, 20, 24, 8, 180, 180);
        drum.lineTo(28, 8);
        drum.closeSubpath();
        p.drawPath(drum);
        p.setBrush(top);
        p.drawEllipse(QRectF(4, 4, 24, 8));
        p.setPen(QPen(QColor(200, 20, 20), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 16), QPointF(29, 29));
        p.drawLine(QPointF(29, 16), QPointF(16, 29));
    });
}

QIcon passwort()
{
    return drawn([](QPainter& p) {
        p.setPen(QPen(QColor(120, 80, 0), 1.5));
        p.setBrush(QColor(230, 180, 40));
        QPainterPath key;
        key.addEllipse(QRectF(2, 9, 14, 14));
        key.addRect(QRectF(14, 14, 16, 4));
        key.addRect(QRectF(24, 18, 3, 5));
        key.addRect(QRectF(19, 18, 3, 4));
        key = key.simplified();
        key.addEllipse(QRectF(6, 14, 4, 4));
        p.drawPath(key);
    });
}

} // namespace maintenanceicons
