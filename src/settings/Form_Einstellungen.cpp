#include "settings/Form_Einstellungen.h"

Form_Einstellungen::Form_Einstellungen() : TopForm(QStringLiteral("Einstellungen"), 5000, 4000)
{
    setObjectName(QStringLiteral("Form_Einstellungen"));
}

