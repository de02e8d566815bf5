#pragma once

#include "gui/widgets/guiservices.h"

#include <QDialog>
#include <QList>

class QComboBox;

// The printer set-up: the printer, its paper and the orientation, and
// nothing of a print dialog (no pages, copies or selection).
class PrinterSetupDialog : public QDialog
{
    Q_OBJECT
public:
    PrinterSetupDialog(const QList<guiservices::PrinterOffer>& printers,
                       const guiservices::PrinterSetup& current, QWidget* parent = nullptr);

    // What the dialog shows chosen.
    guiservices::PrinterSetup setup() const;

private:
    // Fills the papers of the chosen printer, keeping this one when it has it.
    void fillPapers(const QPageSize& keep);

    QList<guiservices::PrinterOffer> m_printers;
    QList<QPageSize> m_papers; // those of the printer shown
    QPageSize m_shownPaper;
    QComboBox* m_printer = nullptr;
    QComboBox* m_paper = nullptr;
    QComboBox* m_orientation = nullptr;
};
