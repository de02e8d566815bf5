#include "app/outsidechanges.h"

#include "core/server/pgwait.h"
#include "core/store/recordset.h"
#include "gui/windows/windows.h"

#include <QApplication>
#include <QThread>

OutsideChangeFollower::OutsideChangeFollower(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &OutsideChangeFollower::follow);
    store::rs().setOutsideChangeCallback([this] { changesWaiting(); });
}

OutsideChangeFollower::~OutsideChangeFollower()
{
    store::rs().setOutsideChangeCallback({});
}

void OutsideChangeFollower::changesWaiting()
{
    // Posted, so that the changes are taken when the current event is done.
    if (!m_timer.isActive())
        m_timer.start(0);
}

void OutsideChangeFollower::follow()
{
    // A nested event loop belongs to a message box or dialog opened by a
    // handler that is still running, or waits for the server's answer.
    if (QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget() ||
        server::pg::isWaiting()) {
        m_timer.start(m_retryMs);
        return;
    }
    if (store::rs().takeOutsideChanges())
        Windows::instance().followStoreChanges();
}
