#include "gui/customers/Form_KV.h"

#include "core/clock/clock.h"
#include "core/numbers/numbertext.h"
#include "core/store/fieldaccess.h"
#include "core/store/repository.h"
#include "gui/customers/Form_KundeAuswahl.h"
#include "gui/customers/customermessages.h"
#include "gui/widgets/customerlistmodel.h"
#include "gui/widgets/customerlistview.h"
#include "gui/widgets/keyascii.h"
#include "gui/widgets/storemessage.h"
#include "gui/widgets/twips.h"
#include "gui/widgets/wrapbutton.h"
#include "gui/windows/windows.h"

#include <QCheckBox>
#include <QFrame>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <algorithm>

namespace {

const QString Neu = QStringLiteral("Neu");
const QString Abbruch = QStringLiteral("Abbruch");

} // namespace

Form_KV::Form_KV()
    : ChildForm(QStringLiteral("Kundenverwaltung"), 11880, 7950), m_customers(store::repository()),
      m_model(new CustomerListModel(m_customers, this)), m_editor(m_customers)
{
    setObjectName(QStringLiteral("Form_KV"));
    createControls();
    SetModus(1);
    ListeEinlesen();
}

void Form_KV::createControls()
{
    QWidget* form = client();
    form->setFont(fonts::sansSerif(8.25));
    const twips::Style bold{.font = fonts::sansSerif(8.25, true)};
    const twips::Style readOnly{.readOnly = true};
    using twips::checkBox, twips::label, twips::lineEdit, twips::wrapButton;

    List1 = customerlist::create(form, "List1", "Kundenliste", {240, 600, 4485, 5910}, m_model);
    Label9 =
        label(form, "Label9", "Kundennr.      Vorname       Nachname", {240, 360, 3300, 195}, bold);
    Text_Suche = lineEdit(form, "Text_Suche", "Suchtext", {240, 6720, 3615, 315});
    Cmd_Suche = wrapButton(form, "Cmd_Suche", "Suche", {3960, 6720, 735, 375});
    Cmd_Neu = wrapButton(form, "Cmd_Neu", "Neu", {5160, 240, 2775, 375});
    Check_Aktiv = checkBox(form, "Check_Aktiv", "Deaktiviert", {5160, 720, 1455, 375}, bold);
    Label3 = label(form, "Label3", "Anrede:", {5160, 1320, 1305, 195}, bold);
    Text1[2] = lineEdit(form, "Text1_2", "Anrede", {5160, 1560, 1035, 270}, {.maxLength = 10});
    Label10 = label(form, "Label10", "Interne ID:", {6600, 1320, 1305, 195}, bold);
    Text1[0] = lineEdit(form, "Text1_0", "Interne ID", {6600, 1560, 1155, 270}, readOnly);
    Label1 = label(form, "Label1", "Vorname:", {5160, 1920, 1305, 195}, bold);
    Text1[3] = lineEdit(form, "Text1_3", "Vorname", {5160, 2160, 2595, 270}, {.maxLength = 20});
    Label2 = label(form, "Label2", "Nachname:", {5160, 2520, 1305, 195}, bold);
    Text1[4] = lineEdit(form, "Text1_4", "Nachname", {5160, 2760, 2595, 270}, {.maxLength = 20});
    Label4 = label(form, "Label4", "Kundennummer:", {5160, 3120, 1440, 195}, bold);
    Text1[5] =
        lineEdit(form, "Text1_5", "Kundennummer", {5160, 3360, 2595, 270}, {.maxLength = 20});
    Label5 = label(form, "Label5", "Preis:", {5160, 3720, 1305, 195}, bold);
    Text1[6] = lineEdit(form, "Text1_6", "Preis", {5160, 3960, 2595, 270}, {.maxLength = 20});
    Label6 = label(form, "Label6", "Bemerkung:", {5160, 4320, 1305, 195}, bold);
    Text1[7] = lineEdit(form, "Text1_7", "Bemerkung", {5160, 4560, 2595, 270}, {.maxLength = 40});
    Label7 = label(form, "Label7", "Geworben am:", {5160, 4920, 1305, 195}, bold);
    Text1[8] = lineEdit(form, "Text1_8", "Geworben am", {5160, 5160, 2595, 270}, readOnly);
    Label8 = label(form, "Label8", "Geworben von:", {5160, 5520, 1305, 195}, bold);
    Text1[9] = lineEdit(form, "Text1_9", "Geworben von", {5160, 5760, 2595, 270}, readOnly);
    Cmd_Clear = wrapButton(form, "Cmd_Clear", "Clear", {5160, 6120, 1095, 375});
    cmd_GeworbenVon = wrapButton(form, "cmd_GeworbenVon", "Liste", {6600, 6120, 1095, 375});
    Cmd_Andern =
        wrapButton(form, "Cmd_Andern", "Änderungen speichen", {8880, 1800, 1545, 615}, bold);
    Cmd_Loschen = wrapButton(form, "Cmd_Loschen", "Kunde löschen", {8880, 3240, 1575, 615}, bold);
    Cmd_Add = wrapButton(form, "Cmd_Add", "Kunde neu anlegen", {8880, 4680, 1545, 615}, bold);

    // The line is placed in pixels: three of them wide, centred on its design position.
    Line1 = twips::control<QFrame>(form, "Line1", nullptr, {});
    Line1->setFrameShape(QFrame::VLine);
    Line1->setFrameShadow(QFrame::Plain);
    Line1->setGeometry(twips::toPixels(8400) - 1, 0, 3, twips::toPixels(9840));

    const std::pair<QLabel*, QWidget*> buddies[] = {
        {Label9, List1},    {Label10, Text1[0]}, {Label3, Text1[2]}, {Label1, Text1[3]},
        {Label2, Text1[4]}, {Label4, Text1[5]},  {Label5, Text1[6]}, {Label6, Text1[7]},
        {Label7, Text1[8]}, {Label8, Text1[9]}};
    for (const auto& [caption, box] : buddies)
        caption->setBuddy(box);

    QWidget* const tabOrder[] = {List1,       Check_Aktiv,     Text1[2],   Text1[3],
                                 Text1[4],    Text1[5],        Text1[6],   Text1[7],
                                 Cmd_Clear,   cmd_GeworbenVon, Cmd_Neu,    Cmd_Andern,
                                 Cmd_Loschen, Cmd_Add,         Text_Suche, Cmd_Suche};
    for (size_t i = 1; i < std::size(tabOrder); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
    form->setFocusProxy(List1); // opening the window focuses its first tab stop

    // A box's input limit holds for what is typed or pasted; what the
    // program puts into it is shown whole (see showText).
    for (int index : {0, 2, 3, 4, 5, 6, 7, 8, 9}) {
        QLineEdit* box = Text1[index];
        m_typingLimit[index] = box->maxLength();
        connect(box, &QLineEdit::textEdited, this, [this, index] { keepTypingLimit(index); });
    }

    Text1[6]->installEventFilter(this);
    connect(List1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_selecting)
            List1_Click();
    });
    connect(Cmd_Suche, &QPushButton::clicked, this, &Form_KV::Cmd_Suche_Click);
    connect(Cmd_Neu, &QPushButton::clicked, this, &Form_KV::Cmd_Neu_Click);
    connect(Cmd_Add, &QPushButton::clicked, this, &Form_KV::Cmd_Add_Click);
    connect(Cmd_Andern, &QPushButton::clicked, this, &Form_KV::Cmd_Andern_Click);
    connect(Cmd_Loschen, &QPushButton::clicked, this, &Form_KV::Cmd_Loschen_Click);
    connect(Cmd_Clear, &QPushButton::clicked, this, &Form_KV::Cmd_Clear_Click);
    connect(cmd_GeworbenVon, &QPushButton::clicked, this, &Form_KV::cmd_GeworbenVon_Click);
}

