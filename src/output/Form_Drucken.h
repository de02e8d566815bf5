#pragma once

#include "common/childform.h"

class Form_Drucken : public ChildForm
{
    Q_OBJECT
public:
    Form_Drucken();
    // The preview text buffer of the report writers.
    QString text() const;
    void setText(const QString& text);
    void appendText(const QString& text);
    QString fontName() const;
    void setFontName(const QString& name);

private:
    QString m_text;
    QString m_fontName = QStringLiteral("MS Sans Serif");
};
