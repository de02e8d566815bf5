// Installs the build into a temporary prefix and checks what a desktop and a
// packager see there: every file in place, the reader of old files outside
// the PATH, programs built with the distribution's hardening, a desktop entry
// and AppStream metainfo that their validators accept and that name each
// other, manual pages that man formats without a warning, and a ravelon-db
// that runs from its installed folder and finds the reader there. (The
// package itself, lintian's verdict on it and its reproducibility are
// checked by scripts/check-package.sh, which builds it.)
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString appId = QStringLiteral("de.ravelon.Ravelon");

struct Run
{
    int exitCode = -1; // -1 when it crashed, did not start or did not end in time
    QString out;
    QString err;
};

// Runs a program with the data and settings folders inside home, so that
// nothing the program does can reach the user's own.
Run run(const QString& program, const QStringList& args, const QString& home)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("HOME"), home);
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    e.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    e.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    e.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(e);
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString tool(const char* name)
{
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (path.isEmpty())
        qWarning("%s is missing; scripts/install-deps.sh installs it", name);
    return path;
}

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_prefix;
    QString m_home;

    QString installed(const QString& relative) const
    {
        return m_prefix + QLatin1Char('/') + relative;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_prefix = m_dir.filePath(QStringLiteral("prefix"));
        m_home = m_dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(m_home));
        const Run r = run(QStringLiteral(RAVELON_CMAKE),
                          {QStringLiteral("--install"), QStringLiteral(RAVELON_BINARY_DIR),
                           QStringLiteral("--prefix"), m_prefix},
                          m_home);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    }

    void everyFileInPlace()
    {
        QStringList expected{
            QStringLiteral("bin/ravelon"),
            QStringLiteral("bin/ravelon-db"),
            QStringLiteral("libexec/ravelon/ravelon-jetread"),
            QStringLiteral("share/applications/") + appId + QStringLiteral(".desktop"),
            QStringLiteral("share/metainfo/") + appId + QStringLiteral(".metainfo.xml"),
            QStringLiteral("share/icons/hicolor/scalable/apps/ravelon.svg"),
            QStringLiteral("share/man/man1/ravelon.1.gz"),
            QStringLiteral("share/man/man1/ravelon-db.1.gz"),
            QStringLiteral("share/man/man1/ravelon-jetread.1.gz"),
            QStringLiteral("share/doc/ravelon/copyright"),
            QStringLiteral("share/doc/ravelon/changelog.Debian.gz"),
            QStringLiteral("share/lintian/overrides/ravelon"),
        };
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            expected.append(QStringLiteral("share/icons/hicolor/%1x%1/apps/ravelon.png").arg(size));
        QStringList missing;
        for (const QString& relative : expected) {
            if (!QFileInfo(installed(relative)).isFile())
                missing.append(relative);
        }
        QCOMPARE(missing, QStringList());
        for (const char* program :
             {"bin/ravelon", "bin/ravelon-db", "libexec/ravelon/ravelon-jetread"})
            QVERIFY2(QFileInfo(installed(QString::fromLatin1(program))).isExecutable(), program);
        // No command of its own for the PATH.
        QVERIFY(!QFileInfo::exists(installed(QStringLiteral("bin/ravelon-jetread"))));
    }

    void hardened_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("callsChecked"); // it has calls that fortify can check
        QTest::newRow("ravelon") << QStringLiteral("bin/ravelon") << true;
        QTest::newRow("ravelon-db") << QStringLiteral("bin/ravelon-db") << true;
        QTest::newRow("ravelon-jetread")
            << QStringLiteral("libexec/ravelon/ravelon-jetread") << false;
    }

    // What lintian's hardening checks look for: a position-independent
    // program whose relocations are bound at start and then made read-only,
    // with the stack protector and, in an optimised build, the fortified
    // libc functions.
    void hardened()
    {
        QFETCH(QString, program);
        QFETCH(bool, callsChecked);
        const QString readelf = tool("readelf");
        QVERIFY(!readelf.isEmpty());
        const QString path = installed(program);
        const Run dynamic =
            run(readelf, {QStringLiteral("-d"), QStringLiteral("-W"), path}, m_home);
        QCOMPARE(dynamic.exitCode, 0);
        QVERIFY2(
            dynamic.out.contains(QRegularExpression(QStringLiteral("\\(FLAGS\\)\\s+BIND_NOW"))),
            qPrintable(dynamic.out));
        QVERIFY2(dynamic.out.contains(
                     QRegularExpression(QStringLiteral("\\(FLAGS_1\\)\\s+Flags: NOW PIE"))),
                 qPrintable(dynamic.out));
        const Run headers =
            run(readelf, {QStringLiteral("-l"), QStringLiteral("-W"), path}, m_home);
        QVERIFY(headers.out.contains(QStringLiteral("GNU_RELRO")));

        const Run symbols =
            run(readelf, {QStringLiteral("--dyn-syms"), QStringLiteral("-W"), path}, m_home);
        QCOMPARE(symbols.exitCode, 0);
        QVERIFY(symbols.out.contains(QStringLiteral(" __stack_chk_fail@")));
        QStringList fortified;
        const QRegularExpression chk(QStringLiteral(" (__\\w+_chk)@"));
        for (auto it = chk.globalMatch(symbols.out); it.hasNext();) {
            if (const QString name = it.next().captured(1); name != QStringLiteral("__stack_chk"))
                fortified.append(name);
        }
        if (RAVELON_FORTIFIED && callsChecked)
            QVERIFY2(!fortified.isEmpty(), "no fortified libc function");
        else if (!RAVELON_FORTIFIED)
            QCOMPARE(fortified, QStringList());
    }

    // The desktop entry is valid, starts an installed program, shows an
    // installed icon, and has the name the program gives itself, so that the
    // desktop finds the entry for a running window.
    void desktopEntry()
    {
        const QString path =
            installed(QStringLiteral("share/applications/") + appId + QStringLiteral(".desktop"));
        const QString validator = tool("desktop-file-validate");
        QVERIFY(!validator.isEmpty());
        const Run r = run(validator, {path}, m_home);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out + r.err, QString());

        QSettings entry(path, QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QVERIFY(QFileInfo(installed(QStringLiteral("bin/") +
                                    entry.value(QStringLiteral("Exec")).toString()))
                    .isExecutable());
        QVERIFY(QFileInfo::exists(installed(QStringLiteral("share/icons/hicolor/scalable/apps/") +
                                            entry.value(QStringLiteral("Icon")).toString() +
                                            QStringLiteral(".svg"))));
        // Qt names the window class after the application name.
        QCOMPARE(entry.value(QStringLiteral("StartupWMClass")).toString(),
                 QStringLiteral("Ravelon"));

        const QString main = readText(QStringLiteral(RAVELON_SOURCE_DIR "/src/app/main.cpp"));
        const QRegularExpressionMatch set =
            QRegularExpression(QStringLiteral("setDesktopFileName\\(QStringLiteral\\(\"([^\"]*)\""))
                .match(main);
        QVERIFY2(set.hasMatch(), "main.cpp sets no desktop file name");
        QCOMPARE(set.captured(1), appId);
    }

    void metainfo()
    {
        const QString path =
            installed(QStringLiteral("share/metainfo/") + appId + QStringLiteral(".metainfo.xml"));
        const QString validator = tool("appstreamcli");
        QVERIFY(!validator.isEmpty());
        const Run r =
            run(validator, {QStringLiteral("validate"), QStringLiteral("--no-net"), path}, m_home);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        // Only the pedantic remark about the capital letter in the id, which
        // the reverse domain name has.
        QVERIFY2(!r.out.contains(QRegularExpression(QStringLiteral("^[EWI]:"),
                                                    QRegularExpression::MultilineOption)),
                 qPrintable(r.out));

        const QString xml = readText(path);
        QVERIFY(xml.contains(QStringLiteral("<id>") + appId + QStringLiteral("</id>")));
        QVERIFY(xml.contains(QStringLiteral("<launchable type=\"desktop-id\">") + appId +
                             QStringLiteral(".desktop</launchable>")));
        QVERIFY(xml.contains(QStringLiteral("<release version=\"" RAVELON_VERSION "\"")));
    }

    void manualPages_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("ravelon") << QStringLiteral("ravelon.1.gz");
        QTest::newRow("ravelon-db") << QStringLiteral("ravelon-db.1.gz");
        QTest::newRow("ravelon-jetread") << QStringLiteral("ravelon-jetread.1.gz");
    }

    // man reads the compressed page and formats it without a warning.
    void manualPages()
    {
        QFETCH(QString, page);
        const QString man = tool("man");
        QVERIFY(!man.isEmpty());
        const Run r = run(man,
                          {QStringLiteral("--warnings"), QStringLiteral("-E"),
                           QStringLiteral("UTF-8"), QStringLiteral("-l"), QStringLiteral("-Tutf8"),
                           installed(QStringLiteral("share/man/man1/") + page)},
                          m_home);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains(QStringLiteral("Ravelon " RAVELON_VERSION)));
    }

    void installedToolRuns()
    {
        const Run r =
            run(installed(QStringLiteral("bin/ravelon-db")), {QStringLiteral("--version")}, m_home);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("Ravelon " RAVELON_VERSION "\n"));
        QVERIFY(QDir(m_home).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries));
    }

    // The installed ravelon-db starts the reader from libexec/ravelon: an old
    // file without a customer table is refused by the reader, not for a
    // missing reader.
    void installedToolFindsReader()
    {
        const QString target = QDir(m_home).filePath(QStringLiteral("neu.mdb"));
        const Run r = run(
            installed(QStringLiteral("bin/ravelon-db")),
            {QStringLiteral("import"), QStringLiteral(RAVELON_TESTDATA "/jet/empty.mdb"), target},
            m_home);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(!r.err.contains(QStringLiteral("Hilfsprogramm")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Kunden")), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(target));
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
