#pragma once

#include <QObject>
#include <QPointer>

class QMdiArea;
class QWidget;
class ChildForm;
class MDIForm_Main;
class Form_KV;
class Form_KundeAuswahl;
class Form_Abrechnung;
class Form_Drucken;
class Form_Einstellungen;
class Form_Spezial;
class Form_Info;
class Form_Passwort;

// The single instance of every window. A window is created on first use,
// hidden until it is shown, and forgotten when it is closed (closing deletes
// it); the next use builds it anew and runs its load routine.
class Windows : public QObject
{
    Q_OBJECT
public:
    static Windows& instance();

    void setMainWindow(MDIForm_Main* main);
    MDIForm_Main* mainWindow() const;
    QMdiArea* mdiArea() const;
    QWidget* topLevelParent() const;

    Form_KV* kv();
    Form_KundeAuswahl* kundeAuswahl();
    Form_Abrechnung* abrechnung();
    Form_Drucken* drucken();
    Form_Einstellungen* einstellungen();
    Form_Spezial* spezial();
    Form_Info* info();
    Form_Passwort* passwort();

    // The window if it exists, without creating it.
    Form_KV* kvIfLoaded() const;
    Form_KundeAuswahl* kundeAuswahlIfLoaded() const;
    Form_Abrechnung* abrechnungIfLoaded() const;
    Form_Drucken* druckenIfLoaded() const;
    Form_Einstellungen* einstellungenIfLoaded() const;
    Form_Spezial* spezialIfLoaded() const;
    Form_Info* infoIfLoaded() const;
    Form_Passwort* passwortIfLoaded() const;

    // Shows a window non-modally and brings it to the front; with focus, it
    // also becomes the active window and takes the keyboard focus.
    void show(QWidget* form, bool focus = true);

    // The refill after every change of customers: the lists of the customer
    // window and of the accounting window (created hidden when not open).
    void refreshCustomerLists();

    // Closes and deletes every window but the main window.
    void closeAll();

private:
    Windows() = default;
    void adopt(ChildForm* form);

    QPointer<MDIForm_Main> m_main;
    QPointer<Form_KV> m_kv;
    QPointer<Form_KundeAuswahl> m_kundeAuswahl;
    QPointer<Form_Abrechnung> m_abrechnung;
    QPointer<Form_Drucken> m_drucken;
    QPointer<Form_Einstellungen> m_einstellungen;
    QPointer<Form_Spezial> m_spezial;
    QPointer<Form_Info> m_info;
    QPointer<Form_Passwort> m_passwort;
};
