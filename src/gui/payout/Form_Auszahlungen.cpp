#include "gui/payout/Form_Auszahlungen.h"

#include "core/bank/sepatext.h"
#include "core/bank/transfers.h"
#include "core/clock/clock.h"
#include "core/messages/messages.h"
#include "core/numbers/numbertext.h"
#include "core/payout/ledgerstore.h"
#include "core/payout/plan.h"
#include "core/payout/statement.h"
#include "core/rates/rates.h"
#include "core/store/repository.h"
#include "gui/conversion/busywindow.h"
#include "gui/output/Form_Drucken.h"
#include "gui/output/pdffile.h"
#include "gui/payout/accountboxes.h"
#include "gui/payout/bankpanel.h"
#include "gui/payout/banktexts.h"
#include "gui/payout/payouttexts.h"
#include "gui/payout/recipientlist.h"
#include "gui/payout/resultmessage.h"
#include "gui/payout/transferpanel.h"
#include "gui/widgets/twips.h"
#include "gui/widgets/wrapbutton.h"
#include "gui/windows/windows.h"

#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

using payoutmessage::tell;

const QString Caption = QStringLiteral("Auszahlungen");
const QString Courier = QStringLiteral("Courier");
const QString NoDryRun = QStringLiteral("Noch kein Probelauf. Ein Probelauf bucht nichts; seine "
                                        "Abrechnungen lassen sich vor dem Buchen ansehen.");
// How much a line of the business's name and address takes when typed.
constexpr int FirmaLength = 60;

// The columns of the list of runs.
enum RunColumn
{
    RunNr,
    RunDatum,
    RunEmpfaenger,
    RunSumme,
    RunVermerk
};

int nextNr(const payout::Ledger& ledger)
{
    return ledger.laeufe.isEmpty() ? 1 : ledger.laeufe.constLast().Nr + 1;
}

// The business's own account of the settings.
bank::Bankverbindung ownAccount(const payout::Vorgaben& v)
{
    return bank::detailsOf(0, v.Auftraggeber, v.AuftraggeberIBAN, v.AuftraggeberBIC);
}

bool sameAccount(const bank::Bankverbindung& a, const bank::Bankverbindung& b)
{
    return a.Kontoinhaber == b.Kontoinhaber && a.IBAN == b.IBAN && a.BIC == b.BIC;
}

// Whether the settings differ in more than the minimum amount.
bool sameText(const payout::Vorgaben& a, const payout::Vorgaben& b)
{
    return a.Firma == b.Firma && sameAccount(ownAccount(a), ownAccount(b));
}

// The inner size of the design, and where the parts that a larger window
// makes larger sit in it, in twips.
constexpr int DesignWidth = 11640;
constexpr int DesignHeight = 7800;
constexpr twips::Placement RunsAt{120, 960, 6240, 1935};
constexpr twips::Placement TransferAt{120, 2985, 6240, 855};
constexpr twips::Placement ProbelaufAt{120, 3930, 6240, 1575};
constexpr twips::Placement RecipientsLabelAt{240, 5595, 2895, 195};
constexpr twips::Placement RecipientsAt{120, 5835, 6240, 1845};
constexpr twips::Placement VorgabenAt{6480, 600, 5040, 4215};
constexpr twips::Placement BankAt{6480, 4920, 5040, 2760};

} // namespace

Form_Auszahlungen::Form_Auszahlungen() : ChildForm(Caption, DesignWidth, DesignHeight)
{
    setObjectName(QStringLiteral("Form_Auszahlungen"));
    buildControls();
    LaeufeEinlesen();
    showVorgaben();
}

