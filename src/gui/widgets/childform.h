#pragma once

#include <QDialog>
#include <QMdiSubWindow>
#include <QPoint>
#include <QSize>
#include <QWidget>

// Where a child window of this size (frame included) goes in a visible part
// of this size when OPEN other child windows are shown: from the top-left
// corner one step (the title bar with its frame) further right and down for
// each of them, starting over where the title bar would leave the visible
// part or start in its right half. A window that would not lie whole inside
// the visible part there goes to the top-left corner instead.
QPoint cascadePosition(const QSize& visible, const QSize& window, int step, int open);

// A child window inside the main window. The form is the sub-window; its
// controls live on client(), whose size is the design's inner size.
class ChildForm : public QMdiSubWindow
{
    Q_OBJECT
public:
    explicit ChildForm(const QString& caption, int clientWidthTwips, int clientHeightTwips);

    QWidget* client() const { return m_client; }
    // Resizes the window so that its inner area gets this size in pixels.
    void setClientSize(const QSize& size);
    QSize clientSize() const;
    // Gives the window the design's inner size with its frame, which is
    // known once the window is part of the main window's area.
    void applyDesignSize();

protected:
    // Called whenever the inner area changes its size.
    virtual void Form_Resize() {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Places the window by cascadePosition() in the area's visible part,
    // counting the child windows open at that moment.
    void placeInCascade();

    QWidget* m_client;
    QSize m_designSize;
    bool m_placed = false;
};

// A separate window: a dialog of fixed inner size, centred on the screen
// that holds the main window when it is first shown. Enter presses only the
// focused button (no button is a default button), and closing it gives the
// keyboard back to the main window's active child.
class TopForm : public QDialog
{
    Q_OBJECT
public:
    enum class Owner
    {
        MainWindow, // owned by the main window: no taskbar entry of its own
        None        // a window of its own for the window system
    };
    enum class Escape
    {
        Closes, // Esc does what the close box does
        Ignored // Esc does nothing
    };

    TopForm(const QString& caption, int clientWidthTwips, int clientHeightTwips,
            Qt::WindowFlags kind = Qt::Dialog, Owner owner = Owner::MainWindow,
            Escape escape = Escape::Closes);

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Escape m_escape;
    bool m_centred = false;
};
