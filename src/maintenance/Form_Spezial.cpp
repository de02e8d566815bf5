#include "maintenance/Form_Spezial.h"

Form_Spezial::Form_Spezial() : ChildForm(QStringLiteral("Spezial"), 5000, 3000)
{
    setObjectName(QStringLiteral("Form_Spezial"));
}

