#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace import {
class OldFileRead;
}

// While the start-up conversion reads the old file (no main window exists
// yet): a small modal window that says so and offers "Abbrechen".
class ConversionBusyDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ConversionBusyDialog(QWidget* parent = nullptr);

    void showRows(qint64 rows);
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

// The delay before the window shows, in milliseconds (1000; tests use 0).
// Returns the previous one.
int setDelay(int milliseconds);

// Called each time the window has been shown (tests). Returns the previous one.
using ShownHook = std::function<void(ConversionBusyDialog& dialog)>;
ShownHook installShownHook(ShownHook hook);

} // namespace busywindow
