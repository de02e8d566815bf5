#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

// A private PostgreSQL server for one test program: a data folder of its own
// in a temporary folder, its Unix socket there, a random port and no TCP.
// Every role is trusted on the socket but passwordRole(), which must give
// its password (found in a pgpass file of the temporary folder, named by
// PGPASSFILE). As root the server runs as the account "postgres". The
// server is a child of the test's, stopped when the object goes and ended
// with the test should it die.
class PgServer
{
public:
    PgServer();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Makes the data folder and starts the server; false with error() set
    // when it cannot.
    bool setUp();
    QString error() const { return m_error; }

    // The server's superuser and the role that must give a password.
    static QString superuser() { return QStringLiteral("ravelon"); }
    static QString passwordRole() { return QStringLiteral("kasse"); }
    static QString password() { return QStringLiteral("geheim"); }

    QString socketFolder() const { return m_dir.path(); }
    int port() const { return m_port; }
    // postgresql:///dbname?host=<folder>&port=<port>&user=<user>
    QString uri(const QString& dbname, const QString& user = superuser()) const;

    // A new database, a copy of template1 or of the given template (which
    // nobody may be connected to).
    bool createDatabase(const QString& name, const QString& templateName = QString());
    // Runs the SQL in the database as the superuser on a connection of its
    // own, as another program would; output receives the rows as psql's
    // would read (one a line, values separated by "|", NULL empty).
    bool exec(const QString& dbname, const QString& sql, QString* output = nullptr);
    // Runs the SQL with psql in the database as the superuser; output
    // receives the rows, one a line, the values separated by "|".
    bool psql(const QString& dbname, const QString& sql, QString* output = nullptr);

    // Stops at once (as a crash would) and starts again on the same data
    // folder and port.
    bool stop();
    bool start();
    bool isRunning() const { return m_running; }

private:
    // Runs a server program, as "postgres" when the test runs as root.
    bool runTool(const QString& tool, const QStringList& arguments);
    // Waits until the server takes connections; false when it ended first.
    bool awaitReady();

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_error;
    int m_port = 0;
    int m_version = 0; // as server_version_num
    bool m_asPostgres = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_running = false;
    QProcess m_postmaster;
};
