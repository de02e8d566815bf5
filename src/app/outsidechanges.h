#pragma once

#include <QObject>
#include <QTimer>

#include <optional>

// Takes the changes that other programs make to a server's store into the
// repository's copy and the open lists, and the runs they book into the
// payout window, between handlers only: never while a handler runs or its
// message box, dialog or busy window is open (the records would change
// under it), but at the next turn of the main event loop after that. Tells
// the user, once, when the server has stayed away for a while, and again
// when it is back.
class OutsideChangeFollower : public QObject
{
public:
    explicit OutsideChangeFollower(QObject* parent = nullptr);
    ~OutsideChangeFollower() override;

    // How long to wait before looking again while a dialog holds the loop.
    void setRetryMs(int ms) { m_retryMs = ms; }
    // How long the server may stay away before the user is told; 10 seconds
    // unless set.
    void setLostNoticeMs(int ms) { m_lostNoticeMs = ms; }

private:
    void changesWaiting();
    void runsBooked(int latest);
    void follow();
    // Starts the wait for the message when the server went away, ends it
    // when it is back.
    void watchConnection();
    void tellLost();

    QTimer m_timer;
    QTimer m_lostTimer;
    int m_retryMs = 200;
    int m_lostNoticeMs = 10000;
    bool m_toldLost = false;
    bool m_tellBack = false;
    // The runs told and not yet followed (CustomerRepository::ledgerChanged).
    std::optional<qint32> m_runs;
};
