#pragma once

#include "common/childform.h"

class Form_Spezial : public ChildForm
{
    Q_OBJECT
public:
    Form_Spezial();

};
