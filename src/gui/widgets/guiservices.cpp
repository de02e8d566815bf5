#include "gui/widgets/guiservices.h"

#include "gui/widgets/printersetup.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

#include <memory>

namespace guiservices {
namespace {

QMessageBox::Icon boxIcon(messages::Icon icon)
{
    switch (icon) {
    case messages::Icon::None:
        return QMessageBox::NoIcon;
    case messages::Icon::Information:
        return QMessageBox::Information;
    case messages::Icon::Warning:
        return QMessageBox::Warning;
    case messages::Icon::Question:
        return QMessageBox::Question;
    case messages::Icon::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

class RealFileDialogs : public FileDialogService
{
public:
    QString saveFileName(QWidget* parent, const QString& caption, const QString& proposal,
                         const QString& filter) override
    {
        return QFileDialog::getSaveFileName(parent, caption, proposal, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
};

class RealPrinters : public PrinterService
{
public:
    bool hasPrinters() override { return !QPrinterInfo::availablePrinterNames().isEmpty(); }
    QList<PrinterOffer> printerOffers() override
    {
        QList<PrinterOffer> offers;
        const QString defaultName = QPrinterInfo::defaultPrinterName();
        for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
            const PrinterOffer offer{info.printerName(), info.supportedPageSizes(),
                                     info.defaultPageSize()};
            if (offer.name == defaultName)
                offers.prepend(offer);
            else
                offers.append(offer);
        }
        return offers;
    }
    QPrinter& printer() override
    {
        if (!m_printer)
            m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        return *m_printer;
    }
    std::optional<PrinterSetup> askSetup(QWidget* parent, const QList<PrinterOffer>& printers,
                                         const PrinterSetup& current) override
    {
        PrinterSetupDialog dialog(printers, current, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.setup();
    }

private:
    std::unique_ptr<QPrinter> m_printer;
};

RealFileDialogs g_realFileDialogs;
FileDialogService* g_fileDialogs = &g_realFileDialogs;
PrinterService* g_printers = nullptr;

PrinterService& realPrinters()
{
    static RealPrinters real;
    return real;
}

} // namespace

messages::Answer MessageBoxService::show(const messages::Message& message)
{
    QMessageBox box(boxIcon(message.icon), message.caption, message.text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    if (message.buttons == messages::Buttons::RetryQuit) {
        QPushButton* retry = box.addButton(QStringLiteral("Wiederholen"), QMessageBox::AcceptRole);
        QPushButton* quit = box.addButton(QStringLiteral("Beenden"), QMessageBox::RejectRole);
        box.setDefaultButton(retry);
        box.setEscapeButton(quit);
        box.exec();
        return box.clickedButton() == retry ? messages::Answer::Retry : messages::Answer::Quit;
    }
    if (message.buttons == messages::Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int result = box.exec();
    if (message.buttons == messages::Buttons::YesNo)
        return result == QMessageBox::Yes ? messages::Answer::Yes : messages::Answer::No;
    return messages::Answer::Ok;
}

QString PrinterService::printerName()
{
    return printer().printerName();
}

void PrinterService::setPrinterName(const QString& name)
{
    printer().setPrinterName(name);
}

bool setUpPrinter(QWidget* parent)
{
    PrinterService& service = printers();
    const QList<PrinterOffer> offers =
        service.hasPrinters() ? service.printerOffers() : QList<PrinterOffer>();
    if (offers.isEmpty())
        return false;
    QPrinter& printer = service.printer();
    const QPageLayout layout = printer.pageLayout();
    const std::optional<PrinterSetup> choice = service.askSetup(
        parent, offers, {service.printerName(), layout.pageSize(), layout.orientation()});
    if (!choice)
        return false;
    // A new printer may bring its own paper, so the paper comes after it.
    service.setPrinterName(choice->printer);
    printer.setPageSize(choice->paper);
    printer.setPageOrientation(choice->orientation);
    return true;
}

FileDialogService& fileDialogs()
{
    return *g_fileDialogs;
}

PrinterService& printers()
{
    return g_printers ? *g_printers : realPrinters();
}

void installFileDialogs(FileDialogService* service)
{
    g_fileDialogs = service ? service : &g_realFileDialogs;
}

void installPrinters(PrinterService* service)
{
    g_printers = service;
}

} // namespace guiservices
