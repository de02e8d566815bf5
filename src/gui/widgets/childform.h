#pragma once

#include <QMdiSubWindow>
#include <QSize>
#include <QWidget>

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

protected:
    // Called whenever the inner area changes its size.
    virtual void Form_Resize() {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_client;
    QSize m_designSize;
    bool m_sized = false;
};

// A separate top-level window: fixed inner size, centred on the screen when
// shown. Parented to the main window so that it ends with it.
class TopForm : public QWidget
{
    Q_OBJECT
public:
    TopForm(const QString& caption, int clientWidthTwips, int clientHeightTwips,
            Qt::WindowFlags kind = Qt::Dialog);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_centred = false;
};
