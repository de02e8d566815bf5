#pragma once

#include "common/childform.h"

class Form_Passwort : public TopForm
{
    Q_OBJECT
public:
    Form_Passwort();
    QString GetPasswort();
};