void Form_Auszahlungen::buildControls()
{
    QWidget* c = client();
    const twips::Style caption{.font = fonts::sansSerif(8.25, true), .autoSize = true};
    using twips::control, twips::groupBox, twips::label, twips::lineEdit, twips::wrapButton;

    Cmd_Probelauf = wrapButton(c, "Cmd_Probelauf", "&Probelauf", {0, 0, 1455, 495});
    Cmd_Lauf = wrapButton(c, "Cmd_Lauf", "Lauf &buchen", {1440, 0, 1455, 495});
    Cmd_Storno = wrapButton(c, "Cmd_Storno", "Lauf s&tornieren", {2880, 0, 1455, 495});
    Cmd_Abrechnungen = wrapButton(c, "Cmd_Abrechnungen", "Abrech&nungen", {4320, 0, 1455, 495});
    Cmd_Liste = wrapButton(c, "Cmd_Liste", "Liste der Aus&zahlungen", {5760, 0, 1455, 495});
    Cmd_Ueberweisung =
        wrapButton(c, "Cmd_Ueberweisung", "Über&weisungsdatei", {7200, 0, 1935, 495});

    Label_Laeufe = label(c, "Label_Laeufe", "&Läufe:", {240, 720, 1455, 195}, caption);
    List_Laeufe = control<QTreeWidget>(c, "List_Laeufe", "Läufe", RunsAt);
    Frame_Datei = control<TransferPanel>(c, "Frame_Datei", nullptr, TransferAt);
    Frame_Probelauf = groupBox(c, "Frame_Probelauf", "Probelauf", ProbelaufAt);
    Label_Probelauf =
        label(Frame_Probelauf, "Label_Probelauf", "", {240, 300, 5760, ProbelaufAt.height - 420});
    Label_Empfaenger =
        label(c, "Label_Empfaenger", "Empfän&ger des Laufs:", RecipientsLabelAt, caption);
    m_recipients = new RecipientListModel(this);
    List_Empfaenger = control<QTreeView>(c, "List_Empfaenger", "Empfänger des Laufs", RecipientsAt);
    Frame_Bank = control<BankPanel>(c, "Frame_Bank", nullptr, BankAt);

    Frame_Vorgaben = groupBox(c, "Frame_Vorgaben", "Vorgaben", VorgabenAt);
    QWidget* f = Frame_Vorgaben;
    Label_Mindestbetrag =
        label(f, "Label_Mindestbetrag", "&Mindestbetrag in €:", {240, 420, 2175, 195});
    Text_Mindestbetrag = lineEdit(f, "Text_Mindestbetrag", "Mindestbetrag in Euro",
                                  {3240, 360, 1560, 285}, {.maxLength = 13});
    Label_Firma = label(f, "Label_Firma", "F&irma und Anschrift:", {240, 900, 4560, 195});
    const char* const firmaNames[4] = {"Text_Firma1", "Text_Firma2", "Text_Firma3", "Text_Firma4"};
    const char* const firmaLines[4] = {
        "Firma und Anschrift, Zeile 1", "Firma und Anschrift, Zeile 2",
        "Firma und Anschrift, Zeile 3", "Firma und Anschrift, Zeile 4"};
    for (int i = 0; i < 4; ++i)
        Text_Firma[i] = lineEdit(f, firmaNames[i], firmaLines[i], {240, 1140 + i * 375, 4560, 285},
                                 {.maxLength = FirmaLength});
    Label_Konto =
        label(f, "Label_Konto", "Eigenes Konto für die Überweisungen:", {240, 2700, 4560, 195});
    Label_Auftraggeber = label(f, "Label_Auftraggeber", "Kontoinhaber:", {240, 3000, 1320, 195});
    Text_Auftraggeber = lineEdit(f, "Text_Auftraggeber", "Kontoinhaber des eigenen Kontos",
                                 {1620, 2940, 3180, 285}, {.maxLength = bank::MaxNameLength});
    Label_AuftraggeberIBAN = label(f, "Label_AuftraggeberIBAN", "IBAN:", {240, 3375, 1320, 195});
    Text_AuftraggeberIBAN =
        lineEdit(f, "Text_AuftraggeberIBAN", "IBAN des eigenen Kontos", {1620, 3315, 3180, 285},
                 {.maxLength = AccountBoxes::IbanLength});
    Label_AuftraggeberBIC = label(f, "Label_AuftraggeberBIC", "BIC:", {240, 3750, 1320, 195});
    Text_AuftraggeberBIC =
        lineEdit(f, "Text_AuftraggeberBIC", "BIC des eigenen Kontos, freiwillig",
                 {1620, 3690, 1455, 285}, {.maxLength = AccountBoxes::BicLength});
    Cmd_Speichern = wrapButton(f, "Cmd_Speichern", "Vorgaben &speichern", {3180, 3600, 1620, 495});

    Label_Laeufe->setBuddy(List_Laeufe);
    Label_Empfaenger->setBuddy(List_Empfaenger);
    Label_Mindestbetrag->setBuddy(Text_Mindestbetrag);
    Label_Firma->setBuddy(Text_Firma[0]);
    Label_Konto->setBuddy(Text_Auftraggeber);
    Label_Auftraggeber->setBuddy(Text_Auftraggeber);
    Label_AuftraggeberIBAN->setBuddy(Text_AuftraggeberIBAN);
    Label_AuftraggeberBIC->setBuddy(Text_AuftraggeberBIC);
    m_ownAccount =
        new AccountBoxes(Text_Auftraggeber, Text_AuftraggeberIBAN, Text_AuftraggeberBIC, this);
    Text_Mindestbetrag->setAlignment(Qt::AlignRight);
    Text_Mindestbetrag->installEventFilter(this);
    Label_Probelauf->setWordWrap(true);
    Label_Probelauf->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Its text alone would be read without saying what it is.
    Label_Probelauf->setAccessibleName(QStringLiteral("Ergebnis des Probelaufs"));
    showDryRunResult(NoDryRun);

    List_Laeufe->setColumnCount(5);
    List_Laeufe->setHeaderLabels({QStringLiteral("Nr."), QStringLiteral("Datum"),
                                  QStringLiteral("Empfänger"), QStringLiteral("Summe €"),
                                  QStringLiteral("Vermerk")});
    List_Laeufe->setRootIsDecorated(false);
    List_Laeufe->setUniformRowHeights(true);
    List_Laeufe->setAllColumnsShowFocus(true);
    List_Laeufe->setSelectionMode(QAbstractItemView::SingleSelection);
    List_Empfaenger->setModel(m_recipients);
    List_Empfaenger->setRootIsDecorated(false);
    List_Empfaenger->setUniformRowHeights(true);
    List_Empfaenger->setAllColumnsShowFocus(true);
    List_Empfaenger->setSelectionMode(QAbstractItemView::SingleSelection);
    List_Empfaenger->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every column as wide as its texts, the last one taking the rest: a
    // long name scrolls sideways rather than being cut.
    for (QHeaderView* header : {List_Laeufe->header(), List_Empfaenger->header()}) {
        header->setStretchLastSection(true);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionsMovable(false);
    }
    List_Laeufe->header()->setSectionResizeMode(RunVermerk, QHeaderView::Stretch);
    List_Empfaenger->setTextElideMode(Qt::ElideNone);

    setTabOrder(List_Laeufe, Frame_Datei->dateControl());
    setTabOrder(Frame_Datei->dateControl(), List_Empfaenger);
    setTabOrder(List_Empfaenger, Frame_Bank->firstControl());
    setTabOrder(Frame_Bank->lastControl(), Text_Mindestbetrag);
    setTabOrder(Text_Mindestbetrag, Text_Firma[0]);
    for (int i = 0; i < 3; ++i)
        setTabOrder(Text_Firma[i], Text_Firma[i + 1]);
    setTabOrder(Text_Firma[3], Text_Auftraggeber);
    setTabOrder(Text_Auftraggeber, Text_AuftraggeberIBAN);
    setTabOrder(Text_AuftraggeberIBAN, Text_AuftraggeberBIC);
    setTabOrder(Text_AuftraggeberBIC, Cmd_Speichern);
    setTabOrder(Cmd_Speichern, Cmd_Probelauf);
    setTabOrder(Cmd_Probelauf, Cmd_Lauf);
    setTabOrder(Cmd_Lauf, Cmd_Storno);
    setTabOrder(Cmd_Storno, Cmd_Abrechnungen);
    setTabOrder(Cmd_Abrechnungen, Cmd_Liste);
    setTabOrder(Cmd_Liste, Cmd_Ueberweisung);
    c->setFocusProxy(List_Laeufe);

    connect(List_Laeufe, &QTreeWidget::currentItemChanged, this,
            &Form_Auszahlungen::List_Laeufe_Click);
    connect(List_Empfaenger->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &Form_Auszahlungen::List_Empfaenger_Click);
    connect(Cmd_Probelauf, &QPushButton::clicked, this, &Form_Auszahlungen::Cmd_Probelauf_Click);
    connect(Cmd_Lauf, &QPushButton::clicked, this, &Form_Auszahlungen::Cmd_Lauf_Click);
    connect(Cmd_Storno, &QPushButton::clicked, this, &Form_Auszahlungen::Cmd_Storno_Click);
    connect(Cmd_Abrechnungen, &QPushButton::clicked, this,
            &Form_Auszahlungen::Cmd_Abrechnungen_Click);
    connect(Cmd_Liste, &QPushButton::clicked, this, &Form_Auszahlungen::Cmd_Liste_Click);
    connect(Cmd_Speichern, &QPushButton::clicked, this, &Form_Auszahlungen::Cmd_Speichern_Click);
    connect(Cmd_Ueberweisung, &QPushButton::clicked, this,
            &Form_Auszahlungen::Cmd_Ueberweisung_Click);
}

