#pragma once

#include <QPushButton>

// A push button whose caption breaks into lines at blanks where it is wider
// than the button, as the designed button sizes need with today's fonts.
class WrapButton : public QPushButton
{
    Q_OBJECT
public:
    WrapButton(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
