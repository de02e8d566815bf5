#include "gui/widgets/childform.h"

#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

ChildForm::ChildForm(const QString& caption, int clientWidthTwips, int clientHeightTwips)
    : m_client(new QWidget), m_designSize(twips::size(clientWidthTwips, clientHeightTwips))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    m_client->setObjectName(QStringLiteral("client"));
    m_client->resize(m_designSize);
    m_client->installEventFilter(this);
    setWidget(m_client);
}

void ChildForm::setClientSize(const QSize& size)
{
    const QSize frame = this->size() - m_client->size();
    resize(size + frame);
    m_client->resize(size);
}

QSize ChildForm::clientSize() const
{
    return m_client->size();
}

bool ChildForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_client && event->type() == QEvent::Resize)
        Form_Resize();
    return QMdiSubWindow::eventFilter(watched, event);
}

void ChildForm::showEvent(QShowEvent* event)
{
    QMdiSubWindow::showEvent(event);
    if (!m_sized) {
        m_sized = true;
        // The frame is known only once the window is part of the MDI area.
        const int frameWidth = width() - contentsRect().width();
        const int frameHeight = height() - contentsRect().height();
        resize(m_designSize.width() + frameWidth, m_designSize.height() + frameHeight);
    }
}

TopForm::TopForm(const QString& caption, int clientWidthTwips, int clientHeightTwips,
                 Qt::WindowFlags kind)
    : QWidget(Windows::instance().topLevelParent(),
              kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    setFixedSize(twips::size(clientWidthTwips, clientHeightTwips));
}

void TopForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_centred) {
        m_centred = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
}
