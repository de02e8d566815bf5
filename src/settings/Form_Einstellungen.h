#pragma once

#include "common/childform.h"

class Form_Einstellungen : public TopForm
{
    Q_OBJECT
public:
    Form_Einstellungen();

};
