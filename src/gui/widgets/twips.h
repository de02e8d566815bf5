#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;
class QLabel;
class QPushButton;
class QLineEdit;

// Geometry comes in twips: 15 twips a pixel at 96 dpi, scaled by the
// screen's logical dpi.
namespace twips {

int toPixels(int twips);
QRect rect(int left, int top, int width, int height);
QSize size(int width, int height);
void place(QWidget* widget, int left, int top, int width, int height);

// A control of a window's design table.
struct Placement
{
    int left;
    int top;
    int width;
    int height;
};

// Names the control, places it and, for controls without a visible
// caption, gives it an accessible name.
void setUp(QWidget* widget, const char* objectName, const Placement& at,
           const QString& accessibleName = QString());

QPushButton* button(QWidget* parent, const char* objectName, const QString& caption,
                    const Placement& at);
QLabel* label(QWidget* parent, const char* objectName, const QString& caption, const Placement& at);
QLineEdit* lineEdit(QWidget* parent, const char* objectName, const Placement& at,
                    const QString& accessibleName, int maxLength = 0);

} // namespace twips

namespace fonts {

// The design's font names are kept; the substitutions installed at start-up
// decide which installed font draws them.
QFont font(const QString& family, double pointSize, bool bold = false);
QFont sansSerif(double pointSize = 8.25, bool bold = false); // "MS Sans Serif"
QFont courier(double pointSize = 9.75, bool bold = false);   // "Courier"
void installSubstitutions();

} // namespace fonts
