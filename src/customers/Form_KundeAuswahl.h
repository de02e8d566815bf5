#pragma once

#include "common/childform.h"

class Form_KundeAuswahl : public TopForm
{
    Q_OBJECT
public:
    Form_KundeAuswahl();

};
