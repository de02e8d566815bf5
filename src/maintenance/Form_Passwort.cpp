#include "maintenance/Form_Passwort.h"

Form_Passwort::Form_Passwort() : TopForm(QStringLiteral("Passwort eingeben"), 3990, 615)
{
    setObjectName(QStringLiteral("Form_Passwort"));
}

QString Form_Passwort::GetPasswort() { return QString(); }
