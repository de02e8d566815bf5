#pragma once

#include "gui/widgets/childform.h"

class CustomerListModel;
class QLineEdit;
class QListView;
class QPushButton;

// The customer picker: a tool window listing every customer, from which the
// user chooses the recruiter of the customer in the customer window.
class Form_KundeAuswahl : public TopForm
{
    Q_OBJECT
public:
    Form_KundeAuswahl();

    CustomerListModel* listModel() const { return m_model; }

    void Form_Load();
    void Cmd_Suche_Click();
    void Cmd_Ok_Click();
    void Command1_Click();

private:
    CustomerListModel* m_model;
    QListView* List1 = nullptr;
    QLineEdit* Text_Suche = nullptr;
    QPushButton* Cmd_Suche = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Cmd_Ok = nullptr;
};
