#pragma once

#include "common/childform.h"

class Form_Abrechnung : public ChildForm
{
    Q_OBJECT
public:
    Form_Abrechnung();
    void ListeEinlesen();
    void StrukturZeichnen(int druck);
};
