#pragma once

#include "core/customers/customereditor.h"
#include "gui/widgets/childform.h"

class CustomerListModel;
namespace store {
class CustomerRepository;
}
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

// The customer window: the list of all customers, the search, the fields of
// the selected customer, creating, saving and deleting, and the recruiter.
class Form_KV : public ChildForm
{
    Q_OBJECT
public:
    Form_KV();

    // Refills the list; the first customer is selected and shown.
    void ListeEinlesen();
    // Takes in the changes other programs made, between handlers: the list
    // follows, the selection and the boxes stay as they are.
    void followStoreChanges();
    // The picker's choice of recruiter (its name is already in Text1(9)).
    void SetGeworbenID(const QString& id);

    // The box of the control array Text1 with this index (0, 2 to 9).
    QLineEdit* text1(int index) const;
    QString geworbenId() const { return m_editor.geworbenId(); }
    CustomerListModel* listModel() const { return m_model; }

    void List1_Click();
    void Cmd_Suche_Click();
    void Cmd_Neu_Click();
    void Cmd_Add_Click();
    void Cmd_Andern_Click();
    void Cmd_Loschen_Click();
    void Cmd_Clear_Click();
    void cmd_GeworbenVon_Click();
    // Key filter of the boxes; keyAscii 0 discards the key.
    void Text1_KeyPress(int index, int& keyAscii);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    // 0 selects new-entry mode, anything else browse mode.
    void SetModus(qint16 browse);
    bool browseMode() const;
    // The record of the selected row, -1 for none.
    int selectedRecord() const;
    CustomerInput input() const;
    void selectRow(int row);
    // Shows the customer of this ID as the copy now holds him, the lists
    // following the copy.
    void showAnew(qint32 id);
    // After a save refused for fields another program changed meanwhile:
    // the customer as the store holds him, with what was typed into the
    // other fields that the store did not refuse (keep, and the pending
    // recruiter typedRecruiter).
    void showRefusedSave(qint32 id, const CustomerInput& typed, kunden::Columns keep,
                         const QString& typedRecruiter);
    // Puts a text into a box whole, whatever its input limit.
    void showText(int index, const QString& text);
    // Holds a box whose text is beyond its input limit at that text's length.
    void keepTypingLimit(int index);

    store::CustomerRepository& m_customers;
    CustomerListModel* m_model;
    CustomerEditor m_editor;
    bool m_selecting = false;
    // The customer whose fields the boxes were filled with.
    qint32 m_shownId = 0;
    // With no record selected (-1): whether the customer shown was removed
    // by another program. Then a save or delete of him is refused as changed
    // meanwhile, with the message and the lists read anew.
    bool refusedAsGone(int record);

    QLabel* Label9 = nullptr;
    QListView* List1 = nullptr;
    QLineEdit* Text_Suche = nullptr;
    QPushButton* Cmd_Suche = nullptr;
    QPushButton* Cmd_Neu = nullptr;
    QCheckBox* Check_Aktiv = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label10 = nullptr;
    QLineEdit* Text1[10] = {}; // no box with index 1
    int m_typingLimit[10] = {};
    QPushButton* Cmd_Clear = nullptr;
    QPushButton* cmd_GeworbenVon = nullptr;
    QFrame* Line1 = nullptr;
    QPushButton* Cmd_Andern = nullptr;
    QPushButton* Cmd_Loschen = nullptr;
    QPushButton* Cmd_Add = nullptr;
};
