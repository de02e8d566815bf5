#include "output/Form_Drucken.h"

Form_Drucken::Form_Drucken() : ChildForm(QStringLiteral("Druck Vorschau"), 9330, 6945)
{
    setObjectName(QStringLiteral("Form_Drucken"));
}

QString Form_Drucken::text() const { return m_text; }
void Form_Drucken::setText(const QString& text) { m_text = text; }
void Form_Drucken::appendText(const QString& text) { m_text += text; }
QString Form_Drucken::fontName() const { return m_fontName; }
void Form_Drucken::setFontName(const QString& name) { m_fontName = name; }
