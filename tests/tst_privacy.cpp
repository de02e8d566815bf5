#include "support/fakeprinter.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/sqlconnection.h"
#include "support/toolrun.h"
#include "support/widgets.h"

#include "app/startup.h"
#include "core/backup/autobackup.h"
#include "core/settings/appsettings.h"
#include "core/store/database.h"
#include "core/store/repository.h"
#include "gui/output/Form_Drucken.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

// What the programs make, they make for their user alone: every folder 0700,
// every file 0600, also under the most open umask.
class TestPrivacy : public Fixture
{
    Q_OBJECT

public:
    // The ways the programs make files and folders.
    enum class Maker
    {
        ToolCreate,
        ToolCreateInDataFolder,
        ToolDemo,
        ToolBackup,
        ToolCopy,
        ToolRestore,
        ToolUpgrade,
        DailyBackup,
        Journal,
        Start,
        FirstStart,
        Pdf,
        PdfOverAnother,
        Settings
    };
    Q_ENUM(Maker)

private slots:
    void init();
    void cleanup();
    void everythingMadeIsPrivate_data();
    void everythingMadeIsPrivate();

private:
    QString work() { return env().path("work"); }
    QString inWork(const QString& name) { return work() + '/' + name; }
    // Runs ravelon-db in the work folder's terms; the data folder is below it.
    bool tool(const QStringList& args);
    // What does not have the mode it should, as "name mode" lines.
    QStringList notPrivate(QStringList* names);

    mode_t m_umask = 0;
};

void TestPrivacy::init()
{
    Fixture::init();
    m_umask = ::umask(0);
    QCOMPARE(::mkdir(QFile::encodeName(work()).constData(), 0700), 0);
}

void TestPrivacy::cleanup()
{
    ::umask(m_umask);
    qunsetenv("XDG_DATA_HOME");
    Fixture::cleanup();
}

bool TestPrivacy::tool(const QStringList& args)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(inWork("share")));
    const ToolRun r = runTool(args, env().path("config"));
    if (r.exitCode != 0)
        qWarning() << args << r.err;
    return r.exitCode == 0;
}

