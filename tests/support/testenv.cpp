#include "support/testenv.h"

#include "support/sqlconnection.h"

#include "core/settings/appsettings.h"
#include "core/settings/statefolder.h"
#include "core/store/database.h"
#include "core/store/loader.h"
#include "core/store/repository.h"
#include "core/store/sampledata.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/customers/Form_KV.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/windows/windows.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

TestEnv::TestEnv(Settings settings)
    // What the tests make themselves is their user's alone, as what the
    // programs make is, so that no store they write counts as one that other
    // accounts can read; the tests of that warning open them up on purpose.
    : m_umask(::umask(077))
{
    QStandardPaths::setTestModeEnabled(true);
    appsettings::setLocation(m_dir.filePath(QStringLiteral("settings")));
    statefolder::setLocation(m_dir.filePath(QStringLiteral("state")));
    if (settings == Settings::AlreadyUsed)
        storeRates(QStringLiteral("7;4;3;2"));
}

void TestEnv::storeRates(const QString& rates)
{
    const QStringList texts = rates.split(QLatin1Char(';'));
    for (int line = 1; line <= 4 && line <= texts.size(); ++line)
        appsettings::setRateText(line, texts[line - 1]);
}

TestEnv::~TestEnv()
{
    m_main.reset();
    m_windows.closeAll();
    store::repository().close();
    appsettings::setLocation(QString());
    statefolder::setLocation(QString());
    ::umask(m_umask);
}

QString TestEnv::dbPath() const
{
    return m_dir.filePath(QStringLiteral("Daten.mdb"));
}

QString TestEnv::path(const QString& name) const
{
    return m_dir.filePath(name);
}

bool TestEnv::createStore(const QList<Kundensatz>& customers)
{
    if (const store::Result made = store::createStoreFile(dbPath(), customers); !made) {
        qWarning() << made.error.description;
        return false;
    }
    return open();
}

bool TestEnv::createDemo()
{
    if (const store::Result made = sampledata::createDemoStore(dbPath()); !made) {
        qWarning() << made.error.description;
        return false;
    }
    return open();
}

bool TestEnv::open()
{
    const store::OpenResult r = OpenDatenbank(folder());
    if (r.status != store::OpenStatus::Ok)
        qWarning() << openFailureText(r);
    return r.status == store::OpenStatus::Ok;
}

MDIForm_Main* TestEnv::mainWindow()
{
    if (!m_main) {
        m_main = std::make_unique<MDIForm_Main>();
        m_main->show();
    }
    return m_main.get();
}

Kundensatz customer(qint32 id, const QString& vorname, const QString& nachname, qint32 von,
                    double preis, bool active)
{
    Kundensatz k;
    k.ID = id;
    k.Active = active;
    k.Anrede = QStringLiteral("Herr");
    k.Vorname = vorname;
    k.Nachname = nachname;
    k.KundenNummer = QStringLiteral("K%1").arg(id);
    k.Preis = preis;
    k.Am = QDate(2024, 1, 1);
    k.Von = von;
    return k;
}

Kundensatz numbered(Kundensatz k, const QString& nummer)
{
    k.KundenNummer = nummer;
    return k;
}

Form_Abrechnung* openAccounting(TestEnv& env)
{
    env.mainWindow()->findChild<QAction*>(QStringLiteral("menu_abrecnung"))->trigger();
    return Windows::instance().loaded<Form_Abrechnung>();
}

Form_KV* openKv(TestEnv& env)
{
    env.mainWindow()->findChild<QAction*>(QStringLiteral("menu_kv"))->trigger();
    return Windows::instance().loaded<Form_KV>();
}

QList<Kundensatz> readRows(const QString& path)
{
    QVector<Kundensatz> rows;
    SqlConnection c(path);
    if (const store::Result loaded = store::loadAll(c.db(), rows); !loaded)
        qWarning() << loaded.error.description;
    return rows;
}

QString customerLine(const Kundensatz& k)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
        .arg(k.ID)
        .arg(k.Active)
        .arg(k.Anrede, k.Vorname, k.Nachname, k.KundenNummer)
        .arg(k.Preis, 0, 'g', 17)
        .arg(k.Bemerkung.isNull() ? QStringLiteral("<null>") : k.Bemerkung)
        .arg(k.Am.toString(Qt::ISODate))
        .arg(k.Von);
}

QStringList customerLines(const QList<Kundensatz>& customers)
{
    QStringList out;
    for (const Kundensatz& k : customers)
        out << customerLine(k);
    return out;
}
