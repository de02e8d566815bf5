#include "customers/Form_KundeAuswahl.h"

Form_KundeAuswahl::Form_KundeAuswahl() : TopForm(QStringLiteral("Kunde auswählen"), 5000, 5000)
{
    setObjectName(QStringLiteral("Form_KundeAuswahl"));
}

