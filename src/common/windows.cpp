#include "common/windows.h"

#include "accounting/Form_Abrechnung.h"
#include "app/MDIForm_Main.h"
#include "customers/Form_KV.h"
#include "customers/Form_KundeAuswahl.h"
#include "maintenance/Form_Info.h"
#include "maintenance/Form_Passwort.h"
#include "maintenance/Form_Spezial.h"
#include "output/Form_Drucken.h"
#include "settings/Form_Einstellungen.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// Creates a top-level window on first use; it stays hidden until shown.
template <class Form> Form* topLevel(QPointer<Form>& slot)
{
    if (!slot)
        slot = new Form;
    return slot;
}

} // namespace

Windows& Windows::instance()
{
    static Windows* registry = new Windows; // lives until the process ends
    return *registry;
}

void Windows::setMainWindow(MDIForm_Main* main)
{
    m_main = main;
}

MDIForm_Main* Windows::mainWindow() const
{
    return m_main;
}

QMdiArea* Windows::mdiArea() const
{
    return m_main ? m_main->mdiArea() : nullptr;
}

QWidget* Windows::topLevelParent() const
{
    return m_main;
}

void Windows::adopt(ChildForm* form)
{
    if (QMdiArea* area = mdiArea())
        area->addSubWindow(form);
    form->hide();
}

Form_KV* Windows::kv()
{
    if (!m_kv) {
        m_kv = new Form_KV;
        adopt(m_kv);
    }
    return m_kv;
}

Form_Abrechnung* Windows::abrechnung()
{
    if (!m_abrechnung) {
        m_abrechnung = new Form_Abrechnung;
        adopt(m_abrechnung);
    }
    return m_abrechnung;
}

Form_Drucken* Windows::drucken()
{
    if (!m_drucken) {
        m_drucken = new Form_Drucken;
        adopt(m_drucken);
    }
    return m_drucken;
}

Form_Spezial* Windows::spezial()
{
    if (!m_spezial) {
        m_spezial = new Form_Spezial;
        adopt(m_spezial);
    }
    return m_spezial;
}

Form_KundeAuswahl* Windows::kundeAuswahl()
{
    return topLevel(m_kundeAuswahl);
}

Form_Einstellungen* Windows::einstellungen()
{
    return topLevel(m_einstellungen);
}

Form_Info* Windows::info()
{
    return topLevel(m_info);
}

Form_Passwort* Windows::passwort()
{
    return topLevel(m_passwort);
}

Form_KV* Windows::kvIfLoaded() const
{
    return m_kv;
}

Form_KundeAuswahl* Windows::kundeAuswahlIfLoaded() const
{
    return m_kundeAuswahl;
}

Form_Abrechnung* Windows::abrechnungIfLoaded() const
{
    return m_abrechnung;
}

Form_Drucken* Windows::druckenIfLoaded() const
{
    return m_drucken;
}

Form_Einstellungen* Windows::einstellungenIfLoaded() const
{
    return m_einstellungen;
}

Form_Spezial* Windows::spezialIfLoaded() const
{
    return m_spezial;
}

Form_Info* Windows::infoIfLoaded() const
{
    return m_info;
}

Form_Passwort* Windows::passwortIfLoaded() const
{
    return m_passwort;
}

void Windows::show(QWidget* form, bool focus)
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
        form->setFocus(Qt::OtherFocusReason);
    }
}

void Windows::refreshCustomerLists()
{
    kv()->ListeEinlesen();
    abrechnung()->ListeEinlesen();
}

void Windows::closeAll()
{
    const QList<QWidget*> forms{m_kundeAuswahl, m_einstellungen, m_info,    m_passwort,
                                m_kv,           m_abrechnung,    m_drucken, m_spezial};
    for (QWidget* form : forms) {
        if (form) {
            form->close();
            delete form;
        }
    }
}
