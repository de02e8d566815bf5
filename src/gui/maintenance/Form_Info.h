#pragma once

#include "gui/widgets/childform.h"

#include <QPixmap>

class QLabel;

// The About window: the program's picture and version. A click on the
// picture closes it; the invisible area in its lower right corner is the
// hidden entry to maintenance.
class Form_Info : public TopForm
{
    Q_OBJECT
public:
    Form_Info();

    // Starts the first system information program found on PATH, or says
    // that none is available.
    static void StartSysInfo();

    void Form_Click();
    void Image1_Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* lblVersion = nullptr;
    QWidget* Image1 = nullptr;
    QPixmap m_picture;
    QPixmap m_sharpPicture; // the same at twice the size
    bool m_pressed = false;
};
