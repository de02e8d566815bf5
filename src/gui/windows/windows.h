#pragma once

#include <typeindex>

class QMdiArea;
class QWidget;
class MDIForm_Main;

// How windows reach one another. Every window exists at most once: get()
// creates it on first use, hidden until it is shown, and a closed window is
// forgotten (closing deletes it), so the next use builds it anew and runs
// its load routine. The application installs the registry for the length of
// the run and removes it at the end.
class Windows
{
public:
    virtual ~Windows() = default;

    // The installed registry; calling it with none installed is a fault.
    static Windows& instance();
    // Installs a registry (not owned); nullptr removes it. Returns the
    // previous one.
    static Windows* install(Windows* registry);

    // The window, created on first use.
    template <class Form> Form* get() { return static_cast<Form*>(form(typeid(Form), true)); }
    // The window if it exists, without creating it.
    template <class Form> Form* loaded() { return static_cast<Form*>(form(typeid(Form), false)); }

    virtual void setMainWindow(MDIForm_Main* main) = 0;
    virtual MDIForm_Main* mainWindow() const = 0;
    virtual QMdiArea* mdiArea() const = 0;
    // The parent of every separate window, so that it ends with the program.
    virtual QWidget* topLevelParent() const = 0;

    // Shows a window non-modally and brings it to the front; with focus, it
    // also becomes the active window and takes the keyboard focus.
    virtual void show(QWidget* form, bool focus = true) = 0;

    // The refill after every change of customers: the lists of the customer
    // window and of the accounting window (created hidden when not open).
    virtual void refreshCustomerLists() = 0;
    // The open lists take in the changes that other programs made.
    virtual void followStoreChanges() = 0;
    // The open payout window takes in the runs that other programs booked;
    // latest as CustomerRepository::ledgerChanged tells it.
    virtual void followLedgerChanges(int latest) = 0;

    // Closes and deletes every window but the main window.
    virtual void closeAll() = 0;

protected:
    // The window of that class; nullptr when it does not exist and create is
    // false.
    virtual QWidget* form(std::type_index type, bool create) = 0;
};
