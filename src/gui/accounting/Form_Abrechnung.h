#pragma once

#include "gui/widgets/childform.h"

#include <QVector>

class CustomerListModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
namespace accounting {
struct Structure;
}

// The accounting window: the customer list on the left, the selected
// customer's downline and refund on the right, and the two reports.
class Form_Abrechnung : public ChildForm
{
    Q_OBJECT
public:
    Form_Abrechnung();

    void ListeEinlesen();
    // Takes in the changes other programs made, between handlers: the list
    // follows with the selection kept, and the tree and refund are drawn
    // anew when the shown customer's downline changed.
    void followStoreChanges();
    // Draws the selected customer's structure; 1 also writes the structure
    // report into the print preview.
    void StrukturZeichnen(int druck);
    // 0 "Schwarz", 1 "Farbe"; shows at the next drawing.
    static void SetFarbeStruktur(int scheme);

    void List1_Click();
    void Cmd_Suche_Click();
    void Cmd_Ubersicht_Click();
    void Cmd_StrukturDrucken_Click();

protected:
    void Form_Resize() override;
    void changeEvent(QEvent* event) override;

private:
    void Form_Load();
    void buildControls();
    // A light base for the tree under any theme.
    void setTreePalette();
    // Selects the row as a click would, which draws it.
    void selectRow(int row);
    int selectedRow() const;
    // The record of the selected row, -1 for none.
    int selectedRecord() const;
    // The structure of that record as the tree shows it.
    accounting::Structure structureOf(int record) const;
    void fillTree(const accounting::Structure& structure);
    // Makes the tree's column as wide as its widest entry.
    void fitTreeColumn(const accounting::Structure& structure,
                       const QVector<QTreeWidgetItem*>& items);
    void setPreis(const QString& text);

    CustomerListModel* m_model = nullptr;
    QPushButton* Cmd_ = nullptr;
    QPushButton* Cmd_Ubersicht = nullptr;
    QPushButton* Cmd_StrukturDrucken = nullptr;
    QLabel* Label9 = nullptr;
    QListView* List1 = nullptr;
    QLabel* Label_KundenStruktur = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label_Euro = nullptr;
    QLabel* Label_Preis = nullptr;
    QLineEdit* Text_Suche = nullptr;
    QPushButton* Cmd_Suche = nullptr;
    QWidget* Picture_Linie[4] = {};
    QLabel* Label_Linie[4] = {};
    // What the tree and refund show now (see followStoreChanges).
    QString m_drawn;
};