void Form_Auszahlungen::Form_Resize()
{
    if (!List_Laeufe)
        return;
    const QSize design = twips::size(DesignWidth, DesignHeight);
    const int wider = std::max(0, clientSize().width() - design.width());
    const int higher = std::max(0, clientSize().height() - design.height());
    const int upper = higher / 2;
    // At its designed place moved right and down, and larger.
    const auto place = [](QWidget* w, const twips::Placement& at, int right, int down, int grow,
                          int taller) {
        const QRect r = twips::rect(at.left, at.top, at.width, at.height);
        w->setGeometry(r.translated(right, down).adjusted(0, 0, grow, taller));
    };
    place(List_Laeufe, RunsAt, 0, 0, wider, upper);
    place(Frame_Datei, TransferAt, 0, upper, 0, 0);
    place(Frame_Probelauf, ProbelaufAt, 0, upper, 0, 0);
    Label_Empfaenger->move(twips::toPixels(RecipientsLabelAt.left),
                           twips::toPixels(RecipientsLabelAt.top) + upper);
    place(List_Empfaenger, RecipientsAt, 0, upper, wider, higher - upper);
    place(Frame_Vorgaben, VorgabenAt, wider, 0, 0, 0);
    place(Frame_Bank, BankAt, wider, 0, 0, 0);
}

