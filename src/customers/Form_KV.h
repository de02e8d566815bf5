#pragma once

#include "common/childform.h"

class Form_KV : public ChildForm
{
    Q_OBJECT
public:
    Form_KV();
    void ListeEinlesen();
    void SetGeworbenID(const QString& id);
};
