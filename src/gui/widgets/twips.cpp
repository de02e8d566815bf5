#include "gui/widgets/twips.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <cmath>

namespace twips {

int toPixels(int twips)
{
    double dpi = 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInch();
    return int(std::lround(twips * dpi / 1440.0));
}

QRect rect(int left, int top, int width, int height)
{
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

QSize size(int width, int height)
{
    return QSize(toPixels(width), toPixels(height));
}

void place(QWidget* widget, int left, int top, int width, int height)
{
    widget->setGeometry(rect(left, top, width, height));
}

void setUp(QWidget* widget, const char* objectName, const Placement& at,
           const QString& accessibleName)
{
    widget->setObjectName(QString::fromLatin1(objectName));
    place(widget, at.left, at.top, at.width, at.height);
    if (!accessibleName.isEmpty())
        widget->setAccessibleName(accessibleName);
}

QPushButton* button(QWidget* parent, const char* objectName, const QString& caption,
                    const Placement& at)
{
    auto* b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    setUp(b, objectName, at);
    return b;
}

QLabel* label(QWidget* parent, const char* objectName, const QString& caption, const Placement& at)
{
    auto* l = new QLabel(caption, parent);
    setUp(l, objectName, at);
    return l;
}

QLineEdit* lineEdit(QWidget* parent, const char* objectName, const Placement& at,
                    const QString& accessibleName, int maxLength)
{
    auto* e = new QLineEdit(parent);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    setUp(e, objectName, at, accessibleName);
    return e;
}

} // namespace twips

namespace fonts {

QFont font(const QString& family, double pointSize, bool bold)
{
    QFont f(family);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

QFont sansSerif(double pointSize, bool bold)
{
    return font(QStringLiteral("MS Sans Serif"), pointSize, bold);
}

QFont courier(double pointSize, bool bold)
{
    QFont f = font(QStringLiteral("Courier"), pointSize, bold);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    return f;
}

void installSubstitutions()
{
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Courier"), {QStringLiteral("Liberation Mono"),
                                                           QStringLiteral("DejaVu Sans Mono")});
}

} // namespace fonts