void Form_Auszahlungen::LaeufeEinlesen(int nr)
{
    payout::LedgerRead read;
    bank::BankRead bank;
    if (const store::Result result = readLedger(read, &bank); !result) {
        tell(result, true);
        read = payout::LedgerRead();
        bank = bank::BankRead();
    }
    m_bank = std::move(bank);
    Frame_Bank->setAccounts(m_bank.konten);
    showLedger(std::move(read), nr);
}

void Form_Auszahlungen::followLedgerChanges(int latest)
{
    if (latest != 0 && latest <= latestRead())
        return;
    // Nobody asked for it: a ledger that cannot be read now leaves the
    // list as it is, without a word, until the next reading.
    payout::LedgerRead read;
    if (!readLedger(read))
        return;
    const int run = selectedRun();
    const int recipient = List_Empfaenger->currentIndex().row();
    const bool booked = run != 0 && !isDry(run);
    showLedger(std::move(read), run);
    // A booked run's recipients never change.
    if (booked && selectedRun() == run && recipient > 0 && recipient < m_recipients->rowCount())
        List_Empfaenger->setCurrentIndex(m_recipients->index(recipient, 0));
}

store::Result Form_Auszahlungen::readLedger(payout::LedgerRead& read, bank::BankRead* bank)
{
    store::Result result;
    const std::unique_ptr<payout::LedgerStore> ledger = payout::ledgerOf(store::repository());
    const std::unique_ptr<bank::BankStore> accounts = bank::bankOf(store::repository());
    busywindow::runOnWorker(
        [&] {
            result = ledger->read(read);
            if (result && bank)
                result = accounts->read(*bank);
        },
        {QStringLiteral("Die Läufe werden gelesen ..."), Caption, {}, {}});
    return result;
}

