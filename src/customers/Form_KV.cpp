#include "customers/Form_KV.h"

Form_KV::Form_KV() : ChildForm(QStringLiteral("Kundenverwaltung"), 9000, 6000)
{
    setObjectName(QStringLiteral("Form_KV"));
}

void Form_KV::ListeEinlesen() {}
void Form_KV::SetGeworbenID(const QString&) {}
