#include "support/pgserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QVersionNumber>

#include <csignal>

#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder of initdb and pg_ctl: what pg_config names, else the newest
// installed version's.
QString serverBinaries()
{
    QProcess config;
    config.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
    if (config.waitForFinished(10000) && config.exitCode() == 0) {
        const QString bin = QString::fromLocal8Bit(config.readAllStandardOutput()).trimmed();
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QString best;
    QVersionNumber bestVersion;
    for (const QString& entry : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QVersionNumber v = QVersionNumber::fromString(entry);
        const QString bin = versions.filePath(entry) + QStringLiteral("/bin");
        if (QFile::exists(bin + QStringLiteral("/initdb")) && v > bestVersion) {
            best = bin;
            bestVersion = v;
        }
    }
    return best;
}

} // namespace

PgServer::PgServer() : m_dir(QDir::tempPath() + QStringLiteral("/pg-XXXXXX")) {}

PgServer::~PgServer()
{
    if (m_running)
        stop();
}

bool PgServer::runTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = m_bin + QLatin1Char('/') + tool;
    if (m_asPostgres)
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                  QStringLiteral("--"), program} +
                          arguments);
    else
        process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_error = tool + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll()) +
                  process.errorString();
        return false;
    }
    return true;
}

bool PgServer::setUp()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    m_bin = serverBinaries();
    if (m_bin.isEmpty()) {
        m_error = QStringLiteral("no PostgreSQL server programs (initdb) found");
        return false;
    }
    // The server refuses to run as root.
    m_asPostgres = geteuid() == 0;
    if (m_asPostgres) {
        const passwd* account = getpwnam("postgres");
        if (!account || chown(QFile::encodeName(m_dir.path()).constData(), account->pw_uid,
                              account->pw_gid) != 0) {
            m_error = QStringLiteral("cannot hand the temporary folder to the account postgres");
            return false;
        }
        m_uid = account->pw_uid;
        m_gid = account->pw_gid;
    }
    m_port = int(QRandomGenerator::global()->bounded(20000, 60000));
    const QString data = m_dir.filePath(QStringLiteral("data"));
    if (!runTool(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), data, QStringLiteral("-U"), superuser(),
                  QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
                  QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync"),
                  QStringLiteral("--no-instructions")}))
        return false;
    QFile hba(data + QStringLiteral("/pg_hba.conf"));
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write pg_hba.conf");
        return false;
    }
    hba.write(QStringLiteral("local all %1 scram-sha-256\nlocal all all trust\n")
                  .arg(passwordRole())
                  .toUtf8());
    hba.close();

    // The password of the role that needs one, as libpq looks for it.
    const QString pgpass = m_dir.filePath(QStringLiteral("pgpass"));
    QFile pass(pgpass);
    if (!pass.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write the pgpass file");
        return false;
    }
    pass.write(QStringLiteral("*:*:*:%1:%2\n").arg(passwordRole(), password()).toUtf8());
    pass.close();
    chmod(QFile::encodeName(pgpass).constData(), 0600);
    qputenv("PGPASSFILE", QFile::encodeName(pgpass));
    qunsetenv("PGPASSWORD");
    qunsetenv("PGSERVICE");

    if (!start())
        return false;
    QString version;
    if (!exec(QStringLiteral("postgres"), QStringLiteral("SHOW server_version_num"), &version))
        return false;
    m_version = version.toInt();
    return psql(
        QStringLiteral("postgres"),
        QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(passwordRole(), password()));
}

QString PgServer::uri(const QString& dbname, const QString& user) const
{
    return QStringLiteral("postgresql:///%1?host=%2&port=%3&user=%4")
        .arg(dbname, m_dir.path())
        .arg(m_port)
        .arg(user);
}