void Form_Auszahlungen::showLedger(payout::LedgerRead read, int nr)
{
    m_dryNr = 0;
    showDryRunResult(NoDryRun);
    m_ledger = std::move(read.ledger);
    m_stored = read.vorgaben;
    m_cancellable = m_ledger.cancellable();
    fillRuns(nr);
}

int Form_Auszahlungen::latestRead() const
{
    // A dry run shown is the last of the list.
    const int last = m_ledger.laeufe.isEmpty() ? 0 : m_ledger.laeufe.constLast().Nr;
    return m_dryNr != 0 ? last - 1 : last;
}

void Form_Auszahlungen::showVorgaben()
{
    Text_Mindestbetrag->setText(payout::euroText(m_stored.Mindestbetrag));
    m_ownAccount->show(m_stored.Auftraggeber, m_stored.AuftraggeberIBAN, m_stored.AuftraggeberBIC);
    for (int i = 0; i < 4; ++i) {
        const QString& line = m_stored.Firma[size_t(i)];
        // The limit is for typing; a longer stored line is shown whole.
        Text_Firma[i]->setMaxLength(std::max(FirmaLength, int(line.size())));
        Text_Firma[i]->setText(line);
    }
}

void Form_Auszahlungen::fillRuns(int select)
{
    struct Paid
    {
        int count = 0;
        qint64 sum = 0;
    };
    QHash<int, Paid> paid;
    for (const payout::Auszahlung& a : m_ledger.auszahlungen) {
        Paid& p = paid[a.Lauf];
        ++p.count;
        p.sum += a.Betrag;
    }
    QList<QTreeWidgetItem*> items;
    QTreeWidgetItem* selected = nullptr;
    for (const payout::Lauf& l : m_ledger.laeufe) {
        const Paid p = paid.value(l.Nr);
        auto* item = new QTreeWidgetItem(QStringList{
            QString::number(l.Nr), numbertext::fromDate(l.Datum), QString::number(p.count),
            payout::euroText(p.sum), payouttext::runNote(m_ledger, l, isDry(l.Nr))});
        item->setData(RunNr, Qt::UserRole, l.Nr);
        for (int column : {RunNr, RunEmpfaenger, RunSumme})
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
        if (l.Nr == select)
            selected = item;
    }
    if (!selected && !items.isEmpty())
        selected = items.constLast();
    {
        // The selection's handler runs once, for the run selected at last.
        const QSignalBlocker quiet(List_Laeufe);
        List_Laeufe->clear();
        List_Laeufe->addTopLevelItems(items);
        if (selected)
            List_Laeufe->setCurrentItem(selected);
    }
    if (selected)
        List_Laeufe->scrollToItem(selected);
    List_Laeufe_Click();
}

int Form_Auszahlungen::selectedRun() const
{
    const QTreeWidgetItem* item = List_Laeufe->currentItem();
    return item ? item->data(RunNr, Qt::UserRole).toInt() : 0;
}

void Form_Auszahlungen::List_Laeufe_Click()
{
    const int nr = selectedRun();
    m_recipients->setRecipients(nr != 0 ? payout::recipientsNamed(m_ledger, nr)
                                        : QVector<payout::Recipient>());
    if (m_recipients->rowCount() > 0)
        List_Empfaenger->setCurrentIndex(m_recipients->index(0, 0));
    const bool booked = nr != 0 && !isDry(nr);
    Frame_Datei->showMakings(booked ? bank::makingsText(m_bank, nr) : QString());
    updateButtons();
}

