#include "gui/conversion/busywindow.h"

#include "core/concurrency/workers.h"
#include "core/import/oldfileread.h"
#include "core/messages/messages.h"
#include "core/server/pgwait.h"
#include "gui/widgets/twips.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

ConversionBusyDialog::ConversionBusyDialog(QWidget* parent)
    : ConversionBusyDialog(QStringLiteral("Die alte Datei Daten.mdb wird gelesen ..."),
                           QStringLiteral("Umwandlung"), parent)
{
}

ConversionBusyDialog::ConversionBusyDialog(const QString& headingText, const QString& caption,
                                           QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ConversionBusyDialog"));
    setWindowTitle(messages::programTitle() + QStringLiteral(" - ") + caption);
    setFont(fonts::sansSerif());
    setModal(true);

    auto* heading = twips::label(this, "", "", {});
    heading->setText(headingText);
    Label_Zeilen = twips::label(this, "Label_Zeilen", "", {});
    Cmd_Abbrechen = twips::button(this, "Cmd_Abbrechen", "Abbrechen", {});
    Cmd_Abbrechen->setAutoDefault(true);
    Cmd_Abbrechen->setDefault(true);
    connect(Cmd_Abbrechen, &QPushButton::clicked, this, &ConversionBusyDialog::Cmd_Abbrechen_Click);
    connect(this, &QDialog::rejected, this, &ConversionBusyDialog::cancelRequested);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Cmd_Abbrechen);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(Label_Zeilen);
    layout->addLayout(buttons);
    resize(twips::size(4500, 1500));
}

void ConversionBusyDialog::showRows(qint64 rows)
{
    showProgress(QStringLiteral("%1 Zeilen gelesen").arg(rows));
}

void ConversionBusyDialog::showProgress(const QString& text)
{
    Label_Zeilen->setText(text);
}

void ConversionBusyDialog::hideCancel()
{
    Cmd_Abbrechen->hide();
}

void ConversionBusyDialog::showCancelling()
{
    Label_Zeilen->setText(QStringLiteral("Der Vorgang wird abgebrochen ..."));
    Cmd_Abbrechen->setEnabled(false);
}

void ConversionBusyDialog::Cmd_Abbrechen_Click()
{
    emit cancelRequested();
}

namespace busywindow {
namespace {

int& delay()
{
    static int milliseconds = 1000;
    return milliseconds;
}

// How many waits of runOnWorker are under way, one inside the other.
int& working()
{
    static int waits = 0;
    return waits;
}

ShownHook& shownHook()
{
    static ShownHook hook;
    return hook;
}

// Waits for the server's answer in nested event loops: without the user's
// input until the window shows (nothing may start another statement), then
// with the window modal, and after a cancel again without input until the
// server answers or the moment given to it has passed.
class ServerWaiter : public server::pg::Waiter
{
public:
    void wait(server::pg::Pending& pending) override
    {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        const auto limitAgain = [&] {
            const int left = pending.timeLeft();
            if (left >= 0)
                limit.start(left);
        };
        QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
            if (pending.timeLeft() == 0)
                loop.quit();
            else
                limitAgain();
        });
        // One watcher of the socket as the wait wants it; a connection being
        // made may want the other direction, or another socket, after a step.
        std::unique_ptr<QSocketNotifier> watcher;
        std::vector<std::unique_ptr<QSocketNotifier>> retired;
        std::function<void()> watch = [&] {
            const auto type = pending.wantsWrite() ? QSocketNotifier::Write : QSocketNotifier::Read;
            if (watcher && watcher->socket() == pending.socket() && watcher->type() == type)
                return;
            if (watcher) {
                // Not deleted here: its own signal may be running.
                watcher->setEnabled(false);
                retired.push_back(std::move(watcher));
            }
            watcher = std::make_unique<QSocketNotifier>(pending.socket(), type);
            QObject::connect(watcher.get(), &QSocketNotifier::activated, &loop, [&] {
                if (pending.readable()) {
                    loop.quit();
                    return;
                }
                limitAgain(); // the server said something: the deadline starts anew
                watch();
            });
        };
        watch();

