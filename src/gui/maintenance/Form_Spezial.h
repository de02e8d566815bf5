#pragma once

#include "core/backup/autobackup.h"
#include "core/store/result.h"
#include "gui/widgets/childform.h"

class QPushButton;

// The maintenance window: deletes every customer or every recruiter link,
// each in one transaction after an automatic backup, and refills the
// customer lists afterwards.
class Form_Spezial : public ChildForm
{
    Q_OBJECT
public:
    Form_Spezial();

private:
    void Cmd_Kill_Click();
    void Cmd_Kvl_Click();
    // Asks, backs the store up and runs the bulk operation on a non-empty
    // table, refills the lists and confirms when the file took the change. A
    // failed backup is shown and stops it before anything changes.
    void runBulk(const QString& question, autobackup::Occasion occasion,
                 store::Result (*operation)());

    QPushButton* Cmd_Kill;
    QPushButton* Cmd_Kvl;
};