QLineEdit* Form_KV::text1(int index) const
{
    return index >= 0 && index < 10 ? Text1[index] : nullptr;
}

void Form_KV::showText(int index, const QString& text)
{
    // The box's own limit would cut a longer text; it is raised to the
    // text's length, so that nothing can be typed on, and lowered again as
    // the text gets shorter.
    QLineEdit* box = Text1[index];
    const int limit = m_typingLimit[index];
    if (text.size() > limit) {
        box->setMaxLength(int(text.size()));
        box->setText(text);
    } else {
        box->setText(text);
        box->setMaxLength(limit);
    }
}

void Form_KV::keepTypingLimit(int index)
{
    QLineEdit* box = Text1[index];
    const int allowed = std::max(m_typingLimit[index], int(box->text().size()));
    if (box->maxLength() <= allowed)
        return;
    const int cursor = box->cursorPosition();
    box->setMaxLength(allowed);
    box->setCursorPosition(cursor);
}

void Form_KV::SetModus(qint16 browse)
{
    Cmd_Neu->setText(browse ? Neu : Abbruch);
    Cmd_Andern->setEnabled(browse);
    Cmd_Loschen->setEnabled(browse);
    Cmd_Add->setEnabled(!browse);
    List1->setEnabled(browse);
}

bool Form_KV::browseMode() const
{
    return Cmd_Neu->text() == Neu;
}

