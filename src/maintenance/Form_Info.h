#pragma once

#include "common/childform.h"

class Form_Info : public TopForm
{
    Q_OBJECT
public:
    Form_Info();
    static void StartSysInfo();
};