void Form_Auszahlungen::List_Empfaenger_Click()
{
    // The first row, all of them, leaves the details shown as they are.
    const payout::Recipient* r = m_recipients->recipientAt(List_Empfaenger->currentIndex().row());
    if (r)
        Frame_Bank->showCustomer(r->id, r->name.KundenNummer, r->name.display());
}

void Form_Auszahlungen::updateButtons()
{
    const int nr = selectedRun();
    Cmd_Storno->setEnabled(m_cancellable != 0);
    Cmd_Abrechnungen->setEnabled(m_recipients->rowCount() > 0);
    Cmd_Liste->setEnabled(nr != 0);
    Cmd_Ueberweisung->setEnabled(nr != 0 && !isDry(nr));
}

bool Form_Auszahlungen::eventFilter(QObject* watched, QEvent* event)
{
    // The minimum is checked where it is typed: Enter, or leaving the box
    // with the keyboard, refuses a wrong amount and keeps the focus there.
    if (watched == Text_Mindestbetrag && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool leaves = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (enter || leaves) {
            const std::optional<qint64> cents = typedMinimum();
            if (cents)
                Text_Mindestbetrag->setText(payout::euroText(*cents));
            if (enter || !cents)
                return true;
        }
    }
    return ChildForm::eventFilter(watched, event);
}

std::optional<qint64> Form_Auszahlungen::typedMinimum()
{
    const payout::MinimumEntry entry = payout::minimumFromText(Text_Mindestbetrag->text());
    if (entry.refusal.isEmpty())
        return entry.cents;
    messages::show(entry.refusal, messages::Icon::Warning);
    Text_Mindestbetrag->setFocus(Qt::OtherFocusReason);
    Text_Mindestbetrag->selectAll();
    return std::nullopt;
}

std::optional<payout::Vorgaben> Form_Auszahlungen::typedVorgaben()
{
    const std::optional<qint64> cents = typedMinimum();
    if (!cents)
        return std::nullopt;
    const std::optional<bank::Bankverbindung> account = m_ownAccount->typed();
    if (!account)
        return std::nullopt;
    payout::Vorgaben v = shownFirma();
    v.Mindestbetrag = *cents;
    v.Auftraggeber = account->Kontoinhaber;
    v.AuftraggeberIBAN = account->IBAN;
    v.AuftraggeberBIC = account->BIC;
    return v;
}

payout::Vorgaben Form_Auszahlungen::shownFirma() const
{
    payout::Vorgaben v = m_stored;
    for (int i = 0; i < 4; ++i)
        v.Firma[size_t(i)] = Text_Firma[i]->text();
    return v;
}

bool Form_Auszahlungen::storeVorgaben(const payout::Vorgaben& vorgaben)
{
    const store::Result stored = payout::ledgerOf(store::repository())->writeVorgaben(vorgaben);
    if (!stored) {
        tell(stored);
        return false;
    }
    m_stored = vorgaben;
    showVorgaben();
    return true;
}

void Form_Auszahlungen::Cmd_Speichern_Click()
{
    if (const std::optional<payout::Vorgaben> typed = typedVorgaben();
        typed && storeVorgaben(*typed))
        messages::show(payouttext::settingsStored(), messages::Icon::Information);
}

payout::RunRequest Form_Auszahlungen::request(payout::RunKind kind,
                                              std::optional<qint64> minimum) const
{
    payout::RunRequest r;
    r.kind = kind;
    r.date = calendar::today();
    r.rates = accounting::currentRates();
    r.minimum = minimum;
    return r;
}

payout::RunOutcome Form_Auszahlungen::runInWorker(payout::RunRequest request,
                                                  const QString& heading)
{
    payout::RunProgress progress;
    request.progress = &progress;
    payout::RunOutcome outcome;
    const std::unique_ptr<payout::LedgerStore> ledger = payout::ledgerOf(store::repository());
    busywindow::runOnWorker([&] { outcome = ledger->run(request); },
                            {heading, Caption,
                             [&progress] { return payouttext::rowsDone(progress.rows.load()); },
                             [&progress] { progress.cancelled = true; }});
    return outcome;
}

