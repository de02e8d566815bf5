#pragma once

#include <QMainWindow>

class QMdiArea;
class QMenu;
class QAction;

// The frame: a multiple-document window whose menu bar opens every other
// window. Closing it ends the program. It opens where and as large as it was
// closed last, the first time at the design's size.
class MDIForm_Main : public QMainWindow
{
    Q_OBJECT
public:
    MDIForm_Main();
    ~MDIForm_Main() override;

    QMdiArea* mdiArea() const { return m_area; }
    QMenu* windowMenu() const { return menu_Fenster; }
    // The state file that keeps the window's place, size and maximised
    // state from one run to the next.
    static QString geometryFile();

    void menu_kv_Click();
    void menu_abrecnung_Click();
    void menu_auszahlungen_Click();
    void menu_Drucken_Click();
    void menu_Einstellungen_Click();
    void menu_info_About_Click();
    void menu_info_Systeminfo_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fillWindowMenu();

    QMdiArea* m_area = nullptr;
    QAction* menu_kv;
    QAction* menu_abrecnung;
    QAction* menu_auszahlungen;
    QMenu* menu_Fenster;
    QAction* menu_Drucken;
    QAction* menu_Einstellungen;
    QMenu* menu_info;
    QAction* menu_info_About;
    QAction* menu_info_Systeminfo;
};
