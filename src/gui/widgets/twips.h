#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class WrapButton;

// Geometry comes in twips: 15 twips a pixel at 96 dpi, scaled by the
// screen's logical dpi.
namespace twips {

int toPixels(int twips);
QRect rect(int left, int top, int width, int height);
QSize size(int width, int height);
void place(QWidget* widget, int left, int top, int width, int height);

// Where a control sits on its window, in twips. The zero placement {} leaves
// it to a layout.
struct Placement
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// How a control differs from the plain one of its kind.
struct Style
{
    std::optional<QFont> font = std::nullopt; // its own font; none: its window's
    bool readOnly = false; // text box: shows a value, takes no typing, not in the tab order
    bool autoSize = false; // as large as its contents, from the designed corner on
    int maxLength = 0;     // text box: how much can be typed, 0 for no limit
};

// The window builders: every control of a window is made by one call that
// gives its objectName, its caption (for controls without a visible caption
// its accessible name), its placement and its style. Texts are UTF-8.

// Names the control, places it, gives it the accessible name (unless empty)
// and the style's font and size.
void setUp(QWidget* widget, const char* objectName, const char* accessibleName, const Placement& at,
           const Style& style = {});

// A control of any kind without a caption.
template <class W>
W* control(QWidget* parent, const char* objectName, const char* accessibleName, const Placement& at,
           const Style& style = {})
{
    auto* w = new W(parent);
    setUp(w, objectName, accessibleName, at, style);
    return w;
}

// Captions are plain text; a "&" marks the access key.
QLabel* label(QWidget* parent, const char* objectName, const char* caption, const Placement& at,
              const Style& style = {});
// Push buttons do not become the default button when they take the focus.
QPushButton* button(QWidget* parent, const char* objectName, const char* caption,
                    const Placement& at, const Style& style = {});
// A push button whose caption wraps at blanks.
WrapButton* wrapButton(QWidget* parent, const char* objectName, const char* caption,
                       const Placement& at, const Style& style = {});
QCheckBox* checkBox(QWidget* parent, const char* objectName, const char* caption,
                    const Placement& at, const Style& style = {});
QRadioButton* radioButton(QWidget* parent, const char* objectName, const char* caption,
                          const Placement& at, const Style& style = {});
QGroupBox* groupBox(QWidget* parent, const char* objectName, const char* caption,
                    const Placement& at, const Style& style = {});
QLineEdit* lineEdit(QWidget* parent, const char* objectName, const char* accessibleName,
                    const Placement& at, const Style& style = {});

} // namespace twips

namespace fonts {

// The design's font names are kept; the substitutions installed at start-up
// decide which installed font draws them.
QFont font(const QString& family, double pointSize, bool bold = false);
QFont sansSerif(double pointSize = 8.25, bool bold = false); // "MS Sans Serif"
QFont courier(double pointSize = 9.75, bool bold = false);   // "Courier"
void installSubstitutions();

} // namespace fonts
