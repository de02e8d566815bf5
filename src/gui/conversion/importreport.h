#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QPlainTextEdit;
class QPushButton;

// The check report of a conversion in a window of its own: a read-only text
// the user can select and copy, a button that copies all of it, and OK.
class ImportReportDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ImportReportDialog(const QString& report, QWidget* parent = nullptr);

    void Cmd_Kopieren_Click();

private:
    QPlainTextEdit* Text_Bericht = nullptr;
    QPushButton* Cmd_Kopieren = nullptr;
    QPushButton* Cmd_OK = nullptr;
};

namespace importreport {

using Viewer = std::function<void(const QString& report)>;

// Shows the report: modal, in the dialog above, unless a test has installed
// its own viewer.
void show(const QString& report);
// Installs a viewer in place of the dialog; an empty one restores the dialog.
// Returns the previous one.
Viewer install(Viewer viewer);

} // namespace importreport
