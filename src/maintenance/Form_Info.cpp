#include "maintenance/Form_Info.h"

Form_Info::Form_Info() : TopForm(QStringLiteral("About"), 7485, 4440)
{
    setObjectName(QStringLiteral("Form_Info"));
}

void Form_Info::StartSysInfo() {}