void Form_Auszahlungen::dropDryRun()
{
    if (m_dryNr == 0)
        return;
    const int nr = m_dryNr;
    m_dryNr = 0;
    const auto ofDry = [nr](const auto& row) { return row.Lauf == nr; };
    m_ledger.laeufe.removeIf([nr](const payout::Lauf& l) { return l.Nr == nr; });
    std::erase_if(m_ledger.posten, ofDry);
    std::erase_if(m_ledger.auszahlungen, ofDry);
    showDryRunResult(NoDryRun);
}

void Form_Auszahlungen::showDryRunResult(const QString& text)
{
    Label_Probelauf->setText(text);
    Label_Probelauf->setAccessibleDescription(text);
}

void Form_Auszahlungen::Cmd_Probelauf_Click()
{
    // Stores nothing: only the minimum counts.
    const std::optional<qint64> minimum = typedMinimum();
    if (!minimum)
        return;
    const payout::RunOutcome dry = runInWorker(request(payout::RunKind::Dry, *minimum),
                                               QStringLiteral("Der Probelauf wird berechnet ..."));
    if (!dry.result) {
        tell(dry.result);
        return;
    }
    dropDryRun();
    // The ledger the dry run worked on is newer than the one shown when
    // another program booked meanwhile.
    if (!dry.plan.isEmpty() && dry.plan.lauf.Nr != nextNr(m_ledger))
        LaeufeEinlesen();
    if (!dry.plan.isEmpty() && dry.plan.lauf.Nr == nextNr(m_ledger)) {
        m_ledger = payout::withPlan(std::move(m_ledger), dry.plan);
        m_dryNr = dry.plan.lauf.Nr;
    }
    showDryRunResult(payouttext::dryRunSummary(dry.plan));
    fillRuns(m_dryNr);
}

void Form_Auszahlungen::Cmd_Lauf_Click()
{
    const std::optional<payout::Vorgaben> typed = typedVorgaben();
    if (!typed)
        return;
    const payout::RunOutcome dry = runInWorker(request(payout::RunKind::Dry, typed->Mindestbetrag),
                                               QStringLiteral("Der Lauf wird berechnet ..."));
    if (!dry.result) {
        tell(dry.result);
        return;
    }
    if (dry.plan.isEmpty()) {
        messages::show(payouttext::nothingToBook(), messages::Icon::Information);
        return;
    }
    if (messages::show(payouttext::runQuestion(dry.plan), messages::Icon::Question,
                       messages::Buttons::YesNo) != messages::Answer::Yes)
        return;
    // The run is booked with the settings it was asked with.
    const bool changed =
        typed->Mindestbetrag != m_stored.Mindestbetrag || !sameText(*typed, m_stored);
    if (changed && !storeVorgaben(*typed))
        return;
    const payout::RunOutcome run = runInWorker(request(payout::RunKind::Book, typed->Mindestbetrag),
                                               QStringLiteral("Der Lauf wird gebucht ..."));
    if (!run.result) {
        tell(run.result);
        return;
    }
    if (!run.booked) {
        // Another program has booked it meanwhile.
        LaeufeEinlesen();
        messages::show(payouttext::nothingToBook(), messages::Icon::Information);
        return;
    }
    LaeufeEinlesen(run.plan.lauf.Nr);
    messages::show(payouttext::booked(run.plan), messages::Icon::Information);
}

void Form_Auszahlungen::Cmd_Storno_Click()
{
    // What is asked about is the ledger as it is now, not as it was read.
    LaeufeEinlesen(selectedRun());
    if (m_cancellable == 0)
        return;
    // A date the cancellation would be refused for is said before asking.
    if (const QString why = payout::dateRefusal(m_ledger, calendar::today()); !why.isEmpty()) {
        messages::show(why, messages::Icon::Warning);
        return;
    }
    if (messages::show(payouttext::cancelQuestion(m_ledger, m_cancellable),
                       messages::Icon::Question, messages::Buttons::YesNo) != messages::Answer::Yes)
        return;
    // Only the run asked about: another that has become the cancellable one
    // meanwhile is refused.
    payout::RunRequest cancel = request(payout::RunKind::Cancel, std::nullopt);
    cancel.cancels = m_cancellable;
    const payout::RunOutcome run =
        runInWorker(cancel, QStringLiteral("Der Lauf wird storniert ..."));
    if (!run.result) {
        tell(run.result);
        return;
    }
    LaeufeEinlesen(run.plan.lauf.Nr);
    messages::show(payouttext::cancelled(run.plan), messages::Icon::Information);
}

