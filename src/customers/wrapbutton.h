#pragma once

#include <QPushButton>

// A push button whose caption breaks into lines at blanks when it is wider
// than the button, as the tall buttons of the customer window need.
class WrapButton : public QPushButton
{
    Q_OBJECT
public:
    WrapButton(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
