#pragma once

#include "core/messages/messages.h"

#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <optional>

class QPrinter;
class QWidget;

// The window-system side of the services: message boxes, file dialogs and the
// printer. Tests install their own implementations.
namespace guiservices {

class MessageBoxService : public messages::Service
{
public:
    messages::Answer show(const messages::Message& message) override;
};

class FileDialogService
{
public:
    virtual ~FileDialogService() = default;
    // The chosen file, or the empty text when the user cancelled; the dialog
    // opens at the proposed path. It asks nothing about an existing file:
    // the caller, who may still add a suffix, does.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& proposal,
                                 const QString& filter) = 0;
};

// What the printer set-up chooses.
struct PrinterSetup
{
    QString printer;
    QPageSize paper;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
};

// An installed printer as the set-up offers it.
struct PrinterOffer
{
    QString name;
    QList<QPageSize> papers; // none known: the common sizes are offered
    QPageSize defaultPaper;
};

class PrinterService
{
public:
    virtual ~PrinterService() = default;
    virtual bool hasPrinters() = 0;
    // The installed printers, the default one first.
    virtual QList<PrinterOffer> printerOffers() = 0;
    // The printer that printing uses, as the last set-up left it.
    virtual QPrinter& printer() = 0;
    // The name of the printer that printer() prints on.
    virtual QString printerName();
    virtual void setPrinterName(const QString& name);
    // Asks for printer, paper and orientation among these printers, and
    // nothing else, beginning at current; nothing when cancelled.
    virtual std::optional<PrinterSetup>
    askSetup(QWidget* parent, const QList<PrinterOffer>& printers, const PrinterSetup& current) = 0;
};

FileDialogService& fileDialogs();
PrinterService& printers();

// The printer set-up: asks for printer, paper and orientation and makes the
// choice the printer of the next print in this run. Without a printer it
// shows nothing. False when nothing changed.
bool setUpPrinter(QWidget* parent);
// Install replacements (not owned); nullptr restores the real ones.
void installFileDialogs(FileDialogService* service);
void installPrinters(PrinterService* service);

} // namespace guiservices
