#pragma once

#include "core/bank/bankstore.h"
#include "core/payout/filerun.h"
#include "core/payout/ledger.h"
#include "gui/widgets/childform.h"

#include <QString>

#include <optional>

class AccountBoxes;
class BankPanel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class QTreeWidget;
class RecipientListModel;
class TransferPanel;

// The payout window: the runs of the ledger and the recipients of the
// selected one, the payout settings with the business's own account, the
// dry run, the run and its cancellation, the statements and payout lists in
// the print preview, the bank details of a recipient or any customer, and
// the transfer file of a run.
//
// A dry run shows its result and joins the list of runs, marked, until the
// next reading of the ledger, so that its statements can be looked at
// before anything is booked. The dry run and the run work with the minimum
// amount the box holds; the run first stores changed settings with it.
// Runs and readings work on a worker thread behind the busy window.
class Form_Auszahlungen : public ChildForm
{
    Q_OBJECT
public:
    Form_Auszahlungen();

    // Reads the ledger and the settings anew and shows them, selecting run
    // nr (the latest when it is 0 or not there); a dry run shown goes.
    void LaeufeEinlesen(int nr = 0);
    // Takes in the runs another program booked, latest as
    // CustomerRepository::ledgerChanged tells it: the ledger is read anew,
    // keeping the run and recipient selected, unless that run is shown
    // already (this window booked it, or read it since). The boxes keep
    // what is typed in them.
    void followLedgerChanges(int latest);

    void List_Laeufe_Click();
    void Cmd_Probelauf_Click();
    void Cmd_Lauf_Click();
    void Cmd_Storno_Click();
    void Cmd_Abrechnungen_Click();
    void Cmd_Liste_Click();
    void Cmd_Speichern_Click();
    void List_Empfaenger_Click();
    // The selected run's transfer file, from the ledger, the settings and
    // the bank details as they are now.
    void Cmd_Ueberweisung_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A window larger than the design's gives the room to the lists; the
    // other parts keep their size and move along.
    void Form_Resize() override;

private:
    void buildControls();
    // The ledger and the settings as the store holds them now, and the bank
    // details when asked for, read on the worker thread.
    store::Result readLedger(payout::LedgerRead& read, bank::BankRead* bank = nullptr);
    // Shows what was read, as LaeufeEinlesen does.
    void showLedger(payout::LedgerRead read, int nr);
    // The latest run of the ledger as read, 0 for none.
    int latestRead() const;
    void showVorgaben();
    void fillRuns(int select);
    void updateButtons();
    // The run the list has selected, 0 for none.
    int selectedRun() const;
    bool isDry(int nr) const { return nr != 0 && nr == m_dryNr; }

    // The minimum amount in its box, in cents; a refusal has been shown and
    // the box has the focus again.
    std::optional<qint64> typedMinimum();
    // The settings as the boxes hold them; nullopt as typedMinimum(), or
    // when the own account is refused (said, and its box has the focus).
    std::optional<payout::Vorgaben> typedVorgaben();
    // The stored settings with the business's lines as the boxes hold them,
    // for the statements and payout lists.
    payout::Vorgaben shownFirma() const;
    // Stores the settings; false when the store refused (it has said why).
    bool storeVorgaben(const payout::Vorgaben& vorgaben);
    // The run of the request on the worker thread, behind the busy window.
    payout::RunOutcome runInWorker(payout::RunRequest request, const QString& heading);
    // A request of this kind for today, with the current rates.
    payout::RunRequest request(payout::RunKind kind, std::optional<qint64> minimum) const;
    // Forgets the dry run shown.
    void dropDryRun();
    void showDryRunResult(const QString& text);
    void showInPreview(const QString& text, const QString& pdfName);

    QPushButton* Cmd_Probelauf = nullptr;
    QPushButton* Cmd_Lauf = nullptr;
    QPushButton* Cmd_Storno = nullptr;
    QPushButton* Cmd_Abrechnungen = nullptr;
    QPushButton* Cmd_Liste = nullptr;
    QPushButton* Cmd_Ueberweisung = nullptr;
    QLabel* Label_Laeufe = nullptr;
    QTreeWidget* List_Laeufe = nullptr;
    TransferPanel* Frame_Datei = nullptr;
    QLabel* Label_Empfaenger = nullptr;
    QTreeView* List_Empfaenger = nullptr;
    RecipientListModel* m_recipients = nullptr;
    BankPanel* Frame_Bank = nullptr;
    QGroupBox* Frame_Vorgaben = nullptr;
    QLabel* Label_Mindestbetrag = nullptr;
    QLineEdit* Text_Mindestbetrag = nullptr;
    QLabel* Label_Firma = nullptr;
    QLineEdit* Text_Firma[4] = {};
    QLabel* Label_Konto = nullptr;
    QLabel* Label_Auftraggeber = nullptr;
    QLineEdit* Text_Auftraggeber = nullptr;
    QLabel* Label_AuftraggeberIBAN = nullptr;
    QLineEdit* Text_AuftraggeberIBAN = nullptr;
    QLabel* Label_AuftraggeberBIC = nullptr;
    QLineEdit* Text_AuftraggeberBIC = nullptr;
    AccountBoxes* m_ownAccount = nullptr;
    QPushButton* Cmd_Speichern = nullptr;
    QGroupBox* Frame_Probelauf = nullptr;
    QLabel* Label_Probelauf = nullptr;

    // The ledger as read, with the dry run shown (m_dryNr) added to it.
    payout::Ledger m_ledger;
    payout::Vorgaben m_stored;
    // The bank details and the makings of transfer files as read.
    bank::BankRead m_bank;
    int m_dryNr = 0;
    // The run that can be cancelled, of the ledger as read.
    int m_cancellable = 0;
};
