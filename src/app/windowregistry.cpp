#include "app/windowregistry.h"

#include "gui/accounting/Form_Abrechnung.h"
#include "gui/customers/Form_KV.h"
#include "gui/customers/Form_KundeAuswahl.h"
#include "gui/maintenance/Form_Info.h"
#include "gui/maintenance/Form_Passwort.h"
#include "gui/maintenance/Form_Spezial.h"
#include "gui/output/Form_Drucken.h"
#include "gui/payout/Form_Auszahlungen.h"
#include "gui/settings/Form_Einstellungen.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/widgets/childform.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

template <class Form> QWidget* make()
{
    return new Form;
}

// The control that had the focus last, or else the window's first tab stop;
// the window itself when it has none.
void focusFirstControl(QWidget* window)
{
    QWidget* target = window->focusWidget();
    for (QWidget* w = window->nextInFocusChain(); !target && w != window;
         w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window) &&
            w->window() == window)
            target = w;
    }
    (target ? target : window)->setFocus(Qt::OtherFocusReason);
}

} // namespace

WindowRegistry::WindowRegistry()
    // Separate windows first: closeAll() closes them before the children.
    : m_slots{
          {typeid(Form_KundeAuswahl), make<Form_KundeAuswahl>, false, {}},
          {typeid(Form_Einstellungen), make<Form_Einstellungen>, false, {}},
          {typeid(Form_Info), make<Form_Info>, false, {}},
          {typeid(Form_Passwort), make<Form_Passwort>, false, {}},
          {typeid(Form_KV), make<Form_KV>, true, {}},
          {typeid(Form_Abrechnung), make<Form_Abrechnung>, true, {}},
          {typeid(Form_Auszahlungen), make<Form_Auszahlungen>, true, {}},
          {typeid(Form_Drucken), make<Form_Drucken>, true, {}},
          {typeid(Form_Spezial), make<Form_Spezial>, true, {}},
      },
      m_previous(Windows::install(this))
{
}

WindowRegistry::~WindowRegistry()
{
    closeAll();
    Windows::install(m_previous);
}

void WindowRegistry::setMainWindow(MDIForm_Main* main)
{
    m_main = main;
}

MDIForm_Main* WindowRegistry::mainWindow() const
{
    return m_main;
}

QMdiArea* WindowRegistry::mdiArea() const
{
    return m_main ? m_main->mdiArea() : nullptr;
}

QWidget* WindowRegistry::topLevelParent() const
{
    return m_main;
}

QWidget* WindowRegistry::form(std::type_index type, bool create)
{
    for (Slot& slot : m_slots) {
        if (slot.type != type)
            continue;
        if (!slot.window && create) {
            slot.window = slot.make();
            if (slot.child) {
                // It joins the area with its design size, so that it is
                // placed with that size when it is first shown.
                if (QMdiArea* area = mdiArea()) {
                    area->addSubWindow(slot.window);
                    if (auto* child = qobject_cast<ChildForm*>(slot.window.data()))
                        child->applyDesignSize();
                }
                slot.window->hide();
            }
        }
        return slot.window;
    }
    qFatal("window class not registered: %s", type.name());
    return nullptr;
}

void WindowRegistry::show(QWidget* form, bool focus)
{
    if (!form)
        return;
    form->show();
    form->raise();
    if (auto* child = qobject_cast<QMdiSubWindow*>(form)) {
        if (QMdiArea* area = mdiArea())
            area->setActiveSubWindow(child);
        if (focus && child->widget())
            child->widget()->setFocus(Qt::OtherFocusReason);
    } else if (focus) {
        form->activateWindow();
        focusFirstControl(form);
    }
}

void WindowRegistry::refreshCustomerLists()
{
    get<Form_KV>()->ListeEinlesen();
    get<Form_Abrechnung>()->ListeEinlesen();
}

void WindowRegistry::followStoreChanges()
{
    if (Form_KV* kv = loaded<Form_KV>())
        kv->followStoreChanges();
    if (Form_Abrechnung* abrechnung = loaded<Form_Abrechnung>())
        abrechnung->followStoreChanges();
}

void WindowRegistry::followLedgerChanges(int latest)
{
    if (Form_Auszahlungen* payouts = loaded<Form_Auszahlungen>())
        payouts->followLedgerChanges(latest);
}

void WindowRegistry::closeAll()
{
    for (Slot& slot : m_slots) {
        if (QWidget* form = slot.window) {
            form->close();
            delete form;
        }
    }
}
