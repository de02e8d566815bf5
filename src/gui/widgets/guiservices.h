#pragma once

#include "core/messages/messages.h"

#include <QString>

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

class PrinterService
{
public:
    virtual ~PrinterService() = default;
    virtual bool hasPrinters() = 0;
    // The printer that printing uses, set up by setupDialog.
    virtual QPrinter& printer() = 0;
    // The printer set-up (printer, paper, orientation); false when cancelled.
    virtual bool setupDialog(QWidget* parent) = 0;
};

FileDialogService& fileDialogs();
PrinterService& printers();
// Install replacements (not owned); nullptr restores the real ones.
void installFileDialogs(FileDialogService* service);
void installPrinters(PrinterService* service);

} // namespace guiservices
