#include "gui/widgets/printersetup.h"

#include "gui/widgets/twips.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Offered when a printer does not say which papers it takes.
QList<QPageSize> commonPapers()
{
    return {QPageSize(QPageSize::A4), QPageSize(QPageSize::A5), QPageSize(QPageSize::A3),
            QPageSize(QPageSize::Letter), QPageSize(QPageSize::Legal)};
}

} // namespace

PrinterSetupDialog::PrinterSetupDialog(const QList<guiservices::PrinterOffer>& printers,
                                       const guiservices::PrinterSetup& current, QWidget* parent)
    : QDialog(parent), m_printers(printers)
{
    setObjectName(QStringLiteral("PrinterSetupDialog"));
    setWindowTitle(QStringLiteral("Druckereinrichtung"));
    setFont(fonts::sansSerif(8.25));

    m_printer = new QComboBox(this);
    m_printer->setObjectName(QStringLiteral("printer"));
    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("paper"));
    m_orientation = new QComboBox(this);
    m_orientation->setObjectName(QStringLiteral("orientation"));
    m_orientation->addItem(QStringLiteral("Hochformat"), int(QPageLayout::Portrait));
    m_orientation->addItem(QStringLiteral("Querformat"), int(QPageLayout::Landscape));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Drucker:"), m_printer);
    form->addRow(QStringLiteral("&Papier:"), m_paper);
    form->addRow(QStringLiteral("&Ausrichtung:"), m_orientation);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    for (const guiservices::PrinterOffer& offer : m_printers)
        m_printer->addItem(offer.name);
    m_printer->setCurrentIndex(qMax(0, m_printer->findText(current.printer)));
    fillPapers(current.paper);
    m_orientation->setCurrentIndex(current.orientation == QPageLayout::Landscape ? 1 : 0);
    m_printer->setMinimumContentsLength(24);

    // The paper shown stays when the next printer takes it too.
    connect(m_printer, &QComboBox::currentIndexChanged, this, [this] { fillPapers(m_shownPaper); });
    connect(m_paper, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_shownPaper = m_papers[index];
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

guiservices::PrinterSetup PrinterSetupDialog::setup() const
{
    return {m_printer->currentText(), m_shownPaper,
            QPageLayout::Orientation(m_orientation->currentData().toInt())};
}

void PrinterSetupDialog::fillPapers(const QPageSize& keep)
{
    const int chosen = m_printer->currentIndex();
    if (chosen < 0)
        return;
    const guiservices::PrinterOffer& offer = m_printers[chosen];
    const QSignalBlocker quiet(m_paper);
    m_papers = offer.papers.isEmpty() ? commonPapers() : offer.papers;
    m_paper->clear();
    int keepAt = -1;
    int defaultAt = 0;
    for (qsizetype i = 0; i < m_papers.size(); ++i) {
        m_paper->addItem(m_papers[i].name());
        if (keep.isValid() && m_papers[i].isEquivalentTo(keep))
            keepAt = int(i);
        if (offer.defaultPaper.isValid() && m_papers[i].isEquivalentTo(offer.defaultPaper))
            defaultAt = int(i);
    }
    const int shown = keepAt >= 0 ? keepAt : defaultAt;
    m_paper->setCurrentIndex(shown);
    m_shownPaper = m_papers.value(shown);
}
