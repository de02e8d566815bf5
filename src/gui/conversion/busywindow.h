#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace import {
class OldFileRead;
}
namespace server::pg {
class Waiter;
}

// A small modal window that says what the program waits for and offers
// "Abbrechen": while the start-up conversion reads the old file (no main
// window exists yet), while a statement waits for the server, and while a
// payout run works.
class ConversionBusyDialog : public QDialog
{
    Q_OBJECT
public:
    // The conversion's window.
    explicit ConversionBusyDialog(QWidget* parent = nullptr);
    // A window with a heading and a caption (after the program's title) of its own.
    ConversionBusyDialog(const QString& heading, const QString& caption, QWidget* parent = nullptr);

    void showRows(qint64 rows);
    // The counter's line as the caller words it.
    void showProgress(const QString& text);
    // Without "Abbrechen", for work that cannot be cancelled.
    void hideCancel();
    // After "Abbrechen": says that the cancel is under way; the button rests.
    void showCancelling();
    void Cmd_Abbrechen_Click();

signals:
    // "Abbrechen", Escape or the window's close button.
    void cancelRequested();

private:
    QLabel* Label_Zeilen = nullptr;
    QPushButton* Cmd_Abbrechen = nullptr;
};

namespace busywindow {

// Waits for the reading to finish, the event loop running all the while;
// after the delay the window above shows. Returns true when the user
// cancelled the reading with "Abbrechen" (or by closing the window).
bool wait(import::OldFileRead& read);

// The delay before the window shows, for the conversion and the server's
// answers alike, in milliseconds (1000; tests use less). Returns the
// previous one.
int setDelay(int milliseconds);

// The waiting service of the windows for the server's answers: the event
// loop runs meanwhile (the windows paint, the user's input waits); after the
// delay the window above shows "Der Server antwortet noch nicht ..." with
// "Abbrechen", which cancels the statement on the server. Install it with
// server::pg::installWaiter().
server::pg::Waiter& serverWaiter();
// The window that service shows.
std::unique_ptr<ConversionBusyDialog> serverDialog();

// What the window above shows while work runs on a worker thread.
struct WorkerWait
{
    QString heading;
    QString caption;
    // The counter's line, asked again while the window shows.
    std::function<QString()> progress;
    // "Abbrechen": asks the work to end; the window then says that the
    // cancel is under way until it has. Without it the window offers none.
    std::function<void()> cancel;
};

// Runs work on a thread of the program's pool (core/concurrency) and returns
// once it has returned, the event loop running all the while: without the
// user's input until the delay has passed, then with the window above,
// modal, showing wait's texts.
void runOnWorker(const std::function<void()>& work, const WorkerWait& wait);
// Whether runOnWorker is waiting for work: the handler that called it has
// not ended.
bool isWorking();

// Called each time the window has been shown (tests). Returns the previous one.
using ShownHook = std::function<void(ConversionBusyDialog& dialog)>;
ShownHook installShownHook(ShownHook hook);

} // namespace busywindow