void Form_Auszahlungen::Cmd_Abrechnungen_Click()
{
    const int nr = selectedRun();
    const payout::Lauf* lauf = m_ledger.lauf(nr);
    if (!lauf || m_recipients->rowCount() == 0)
        return;
    const payout::Vorgaben firma = shownFirma();
    const int row = std::max(0, List_Empfaenger->currentIndex().row());
    const qint32 id = m_recipients->idAt(row);
    QString text;
    QString pdfName;
    if (id == 0) {
        // Thousands of pages take a moment.
        busywindow::runOnWorker(
            [&] { text = payout::allStatementsText(m_ledger, firma, nr); },
            {QStringLiteral("Die Abrechnungen werden geschrieben ..."), Caption, {}, {}});
        pdfName = payout::statementsFileName(*lauf);
    } else {
        text = payout::statementText(m_ledger, firma, nr, id);
        const QString number = m_recipients->numberAt(row).trimmed();
        pdfName = pdffile::proposedName(
            QStringLiteral("Abrechnung Nr. %1 %2")
                .arg(nr)
                .arg(number.isEmpty() ? QStringLiteral("ID %1").arg(id) : number),
            lauf->Datum);
    }
    if (isDry(nr))
        showInPreview(payouttext::markedDry(text), payouttext::dryFileName(pdfName));
    else
        showInPreview(text, pdfName);
}

void Form_Auszahlungen::Cmd_Liste_Click()
{
    const int nr = selectedRun();
    const payout::Lauf* lauf = m_ledger.lauf(nr);
    if (!lauf)
        return;
    const QString text = payout::payoutListText(m_ledger, shownFirma(), nr);
    const QString pdfName =
        pdffile::proposedName(QStringLiteral("Auszahlungen Nr. %1").arg(nr), lauf->Datum);
    if (isDry(nr))
        showInPreview(payouttext::markedDry(text), payouttext::dryFileName(pdfName));
    else
        showInPreview(text, pdfName);
}

void Form_Auszahlungen::showInPreview(const QString& text, const QString& pdfName)
{
    Form_Drucken* preview = Windows::instance().get<Form_Drucken>();
    preview->setFontName(Courier);
    // The text before goes first, so that it and the new one are never held at once.
    preview->setText(QString());
    preview->setText(text);
    preview->setPdfName(pdfName);
    Windows::instance().show(preview, true);
}

void Form_Auszahlungen::Cmd_Ueberweisung_Click()
{
    const int nr = selectedRun();
    if (nr == 0 || isDry(nr))
        return;
    const QDate execution = Frame_Datei->execution();
    if (execution < calendar::today()) {
        messages::show(banktext::executionPassed(execution), messages::Icon::Warning);
        return;
    }
    // The file is paid from the stored account, not from one typed since.
    if (!sameAccount(m_ownAccount->shown(), ownAccount(m_stored))) {
        messages::show(banktext::ownAccountUnsaved(), messages::Icon::Warning);
        return;
    }
    // The run, the account and the details as they are now: another desk
    // may have cancelled the run or changed them.
    LaeufeEinlesen(nr);
    if (selectedRun() != nr)
        return;
    transferfile::make(this, m_ledger, m_stored, m_bank, nr, execution);
    // Its makings, however it went; a reading that fails leaves them as they were.
    if (bank::BankRead bank; bank::bankOf(store::repository())->read(bank)) {
        m_bank = std::move(bank);
        Frame_Datei->showMakings(bank::makingsText(m_bank, nr));
    }
}