int Form_KV::selectedRecord() const
{
    const int row = customerlist::selectedRow(List1);
    return row < 0 ? -1 : m_customers.indexOfId(m_model->idAt(row));
}

CustomerInput Form_KV::input() const
{
    return CustomerInput{Check_Aktiv->isChecked(), Text1[2]->text(), Text1[3]->text(),
                         Text1[4]->text(),         Text1[5]->text(), Text1[6]->text(),
                         Text1[7]->text()};
}

void Form_KV::selectRow(int row)
{
    // A selection made here shows the customer even when the row was
    // selected already, as a click does.
    m_selecting = true;
    customerlist::selectRow(List1, row);
    m_selecting = false;
    List1_Click();
}

void Form_KV::ListeEinlesen()
{
    customerlist::refill(List1, m_model);
    if (GetAnzahl(m_customers) > 0)
        selectRow(0);
}

void Form_KV::followStoreChanges()
{
    customerlist::follow(List1, m_model);
}

bool Form_KV::refusedAsGone(int record)
{
    if (record >= 0 || !m_customers.isServer() || m_shownId == 0 ||
        m_customers.indexOfId(m_shownId) >= 0)
        return false;
    storemessage::tell(m_customers.refuseRemovedMeanwhile());
    Windows::instance().refreshCustomerLists();
    return true;
}

void Form_KV::List1_Click()
{
    const int record = selectedRecord();
    if (record < 0)
        return;
    m_shownId = m_customers.record(record).ID;
    showText(0, storemessage::field(m_customers, record, QStringLiteral("ID")).toString());
    Check_Aktiv->setChecked(
        !storemessage::field(m_customers, record, QStringLiteral("Active")).toBool());
    // The boxes from Anrede to Am show the columns of the same positions.
    for (int column = kunden::Anrede; column <= kunden::Am; ++column)
        showText(column, m_editor.fieldText(record, column));
    m_editor.setGeworbenId(
        storemessage::field(m_customers, record, QStringLiteral("Von")).toString());
    showText(9, m_editor.recruiterName());
    // What the window keeps of him: the store's later changes reach the
    // list, not the boxes, and a save is guarded against what was shown.
    m_editor.setShown(input(), m_customers.kept(record));
}

void Form_KV::showAnew(qint32 id)
{
    Windows::instance().followStoreChanges();
    const int row = m_model->rowOf(id);
    if (row >= 0)
        selectRow(row);
}

void Form_KV::showRefusedSave(qint32 id, const CustomerInput& typed, kunden::Columns keep,
                              const QString& typedRecruiter)
{
    // The customer as the store now holds him; what was typed stays where
    // the store still held what was shown.
    showAnew(id);
    const auto kept = [keep](int column) { return kunden::contains(keep, column); };
    if (kept(kunden::Active))
        Check_Aktiv->setChecked(typed.deaktiviert);
    const std::pair<int, QString> boxes[] = {
        {kunden::Anrede, typed.anrede},     {kunden::Vorname, typed.vorname},
        {kunden::Nachname, typed.nachname}, {kunden::KundenNummer, typed.kundenNummer},
        {kunden::Preis, typed.preis},       {kunden::Bemerkung, typed.bemerkung}};
    for (const auto& [column, text] : boxes) {
        if (kept(column))
            showText(column, text);
    }
    if (kept(kunden::Von)) {
        m_editor.setGeworbenId(typedRecruiter);
        showText(9, m_editor.recruiterName());
    }
}

void Form_KV::Cmd_Suche_Click()
{
    // A search in new-entry mode would overwrite the customer being typed.
    if (!browseMode() || Text_Suche->text().isEmpty())
        return;
    const int row = m_model->findRow(Text_Suche->text());
    if (row >= 0)
        selectRow(row);
}

void Form_KV::Text1_KeyPress(int index, int& keyAscii)
{
    if (index != 6)
        return;
    keyAscii = numbertext::decimalKey(keyAscii, Text1[6]->text());
}

bool Form_KV::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Text1[6] && event->type() == QEvent::KeyPress &&
        keyascii::filter(Text1[6], static_cast<QKeyEvent*>(event),
                         [this](int& keyAscii) { Text1_KeyPress(6, keyAscii); }))
        return true;
    return ChildForm::eventFilter(watched, event);
}

void Form_KV::Cmd_Neu_Click()
{
    if (!browseMode()) {
        SetModus(1);
        return;
    }
    SetModus(0);
    Check_Aktiv->setChecked(false);
    for (int index = 2; index <= 9; ++index)
        showText(index, QString());
    m_editor.setGeworbenId(QStringLiteral("0"));
}

