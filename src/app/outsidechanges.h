#pragma once

#include <QObject>
#include <QTimer>

// Takes the changes that other programs make to a server's store into the
// shared copy and the open lists, between handlers only: never while a
// handler runs or its message box or dialog is open (the recordset would
// change under it), but at the next turn of the main event loop after that.
class OutsideChangeFollower : public QObject
{
public:
    explicit OutsideChangeFollower(QObject* parent = nullptr);
    ~OutsideChangeFollower() override;

    // How long to wait before looking again while a dialog holds the loop.
    void setRetryMs(int ms) { m_retryMs = ms; }

private:
    void changesWaiting();
    void follow();

    QTimer m_timer;
    int m_retryMs = 200;
};
