#pragma once

#include "gui/windows/windows.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

// The program's registry of its windows. Constructing it installs it,
// destroying it closes every window it made and removes it again.
class WindowRegistry : public Windows
{
public:
    WindowRegistry();
    ~WindowRegistry() override;
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    void setMainWindow(MDIForm_Main* main) override;
    MDIForm_Main* mainWindow() const override;
    QMdiArea* mdiArea() const override;
    QWidget* topLevelParent() const override;
    void show(QWidget* form, bool focus = true) override;
    void refreshCustomerLists() override;
    void followStoreChanges() override;
    void followLedgerChanges(int latest) override;
    void closeAll() override;

protected:
    QWidget* form(std::type_index type, bool create) override;

private:
    struct Slot
    {
        std::type_index type;
        std::function<QWidget*()> make;
        bool child; // lives in the main window's area
        QPointer<QWidget> window;
    };
    std::vector<Slot> m_slots;
    QPointer<MDIForm_Main> m_main;
    Windows* m_previous;
};
