#include "gui/customers/Form_KundeAuswahl.h"

#include "core/store/fieldaccess.h"
#include "core/store/repository.h"
#include "gui/customers/Form_KV.h"
#include "gui/widgets/customerlistmodel.h"
#include "gui/widgets/customerlistview.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>

Form_KundeAuswahl::Form_KundeAuswahl()
    // A tool window owned by no other window; Esc does nothing.
    : TopForm(QStringLiteral("Kunde auswählen"), 5475, 6240, Qt::Tool, Owner::None,
              Escape::Ignored),
      m_model(new CustomerListModel(store::repository(), this))
{
    setObjectName(QStringLiteral("Form_KundeAuswahl"));
    setFont(fonts::sansSerif(8.25));
    using twips::button, twips::lineEdit;
    List1 = customerlist::create(this, "List1", "Kundenliste", {120, 120, 5205, 5520}, m_model);
    Text_Suche = lineEdit(this, "Text_Suche", "Suchtext", {120, 5760, 2055, 315});
    Cmd_Suche = button(this, "Cmd_Suche", "Suche", {2160, 5760, 975, 375});
    Command1 = button(this, "Command1", "Abbrechen", {3360, 5760, 975, 375});
    Cmd_Ok = button(this, "Cmd_Ok", "OK", {4320, 5760, 975, 375});
    setTabOrder(List1, Text_Suche);
    setTabOrder(Text_Suche, Cmd_Suche);
    setTabOrder(Cmd_Suche, Command1);
    setTabOrder(Command1, Cmd_Ok);

    connect(Cmd_Suche, &QPushButton::clicked, this, &Form_KundeAuswahl::Cmd_Suche_Click);
    connect(Cmd_Ok, &QPushButton::clicked, this, &Form_KundeAuswahl::Cmd_Ok_Click);
    connect(Command1, &QPushButton::clicked, this, &Form_KundeAuswahl::Command1_Click);
    Form_Load();
}

void Form_KundeAuswahl::Form_Load()
{
    m_model->refill();
    if (GetAnzahl(store::repository()) != 0)
        customerlist::selectRow(List1, 0);
}

void Form_KundeAuswahl::Cmd_Suche_Click()
{
    const int row = m_model->findRow(Text_Suche->text());
    if (row >= 0)
        customerlist::selectRow(List1, row);
}

void Form_KundeAuswahl::Cmd_Ok_Click()
{
    // The row names its customer by the ID it had when the list was filled,
    // so customers added or deleted meanwhile cannot shift the choice onto
    // somebody else; a customer deleted meanwhile hands nothing over.
    const store::CustomerRepository& customers = store::repository();
    const int row = customerlist::selectedRow(List1);
    const int record =
        row < 0 || GetAnzahl(customers) == 0 ? -1 : customers.indexOfId(m_model->idAt(row));
    if (record >= 0) {
        const Kundensatz k = customers.record(record);
        Windows& windows = Windows::instance();
        Form_KV* kv = windows.get<Form_KV>(); // loads the customer window again if it was closed
        if (!kv->isVisible())
            windows.show(kv, true);
        kv->text1(9)->setText(k.Vorname + QLatin1Char(' ') + k.Nachname);
        kv->SetGeworbenID(QString::number(k.ID));
    }
    close();
}

void Form_KundeAuswahl::Command1_Click()
{
    close();
}
