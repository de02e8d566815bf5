#include "accounting/Form_Abrechnung.h"

Form_Abrechnung::Form_Abrechnung() : ChildForm(QStringLiteral("Abrechnung"), 9000, 6000)
{
    setObjectName(QStringLiteral("Form_Abrechnung"));
}

void Form_Abrechnung::ListeEinlesen() {}
void Form_Abrechnung::StrukturZeichnen(int) {}