bool PgServer::start()
{
    // The server runs as a child of the test's rather than through pg_ctl,
    // whose waits look every tenth of a second: its readiness is asked for
    // at once and its end is told by the process.
    //
    // No waiting for the disk: a stop ends the processes, not the machine, so
    // what was written reaches the files all the same. Commits still go to
    // the log at once, so an immediate stop keeps every committed change.
    // Its shared memory segments are files in its data folder, not in
    // /dev/shm, so that an immediate stop leaves none of them behind.
    m_postmaster.setProgram(m_bin + QStringLiteral("/postgres"));
    m_postmaster.setArguments(
        {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-k"),
         m_dir.path(), QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-c"),
         QStringLiteral("listen_addresses="), QStringLiteral("-c"), QStringLiteral("fsync=off"),
         QStringLiteral("-c"), QStringLiteral("full_page_writes=off"), QStringLiteral("-c"),
         QStringLiteral("dynamic_shared_memory_type=mmap")});
    m_postmaster.setWorkingDirectory(m_dir.path());
    m_postmaster.setStandardInputFile(QProcess::nullDevice());
    m_postmaster.setProcessChannelMode(QProcess::MergedChannels);
    m_postmaster.setStandardOutputFile(m_dir.filePath(QStringLiteral("server.log")),
                                       QIODevice::Append);
    const bool asPostgres = m_asPostgres;
    const uid_t uid = m_uid;
    const gid_t gid = m_gid;
    const pid_t test = ::getpid();
    m_postmaster.setChildProcessModifier([asPostgres, uid, gid, test] {
        // The server refuses to run as root.
        if (asPostgres &&
            (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(127);
        // Ends at once when the test does, as a stop would (set after the
        // change of account, which clears it).
        ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
        if (::getppid() != test)
            ::_exit(127);
    });
    m_postmaster.start();
    m_running = awaitReady();
    return m_running;
}

bool PgServer::awaitReady()
{
    // The server writes "ready" into the last line of its pid file once it
    // takes connections, which is what pg_ctl looks for too.
    QFile pidFile(m_dir.filePath(QStringLiteral("data/postmaster.pid")));
    const QByteArray pid = QByteArray::number(m_postmaster.processId());
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && m_postmaster.state() != QProcess::NotRunning) {
        if (pidFile.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = pidFile.readAll().split('\n');
            pidFile.close();
            if (lines.size() > 7 && lines[0].trimmed() == pid && lines[7].trimmed() == "ready")
                return true;
        }
        // Returns at once should the server end meanwhile.
        m_postmaster.waitForFinished(2);
    }
    QFile log(m_dir.filePath(QStringLiteral("server.log")));
    m_error = QStringLiteral("postgres did not start: ") + m_postmaster.errorString();
    if (log.open(QIODevice::ReadOnly))
        m_error += QLatin1Char('\n') + QString::fromLocal8Bit(log.readAll());
    if (m_postmaster.state() != QProcess::NotRunning) {
        m_postmaster.kill();
        m_postmaster.waitForFinished(60000);
    }
    return false;
}

bool PgServer::stop()
{
    // What pg_ctl's immediate mode sends: the server ends at once, as in a
    // crash, and the process's end tells when it has.
    if (m_postmaster.state() != QProcess::NotRunning) {
        ::kill(pid_t(m_postmaster.processId()), SIGQUIT);
        if (!m_postmaster.waitForFinished(60000)) {
            m_error = QStringLiteral("postgres did not stop: ") + m_postmaster.errorString();
            return false;
        }
    }
    m_running = false;
    return true;
}

bool PgServer::createDatabase(const QString& name, const QString& templateName)
{
    QString sql = QStringLiteral("CREATE DATABASE %1").arg(name);
    if (!templateName.isEmpty())
        sql += QStringLiteral(" TEMPLATE %1").arg(templateName);
    // From version 15 on the copy goes through the log by default: 8 MB of
    // it for every database, which a start after stop() replays and the
    // following checkpoint writes again. Copying the files logs nothing.
    if (m_version >= 150000)
        sql += QStringLiteral(" STRATEGY FILE_COPY");
    return exec(QStringLiteral("postgres"), sql);
}

bool PgServer::exec(const QString& dbname, const QString& sql, QString* output)
{
    PGconn* conn = PQconnectdb(uri(dbname).toUtf8().constData());
    PGresult* result =
        PQstatus(conn) == CONNECTION_OK ? PQexec(conn, sql.toUtf8().constData()) : nullptr;
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok) {
        m_error = QString::fromUtf8(PQerrorMessage(conn));
    } else if (output) {
        QStringList rows;
        for (int row = 0; row < PQntuples(result); ++row) {
            QStringList values;
            for (int column = 0; column < PQnfields(result); ++column)
                values << QString::fromUtf8(PQgetvalue(result, row, column));
            rows << values.join(QLatin1Char('|'));
        }
        *output = rows.join(QLatin1Char('\n'));
    }
    PQclear(result);
    PQfinish(conn);
    return ok;
}

bool PgServer::psql(const QString& dbname, const QString& sql, QString* output)
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.start(m_bin + QStringLiteral("/psql"),
                  {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                   QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                   QStringLiteral("-h"), m_dir.path(), QStringLiteral("-p"),
                   QString::number(m_port), QStringLiteral("-U"), superuser(), QStringLiteral("-d"),
                   dbname, QStringLiteral("-c"), sql});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_error = QStringLiteral("psql: ") +
                  QString::fromLocal8Bit(process.readAllStandardError()) + process.errorString();
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return true;
}