void Form_KV::Cmd_Add_Click()
{
    if (!customermessages::tell(CustomerEditor::checkInput(input())))
        return;
    if (Text1[6]->text().isEmpty())
        Text1[6]->setText(QStringLiteral("0"));
    // A refused write keeps the window in new-entry mode with what was typed.
    if (!customermessages::tell(m_editor.create(input(), calendar::today())))
        return;
    SetModus(1);
    Windows::instance().refreshCustomerLists();
}

void Form_KV::Cmd_Andern_Click()
{
    if (GetAnzahl(m_customers) == 0)
        return;
    const CustomerInput typed = input();
    if (!customermessages::tell(m_editor.checkSave(typed)))
        return;
    const int record = selectedRecord();
    if (refusedAsGone(record))
        return;
    if (record >= 0) {
        if (Text1[6]->text().isEmpty())
            Text1[6]->setText(QStringLiteral("0"));
        // The save compares the fields as typed with what was shown: a price
        // shown empty and left so stays as stored, one emptied is saved as
        // the 0 it now shows. A refused write leaves the fields as they were
        // typed, a refused recruiter is back to the stored one. A customer
        // another program changed meanwhile in a field typed is shown as the
        // store now holds him, with the other fields typed; after a delete
        // meanwhile the lists are read anew.
        const qint32 id = m_customers.record(record).ID;
        const kunden::Columns typedColumns = m_editor.changedColumns(typed);
        const QString typedRecruiter = m_editor.geworbenId();
        const EditorResult saved = m_editor.save(id, typed);
        if (!customermessages::tell(saved)) {
            if (saved.store.refused)
                showRefusedSave(id, typed, typedColumns & ~saved.store.refused, typedRecruiter);
            else if (saved.store.outcome == store::Outcome::ChangedMeanwhile)
                Windows::instance().refreshCustomerLists();
            else
                Text1[9]->setText(m_editor.recruiterName());
            return;
        }
        customermessages::tellSaved();
    }
    Windows::instance().refreshCustomerLists();
}

void Form_KV::Cmd_Loschen_Click()
{
    if (GetAnzahl(m_customers) == 0)
        return;
    const int record = selectedRecord();
    if (refusedAsGone(record))
        return;
    if (record < 0)
        return;
    const qint32 id = m_customers.record(record).ID;
    if (!customermessages::tell(m_editor.mayDelete(id)))
        return;
    if (customermessages::confirmDelete()) {
        const EditorResult removed = m_editor.remove(id);
        if (!customermessages::tell(removed)) {
            // Changed meanwhile: he stays, shown as the store now holds him.
            if (removed.store.refused) {
                showAnew(id);
                return;
            }
            if (removed.store.outcome != store::Outcome::ChangedMeanwhile)
                return;
        }
    }
    Windows::instance().refreshCustomerLists();
}

void Form_KV::cmd_GeworbenVon_Click()
{
    if (browseMode()) {
        if (GetAnzahl(m_customers) == 0)
            return;
        const int record = selectedRecord();
        if (record < 0 ||
            !customermessages::tell(m_editor.mayReassign(m_customers.record(record).ID)))
            return;
    }
    Windows::instance().show(Windows::instance().get<Form_KundeAuswahl>(), true);
}

void Form_KV::Cmd_Clear_Click()
{
    if (GetAnzahl(m_customers) == 0)
        return;
    const int record = selectedRecord();
    if (record < 0 || !customermessages::tell(m_editor.mayReassign(m_customers.record(record).ID)))
        return;
    m_editor.setGeworbenId(QStringLiteral("0"));
    Text1[9]->clear();
}

void Form_KV::SetGeworbenID(const QString& id)
{
    m_editor.setGeworbenId(id);
    if (!browseMode() || GetAnzahl(m_customers) == 0)
        return;
    const int record = selectedRecord();
    if (record < 0)
        return;
    const qint32 shownId = m_customers.record(record).ID;
    // The picker is not modal: the customer selected now may have recruits
    // although the one "Liste" was pressed for had none. He keeps his recruiter.
    if (const EditorResult reassign = m_editor.mayReassign(shownId); !reassign) {
        m_editor.restoreRecruiter();
        Text1[9]->setText(m_editor.recruiterName());
        customermessages::tell(reassign);
        return;
    }
    if (!m_editor.recruitsHimself(shownId))
        return;
    m_editor.setGeworbenId(QStringLiteral("0"));
    Text1[9]->clear();
    customermessages::tell({EditorOutcome::SelfRecruit, {}, {}, {}, {}});
}