QStringList TestPrivacy::notPrivate(QStringList* names)
{
    QStringList wrong;
    QDirIterator it(work(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st = {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue; // gone meanwhile
        const QString name = QDir(work()).relativeFilePath(path);
        *names << name;
        const mode_t expected = S_ISDIR(st.st_mode) ? 0700 : 0600;
        if ((st.st_mode & 07777) != expected)
            wrong << QStringLiteral("%1 %2").arg(name).arg(st.st_mode & 07777, 4, 8, QChar('0'));
    }
    return wrong;
}

void TestPrivacy::everythingMadeIsPrivate_data()
{
    QTest::addColumn<Maker>("maker");
    QTest::addColumn<QStringList>("made"); // patterns of what must be there, below the work folder
    using M = Maker;
    const QString backup = "Sicherungen/*.mdb";
    QTest::newRow("ravelon-db create") << M::ToolCreate << QStringList{"Daten.mdb"};
    QTest::newRow("ravelon-db create, the data folder")
        << M::ToolCreateInDataFolder
        << QStringList{"share", "share/Ravelon", "share/Ravelon/Daten.mdb"};
    QTest::newRow("ravelon-db demo") << M::ToolDemo << QStringList{"Daten.mdb"};
    QTest::newRow("ravelon-db backup") << M::ToolBackup << QStringList{"Kopie.mdb"};
    QTest::newRow("ravelon-db copy") << M::ToolCopy << QStringList{"Neu.mdb"};
    QTest::newRow("ravelon-db restore, the kept file too")
        << M::ToolRestore << QStringList{"Daten.mdb", "Daten-*.mdb"};
    QTest::newRow("ravelon-db upgrade, its backup")
        << M::ToolUpgrade << QStringList{"Sicherungen", backup};
    QTest::newRow("the daily backup") << M::DailyBackup << QStringList{"Sicherungen", backup};
    QTest::newRow("the journal of a change") << M::Journal << QStringList{"Daten.mdb-journal"};
    QTest::newRow("the start: use mark and backup")
        << M::Start << QStringList{"Daten.mdb.inuse.*", backup};
    QTest::newRow("the first start's store and folders")
        << M::FirstStart << QStringList{"share", "share/Ravelon", "share/Ravelon/Daten.mdb"};
    QTest::newRow("the PDF of the preview") << M::Pdf << QStringList{"Bericht.pdf"};
    QTest::newRow("the PDF over another file") << M::PdfOverAnother << QStringList{"Bericht.pdf"};
    QTest::newRow("the settings and their folders")
        << M::Settings << QStringList{"config", "config/Ravelon", "config/Ravelon/Ravelon.ini"};
}

void TestPrivacy::everythingMadeIsPrivate()
{
    QFETCH(Maker, maker);
    QFETCH(QStringList, made);
    const QString store = inWork("Daten.mdb");
    const QString pdf = inWork("Bericht.pdf");
    const bool madeByTool = maker == Maker::ToolCreate || maker == Maker::ToolDemo ||
                            maker == Maker::ToolCreateInDataFolder || maker == Maker::FirstStart ||
                            maker == Maker::Pdf || maker == Maker::PdfOverAnother ||
                            maker == Maker::Settings;
    if (!madeByTool) {
        const store::Result written = store::createStoreFile(store, {customer(1, "Anna", "Berg")});
        QVERIFY2(written, qPrintable(written.error.description));
    }
    std::unique_ptr<SqlConnection> writer; // holds the journal while the walk looks
    FakePrinter printer(false);
    switch (maker) {
    case Maker::ToolCreate:
        QVERIFY(tool({"create", store}));
        break;
    case Maker::ToolCreateInDataFolder:
        QVERIFY(tool({"create"}));
        break;
    case Maker::ToolDemo:
        QVERIFY(tool({"demo", store}));
        break;
    case Maker::ToolBackup:
        QVERIFY(tool({"backup", store, inWork("Kopie.mdb")}));
        break;
    case Maker::ToolCopy:
        QVERIFY(tool({"copy", store, inWork("Neu.mdb")}));
        break;
    case Maker::ToolRestore: {
        const store::Result written =
            store::createStoreFile(env().path("Kopie.mdb"), {customer(2, "Bert", "Ulm")});
        QVERIFY2(written, qPrintable(written.error.description));
        QVERIFY(tool({"restore", env().path("Kopie.mdb"), store}));
        break;
    }
    case Maker::ToolUpgrade:
        // Without the version table the file is one of the first version.
        QVERIFY(runSql(store, {QStringLiteral("DROP TABLE Schemaversion")}));
        QVERIFY(tool({"upgrade", store}));
        break;
    case Maker::DailyBackup: {
        const store::Result daily = autobackup::makeDailyIfDue(store);
        QVERIFY2(daily, qPrintable(daily.error.description));
        break;
    }
    case Maker::Journal:
        writer = std::make_unique<SqlConnection>(store);
        QVERIFY(writer->exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(writer->exec(QStringLiteral("UPDATE Kunden SET Vorname = 'Berta'")));
        break;
    case Maker::Start:
        QVERIFY(startup::start(work()));
        break;
    case Maker::FirstStart:
        rec().expectStartingWith("Es gibt noch keine Kundendatei Daten.mdb.",
                                 messages::Answer::Yes);
        QVERIFY(startup::start(inWork("share/Ravelon")));
        break;
    case Maker::PdfOverAnother:
    case Maker::Pdf: {
        Form_Drucken* form = showWindow<Form_Drucken>(env());
        rec().expectSaveFile(pdf);
        if (maker == Maker::PdfOverAnother) {
            QVERIFY(writeFile(pdf, "ein anderer Bericht"));
            QVERIFY(QFile::setPermissions(pdf, QFile::permissions(pdf) | QFileDevice::ReadOther));
            rec().expectStartingWith("Die Datei \"" + pdf + "\" ist bereits vorhanden.",
                                     messages::Answer::Yes);
        }
        rec().expect("PDF wurde gespeichert...");
        widgets::click(form, "Cmd_Pdf");
        break;
    }
    case Maker::Settings:
        appsettings::setLocation(inWork("config"));
        QVERIFY(appsettings::setRateText(1, QStringLiteral("8")));
        // Written again, the file keeps its mode.
        QVERIFY(appsettings::setRateText(1, QStringLiteral("9")));
        break;
    }
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));

    QStringList names;
    const QStringList wrong = notPrivate(&names);
    for (const QString& pattern : made) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern));
        QVERIFY2(!names.filter(re).isEmpty(), qPrintable(pattern + " in " + names.join(", ")));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
    if (writer)
        QVERIFY(writer->exec(QStringLiteral("COMMIT")));
    if (maker == Maker::PdfOverAnother)
        QVERIFY(fileContents(pdf).startsWith("%PDF"));
}

QTEST_MAIN(TestPrivacy)
#include "tst_privacy.moc"
