#pragma once

#include "gui/widgets/childform.h"

class QPushButton;

// The maintenance window: deletes every customer or every recruiter link,
// each in one transaction, and refills the customer lists afterwards.
class Form_Spezial : public ChildForm
{
    Q_OBJECT
public:
    Form_Spezial();

private:
    void Cmd_Kill_Click();
    void Cmd_Kvl_Click();
    // Asks, runs the bulk operation on a non-empty table, refills the lists
    // and confirms when the file took the change.
    void runBulk(const QString& question, bool (*operation)());

    QPushButton* Cmd_Kill;
    QPushButton* Cmd_Kvl;
};
