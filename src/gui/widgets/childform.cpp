#include "gui/widgets/childform.h"

#include "gui/widgets/buttonkeys.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QRect>
#include <QScreen>
#include <QScrollBar>

namespace {

// The screen that holds the main window, the primary screen without one.
QScreen* mainScreen()
{
    if (const QMdiArea* area = Windows::instance().mdiArea()) {
        if (QScreen* screen = area->window()->screen())
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

// Activates the main window and gives the keyboard focus to its active
// child, to the control that had it last.
void returnFocusToMainWindow()
{
    QMdiArea* area = Windows::instance().mdiArea();
    if (!area || !area->window()->isVisible())
        return;
    area->window()->activateWindow();
    QMdiSubWindow* child = area->currentSubWindow();
    if (!child || !child->isVisible())
        return;
    area->setActiveSubWindow(child);
    if (QWidget* last = child->focusWidget())
        last->setFocus(Qt::ActiveWindowFocusReason);
    else if (child->widget())
        child->widget()->setFocus(Qt::ActiveWindowFocusReason);
}

// The part of the area that shows child windows once PLACING joins them:
// without the scroll bars that the windows open already need. The area
// shows and hides its scroll bars only after the windows have moved, so its
// viewport cannot tell yet.
QSize visiblePart(const QMdiArea* area, const QMdiSubWindow* placing)
{
    const QSize whole = area->maximumViewportSize();
    QRect used;
    for (const QMdiSubWindow* other : area->subWindowList()) {
        if (other != placing && other->isVisible())
            used |= other->geometry();
    }
    if (used.isNull() || QRect(QPoint(0, 0), whole).contains(used))
        return whole;
    return whole - QSize(area->verticalScrollBar()->sizeHint().width(),
                         area->horizontalScrollBar()->sizeHint().height());
}

} // namespace

ChildForm::ChildForm(const QString& caption, int clientWidthTwips, int clientHeightTwips)
    : m_client(new QWidget), m_designSize(twips::size(clientWidthTwips, clientHeightTwips))
{
    buttonkeys::install();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    m_client->setObjectName(QStringLiteral("client"));
    // The design's font, not the theme's: the layout is fixed in twips.
    m_client->setFont(fonts::sansSerif(8.25));
    m_client->resize(m_designSize);
    m_client->installEventFilter(this);
    setWidget(m_client);
    // The frame comes with the area; until then the window has the inner size.
    resize(m_designSize);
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

void ChildForm::applyDesignSize()
{
    ensurePolished();
    const QMargins frame = contentsMargins();
    resize(m_designSize.width() + frame.left() + frame.right(),
           m_designSize.height() + frame.top() + frame.bottom());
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
    if (!m_placed) {
        m_placed = true;
        applyDesignSize();
        placeInCascade();
    }
}

QPoint cascadePosition(const QSize& visible, const QSize& window, int step, int open)
{
    step = qMax(1, step);
    // Slots whose title bar lies wholly inside the visible part vertically
    // and starts in its left half.
    const int down = qMax(0, visible.height() - step) / step + 1;
    const int across = qMax(0, visible.width() / 2) / step + 1;
    const int slot = qMax(0, open) % qMax(1, qMin(down, across));
    const QRect placed(QPoint(slot * step, slot * step), window);
    // A window that the step would push partly out of sight stays at the
    // corner, where as much of it as fits is seen.
    if (!QRect(QPoint(0, 0), visible).contains(placed))
        return {0, 0};
    return placed.topLeft();
}

void ChildForm::placeInCascade()
{
    QMdiArea* area = mdiArea();
    if (!area)
        return;
    int open = 0;
    for (const QMdiSubWindow* other : area->subWindowList()) {
        if (other != this && other->isVisible())
            ++open;
    }
    // The top margin is the title bar with the frame above it.
    move(cascadePosition(visiblePart(area, this), size(), contentsMargins().top(), open));
}

TopForm::TopForm(const QString& caption, int clientWidthTwips, int clientHeightTwips,
                 Qt::WindowFlags kind, Owner owner, Escape escape)
    : QDialog(owner == Owner::MainWindow ? Windows::instance().topLevelParent() : nullptr,
              kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_escape(escape)
{
    buttonkeys::install();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    // The design's font, not the theme's: the layout is fixed in twips.
    setFont(fonts::sansSerif(8.25));
    setFixedSize(twips::size(clientWidthTwips, clientHeightTwips));
}

void TopForm::setVisible(bool visible)
{
    if (visible && !m_centred) {
        m_centred = true;
        // Centred on the screen, not over the owner as a dialog would be.
        if (QScreen* screen = mainScreen()) {
            setScreen(screen);
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    QDialog::setVisible(visible);
}

void TopForm::keyPressEvent(QKeyEvent* event)
{
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && event->key() == Qt::Key_Escape) {
        if (m_escape == Escape::Closes)
            close();
        return;
    }
    // No default button: Enter in a box or a list presses nothing.
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TopForm::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
    if (event->isAccepted())
        returnFocusToMainWindow();
}
