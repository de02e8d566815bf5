#include "gui/shell/MDIForm_Main.h"

#include "core/settings/statefolder.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/customers/Form_KV.h"
#include "gui/maintenance/Form_Info.h"
#include "gui/output/Form_Drucken.h"
#include "gui/payout/Form_Auszahlungen.h"
#include "gui/settings/Form_Einstellungen.h"
#include "gui/widgets/programicon.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

MDIForm_Main::MDIForm_Main()
{
    setObjectName(QStringLiteral("MDIForm_Main"));
    setWindowTitle(QStringLiteral("Ravelon"));
    setWindowIcon(programIcon());
    // The main window's layout places the area.
    m_area = twips::control<QMdiArea>(this, "mdiArea", "Fensterbereich", {});
    setCentralWidget(m_area);
    // A child window that reaches beyond the visible part can be scrolled to.
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    QMenuBar* bar = menuBar();
    auto topAction = [&](const char* name, const QString& caption) {
        QAction* a = bar->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    menu_kv = topAction("menu_kv", QStringLiteral("&Kundenverwaltung"));
    menu_abrecnung = topAction("menu_abrecnung", QStringLiteral("&Abrechnung"));
    menu_auszahlungen = topAction("menu_auszahlungen", QStringLiteral("A&uszahlungen"));
    menu_Fenster = bar->addMenu(QStringLiteral("&Fenster"));
    menu_Fenster->setObjectName(QStringLiteral("menu_Fenster"));
    menu_Drucken = topAction("menu_Drucken", QStringLiteral("&Drucken"));
    menu_Einstellungen = topAction("menu_Einstellungen", QStringLiteral("&Einstellungen"));
    menu_info = bar->addMenu(QStringLiteral("&?"));
    menu_info->setObjectName(QStringLiteral("menu_info"));
    menu_info_About = menu_info->addAction(QStringLiteral("About"));
    menu_info_About->setObjectName(QStringLiteral("menu_info_About"));
    menu_info_Systeminfo = menu_info->addAction(QStringLiteral("Systeminfo"));
    menu_info_Systeminfo->setObjectName(QStringLiteral("menu_info_Systeminfo"));

    connect(menu_kv, &QAction::triggered, this, &MDIForm_Main::menu_kv_Click);
    connect(menu_abrecnung, &QAction::triggered, this, &MDIForm_Main::menu_abrecnung_Click);
    connect(menu_auszahlungen, &QAction::triggered, this, &MDIForm_Main::menu_auszahlungen_Click);
    connect(menu_Drucken, &QAction::triggered, this, &MDIForm_Main::menu_Drucken_Click);
    connect(menu_Einstellungen, &QAction::triggered, this, &MDIForm_Main::menu_Einstellungen_Click);
    connect(menu_info_About, &QAction::triggered, this, &MDIForm_Main::menu_info_About_Click);
    connect(menu_info_Systeminfo, &QAction::triggered, this,
            &MDIForm_Main::menu_info_Systeminfo_Click);
    connect(menu_Fenster, &QMenu::aboutToShow, this, &MDIForm_Main::fillWindowMenu);

    Windows::instance().setMainWindow(this);
    // The design's inner size is that of the area below the menu bar.
    const QSize inner = twips::size(11880, 8310);
    resize(inner.width(), inner.height() + bar->sizeHint().height());
    // Where the user left it last time, maximised or not; a place that no
    // screen shows any more is moved onto one.
    if (const std::optional<QByteArray> geometry = statefolder::read(geometryFile()))
        restoreGeometry(*geometry);
}

QString MDIForm_Main::geometryFile()
{
    return QStringLiteral("Hauptfenster");
}

MDIForm_Main::~MDIForm_Main()
{
    Windows::instance().closeAll();
    Windows::instance().setMainWindow(nullptr);
}

void MDIForm_Main::fillWindowMenu()
{
    menu_Fenster->clear();
    const QList<QMdiSubWindow*> open = m_area->subWindowList(QMdiArea::CreationOrder);
    int number = 0;
    for (QMdiSubWindow* child : open) {
        if (!child->isVisible())
            continue;
        ++number;
        QAction* a =
            menu_Fenster->addAction(QStringLiteral("&%1 %2").arg(number).arg(child->windowTitle()));
        a->setCheckable(true);
        a->setChecked(child == m_area->activeSubWindow());
        connect(a, &QAction::triggered, this,
                [this, child] { Windows::instance().show(child, true); });
    }
}

void MDIForm_Main::menu_kv_Click()
{
    Windows::instance().show(Windows::instance().get<Form_KV>(), true);
}

void MDIForm_Main::menu_abrecnung_Click()
{
    Windows::instance().show(Windows::instance().get<Form_Abrechnung>(), true);
}

void MDIForm_Main::menu_auszahlungen_Click()
{
    Windows::instance().show(Windows::instance().get<Form_Auszahlungen>(), true);
}

void MDIForm_Main::menu_Drucken_Click()
{
    Windows::instance().show(Windows::instance().get<Form_Drucken>(), true);
}

void MDIForm_Main::menu_Einstellungen_Click()
{
    Windows::instance().show(Windows::instance().get<Form_Einstellungen>(), true);
}

void MDIForm_Main::menu_info_About_Click()
{
    Windows::instance().show(Windows::instance().get<Form_Info>(), true);
}

void MDIForm_Main::menu_info_Systeminfo_Click()
{
    Form_Info::StartSysInfo();
}

void MDIForm_Main::closeEvent(QCloseEvent* event)
{
    // Kept for the next start; a state folder that cannot be written only
    // means the next start has the design size.
    statefolder::write(geometryFile(), saveGeometry());
    event->accept();
    QApplication::quit();
}