        std::unique_ptr<ConversionBusyDialog> dialog;
        QTimer show;
        show.setSingleShot(true);
        QObject::connect(&show, &QTimer::timeout, &loop, [&] {
            dialog = serverDialog();
            QObject::connect(dialog.get(), &ConversionBusyDialog::cancelRequested, &loop, [&] {
                pending.cancel();
                dialog->showCancelling();
                limitAgain();
                loop.quit();
            });
            dialog->show();
            loop.quit(); // the window is modal: the user's input may come now
            if (shownHook())
                shownHook()(*dialog);
        });
        show.start(delay());
        limitAgain();
        while (!pending.done() && pending.timeLeft() != 0) {
            const bool modal = dialog && dialog->isVisible() && !pending.cancelled();
            loop.exec(modal ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        }
    }
};

} // namespace

std::unique_ptr<ConversionBusyDialog> serverDialog()
{
    return std::make_unique<ConversionBusyDialog>(
        QStringLiteral("Der Server antwortet noch nicht ..."), QStringLiteral("Server"));
}

server::pg::Waiter& serverWaiter()
{
    static ServerWaiter waiter;
    return waiter;
}

bool wait(import::OldFileRead& read)
{
    if (read.isFinished())
        return false;
    ConversionBusyDialog dialog;
    bool cancelled = false;
    const auto cancel = [&] {
        if (read.isFinished())
            return;
        cancelled = true;
        read.cancel();
    };
    QEventLoop loop;
    QObject::connect(&read, &import::OldFileRead::finished, &loop, &QEventLoop::quit);
    QObject::connect(&read, &import::OldFileRead::progress, &dialog,
                     &ConversionBusyDialog::showRows);
    QObject::connect(&dialog, &ConversionBusyDialog::cancelRequested, &dialog, cancel);

    QTimer show;
    show.setSingleShot(true);
    QObject::connect(&show, &QTimer::timeout, &dialog, [&] {
        dialog.showRows(read.rowsRead());
        dialog.show();
        if (shownHook())
            shownHook()(dialog);
    });
    show.start(delay());
    if (!read.isFinished())
        loop.exec();
    return cancelled;
}

void runOnWorker(const std::function<void()>& work, const WorkerWait& wait)
{
    // How often the counter is read while the window shows.
    constexpr int CounterMs = 100;
    ++working();
    const auto workingEnds = qScopeGuard([] { --working(); });
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::unique_ptr<ConversionBusyDialog> dialog;
    QTimer counter;
    counter.setInterval(CounterMs);
    QObject::connect(&counter, &QTimer::timeout, &loop, [&] {
        if (wait.progress)
            dialog->showProgress(wait.progress());
    });
    QTimer show;
    show.setSingleShot(true);
    QObject::connect(&show, &QTimer::timeout, &loop, [&] {
        dialog = std::make_unique<ConversionBusyDialog>(wait.heading, wait.caption);
        QObject::connect(dialog.get(), &ConversionBusyDialog::cancelRequested, &loop, [&] {
            counter.stop();
            dialog->showCancelling();
            if (wait.cancel)
                wait.cancel();
        });
        if (wait.progress)
            dialog->showProgress(wait.progress());
        if (!wait.cancel)
            dialog->hideCancel();
        dialog->show();
        counter.start();
        loop.quit(); // the window is modal: the user's input may come now
        if (shownHook())
            shownHook()(*dialog);
    });
    // After the loop, so that it is waited for before the loop goes.
    concurrency::Workers worker;
    worker.start(1, [&] {
        work();
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    show.start(delay());
    while (!done) {
        const bool modal = dialog && dialog->isVisible();
        loop.exec(modal ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }
    worker.wait();
}

bool isWorking()
{
    return working() > 0;
}

int setDelay(int milliseconds)
{
    const int previous = delay();
    delay() = milliseconds;
    return previous;
}

ShownHook installShownHook(ShownHook hook)
{
    ShownHook previous = shownHook();
    shownHook() = std::move(hook);
    return previous;
}

} // namespace busywindow
