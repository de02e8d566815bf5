#include "app/outsidechanges.h"

#include "core/messages/messages.h"
#include "core/server/pgwait.h"
#include "core/store/repository.h"
#include "gui/conversion/busywindow.h"
#include "gui/windows/windows.h"

#include <QApplication>
#include <QThread>

#include <utility>

namespace {

// A nested event loop belongs to a message box or dialog opened by a
// handler that is still running, or waits for the server's answer.
bool handlerRunning()
{
    return QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget() ||
           server::pg::isWaiting() || busywindow::isWorking();
}

QString lostText(const QString& server)
{
    return QStringLiteral("Der Server %1 ist nicht erreichbar. Bis er wieder erreichbar ist, "
                          "können keine Änderungen gespeichert werden, und die Änderungen der "
                          "anderen Arbeitsplätze erscheinen nicht. Ravelon verbindet sich von "
                          "selbst wieder.")
        .arg(server);
}

QString backText(const QString& server)
{
    return QStringLiteral("Der Server %1 ist wieder erreichbar; Änderungen werden wieder "
                          "gespeichert.")
        .arg(server);
}

} // namespace

OutsideChangeFollower::OutsideChangeFollower(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &OutsideChangeFollower::follow);
    m_lostTimer.setSingleShot(true);
    connect(&m_lostTimer, &QTimer::timeout, this, &OutsideChangeFollower::tellLost);
    using store::CustomerRepository;
    const CustomerRepository* customers = &store::repository();
    connect(customers, &CustomerRepository::outsideChangesWaiting, this,
            &OutsideChangeFollower::changesWaiting);
    connect(customers, &CustomerRepository::ledgerChanged, this,
            &OutsideChangeFollower::runsBooked);
    connect(customers, &CustomerRepository::connectionLost, this,
            &OutsideChangeFollower::watchConnection);
    connect(customers, &CustomerRepository::connectionBack, this,
            &OutsideChangeFollower::watchConnection);
}

OutsideChangeFollower::~OutsideChangeFollower() = default;

void OutsideChangeFollower::changesWaiting()
{
    // The time the server is away counts from now, whatever runs.
    watchConnection();
    // Posted, so that the changes are taken when the current event is done.
    if (!m_timer.isActive())
        m_timer.start(0);
}

void OutsideChangeFollower::runsBooked(int latest)
{
    m_runs = store::joinedRuns(m_runs, latest);
    if (!m_timer.isActive())
        m_timer.start(0);
}

void OutsideChangeFollower::follow()
{
    if (handlerRunning()) {
        m_timer.start(m_retryMs);
        return;
    }
    if (store::repository().takeOutsideChanges())
        Windows::instance().followStoreChanges();
    if (const std::optional<qint32> runs = std::exchange(m_runs, std::nullopt))
        Windows::instance().followLedgerChanges(*runs);
    watchConnection();
    // Away again meanwhile: the next message tells of that.
    if (std::exchange(m_tellBack, false) && store::repository().isConnected())
        messages::show(backText(store::repository().fileName()), messages::Icon::Information);
}

void OutsideChangeFollower::watchConnection()
{
    if (!store::repository().isConnected()) {
        if (!m_toldLost && !m_lostTimer.isActive())
            m_lostTimer.start(m_lostNoticeMs);
        return;
    }
    m_lostTimer.stop();
    if (m_toldLost) {
        m_toldLost = false;
        m_tellBack = true;
        if (!m_timer.isActive())
            m_timer.start(0);
    }
}

void OutsideChangeFollower::tellLost()
{
    if (store::repository().isConnected())
        return;
    if (handlerRunning()) {
        m_lostTimer.start(m_retryMs);
        return;
    }
    // Once for each time the server goes away, however often the store
    // tries again meanwhile.
    m_toldLost = true;
    m_tellBack = false;
    messages::show(lostText(store::repository().fileName()), messages::Icon::Warning);
}
