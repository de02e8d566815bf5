#pragma once

#include <QDate>
#include <QGroupBox>

class QDateEdit;
class QLabel;
class QWidget;

namespace bank {
struct BankRead;
}
namespace payout {
struct Ledger;
struct Vorgaben;
} // namespace payout

// The transfer file of the run selected in the payout window: the day the
// bank is asked to execute it, and when the file was made and how often.
class TransferPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit TransferPanel(QWidget* parent);

    QDate execution() const;
    QWidget* dateControl() const;
    // What the panel says of the run's makings; empty for no run.
    void showMakings(const QString& text);

private:
    QLabel* Label_Ausfuehrung = nullptr;
    QDateEdit* Date_Ausfuehrung = nullptr;
    QLabel* Label_Dateien = nullptr;
};

namespace transferfile {

// Makes the transfer file of run lauf from what was read, asking as it goes:
// a refused run gets the reason, who is left out is said before anything is
// written and the user may stop there, then the file's name; and says what
// was written.
void make(QWidget* parent, const payout::Ledger& ledger, const payout::Vorgaben& vorgaben,
          const bank::BankRead& bank, int lauf, const QDate& execution);

} // namespace transferfile
