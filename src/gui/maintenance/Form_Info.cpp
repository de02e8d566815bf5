#include "gui/maintenance/Form_Info.h"

#include "core/messages/messages.h"
#include "gui/maintenance/hiddenentry.h"
#include "gui/widgets/programicon.h"
#include "gui/widgets/twips.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The system information programs tried, in this order. Only these names,
// found on PATH, are started, and never through a shell.
const char* const sysInfoPrograms[] = {"kinfocenter", "hardinfo2", "hardinfo",
                                       "gnome-system-monitor"};

bool isMouseButtonEvent(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

} // namespace

Form_Info::Form_Info() : TopForm(QStringLiteral("About"), 7485, 4440)
{
    Q_INIT_RESOURCE(maintenance);
    setObjectName(QStringLiteral("Form_Info"));
    setWindowIcon(programIcon());
    m_picture = QPixmap(QStringLiteral(":/maintenance/about.png"));
    m_sharpPicture = QPixmap(QStringLiteral(":/maintenance/about@2x.png"));

    lblVersion = twips::label(this, "lblVersion", "Version 1.01", {5880, 120, 1530, 300},
                              {.font = fonts::sansSerif(12, true)});
    // An image control without a picture: draws nothing, only takes clicks.
    Image1 = twips::control<QWidget>(this, "Image1", "Bildecke", {7200, 4080, 255, 375});
    // The label stands on the light picture, whatever the theme.
    QPalette onPicture = lblVersion->palette();
    onPicture.setColor(QPalette::WindowText, QColor(0, 0, 0));
    lblVersion->setPalette(onPicture);
    lblVersion->installEventFilter(this);
    Image1->installEventFilter(this);
}

void Form_Info::StartSysInfo()
{
    for (const char* name : sysInfoPrograms) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (program.isEmpty())
            continue;
        if (QProcess::startDetached(program, {}))
            return;
        break;
    }
    messages::show(QStringLiteral("Systeminformationen sind momentan nicht verfügbar"),
                   messages::Icon::None);
}

void Form_Info::Form_Click()
{
    close();
}

void Form_Info::Image1_Click()
{
    hiddenentry::run(this);
}

void Form_Info::paintEvent(QPaintEvent*)
{
    // The picture keeps its 500 x 300 pixels at 96 dpi and scales with the
    // screen like the window does. Where that needs more pixels than the
    // picture has (a high-dpi screen), the one drawn at twice the size is
    // scaled instead, so that it stays sharp.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect target(QPoint(0, 0), twips::size(7500, 4500));
    const qreal devicePixels = painter.deviceTransform().mapRect(QRectF(target)).width();
    painter.drawPixmap(target, devicePixels > m_picture.width() ? m_sharpPicture : m_picture);
}

void Form_Info::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void Form_Info::mouseReleaseEvent(QMouseEvent* event)
{
    // A click is a press and a release of the left button on the picture.
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        Form_Click();
}

bool Form_Info::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched != lblVersion && watched != Image1) || !isMouseButtonEvent(event))
        return TopForm::eventFilter(watched, event);
    // The label and the hidden area keep their clicks from the picture
    // below; the label does nothing with them.
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            Image1->rect().contains(mouse->position().toPoint()))
            Image1_Click();
    }
    return true;
}
