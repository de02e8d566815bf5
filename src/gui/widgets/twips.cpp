#include "gui/widgets/twips.h"

#include "gui/widgets/wrapbutton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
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

void setUp(QWidget* widget, const char* objectName, const char* accessibleName, const Placement& at,
           const Style& style)
{
    widget->setObjectName(QString::fromLatin1(objectName));
    if (at.width > 0 || at.height > 0)
        place(widget, at.left, at.top, at.width, at.height);
    const QString name = QString::fromUtf8(accessibleName);
    if (!name.isEmpty())
        widget->setAccessibleName(name);
    if (style.font)
        widget->setFont(*style.font);
    if (style.autoSize)
        widget->adjustSize();
}

namespace {

// A control that shows its caption itself, so it needs no accessible name.
template <class W>
W* captioned(QWidget* parent, const char* objectName, const char* caption, const Placement& at,
             const Style& style)
{
    auto* w = new W(QString::fromUtf8(caption), parent);
    setUp(w, objectName, nullptr, at, style);
    return w;
}

} // namespace

QLabel* label(QWidget* parent, const char* objectName, const char* caption, const Placement& at,
              const Style& style)
{
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setTextFormat(Qt::PlainText);
    setUp(l, objectName, nullptr, at, style);
    return l;
}

QPushButton* button(QWidget* parent, const char* objectName, const char* caption,
                    const Placement& at, const Style& style)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setAutoDefault(false);
    setUp(b, objectName, nullptr, at, style);
    return b;
}

WrapButton* wrapButton(QWidget* parent, const char* objectName, const char* caption,
                       const Placement& at, const Style& style)
{
    return captioned<WrapButton>(parent, objectName, caption, at, style);
}

QCheckBox* checkBox(QWidget* parent, const char* objectName, const char* caption,
                    const Placement& at, const Style& style)
{
    return captioned<QCheckBox>(parent, objectName, caption, at, style);
}

QRadioButton* radioButton(QWidget* parent, const char* objectName, const char* caption,
                          const Placement& at, const Style& style)
{
    return captioned<QRadioButton>(parent, objectName, caption, at, style);
}

QGroupBox* groupBox(QWidget* parent, const char* objectName, const char* caption,
                    const Placement& at, const Style& style)
{
    return captioned<QGroupBox>(parent, objectName, caption, at, style);
}

QLineEdit* lineEdit(QWidget* parent, const char* objectName, const char* accessibleName,
                    const Placement& at, const Style& style)
{
    auto* e = new QLineEdit(parent);
    if (style.maxLength > 0)
        e->setMaxLength(style.maxLength);
    setUp(e, objectName, accessibleName, at, style);
    if (style.readOnly) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::ClickFocus); // not in the tab order
    }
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
