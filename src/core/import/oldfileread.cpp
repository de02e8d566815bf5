#include "core/import/oldfileread.h"

#include "core/store/location.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

// Under AddressSanitizer the child reserves terabytes of address space for its
// shadow memory and cannot start under an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
#define RAVELON_NO_ADDRESS_LIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RAVELON_NO_ADDRESS_LIMIT 1
#endif
#endif

namespace import {
namespace {

ReadLimits& limits()
{
    static ReadLimits current;
    return current;
}

QString& helperOverride()
{
    static QString path;
    return path;
}

ReadWaiter& installedWaiter()
{
    static ReadWaiter waiter;
    return waiter;
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString rowsText(qint64 n)
{
    return n == 1 ? QStringLiteral("1 Zeile") : QStringLiteral("%1 Zeilen").arg(n);
}

// Runs in the child between fork and exec: only calls that are safe there.
void limitChild(ReadLimits l)
{
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
#ifndef RAVELON_NO_ADDRESS_LIMIT
    const rlimit space{rlim_t(l.bytes), rlim_t(l.bytes)};
    ::setrlimit(RLIMIT_AS, &space);
#endif
    // Processor time as a second guard, for a child whose parent is gone.
    const rlimit cpu{rlim_t(l.seconds) + 1, rlim_t(l.seconds) + 2};
    ::setrlimit(RLIMIT_CPU, &cpu);
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
}

} // namespace

ReadLimits readLimits()
{
    return limits();
}

ReadLimits setReadLimits(ReadLimits l)
{
    const ReadLimits previous = limits();
    limits() = l;
    return previous;
}

bool limitsAddressSpace()
{
#ifdef RAVELON_NO_ADDRESS_LIMIT
    return false;
#else
    return true;
#endif
}

QString helperProgram()
{
    if (!helperOverride().isEmpty())
        return helperOverride();
    const QString name = QStringLiteral("ravelon-jetread");
    const QDir programFolder(QCoreApplication::applicationDirPath());
    if (store::isInstalledBinFolder(programFolder.path()))
        return QDir(QStringLiteral(RAVELON_INSTALL_HELPERDIR)).filePath(name);
    // A build folder has it beside the programs; a tree installed into
    // another prefix than the build's (cmake --install --prefix) has it in
    // its own libexec/ravelon.
    const QString beside = programFolder.filePath(name);
    const QString relative =
        QDir::cleanPath(programFolder.filePath(QStringLiteral(RAVELON_HELPERDIR_FROM_BINDIR)));
    const QString installed = QDir(relative).filePath(name);
    return !QFileInfo(beside).isExecutable() && QFileInfo(installed).isExecutable() ? installed
                                                                                    : beside;
}

void setHelperProgram(const QString& path)
{
    helperOverride() = path;
}

QString damagedText()
{
    return QStringLiteral("Die alte Datei ist beschädigt und kann nicht gelesen werden.");
}

OldFileRead::OldFileRead(const QString& jetPath, const QString& tableName, QObject* parent)
    : QObject(parent), m_jetPath(jetPath), m_tableName(tableName), m_limits(readLimits())
{
    m_timeLimit.setSingleShot(true);
    m_timeLimit.setTimerType(Qt::PreciseTimer);
    connect(&m_timeLimit, &QTimer::timeout, this, [this] { stopChild(damagedText()); });
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &OldFileRead::takeOutput);
    connect(&m_process, &QProcess::finished, this, &OldFileRead::childFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &OldFileRead::childError);
}

OldFileRead::~OldFileRead()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.disconnect(this);
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void OldFileRead::start()
{
    if (m_started)
        return;
    m_started = true;
    const QString helper = helperProgram();
    if (!QFileInfo(helper).isExecutable()) {
        m_problem = QStringLiteral("Das Hilfsprogramm %1 zum Lesen der alten Datei fehlt.")
                        .arg(shown(helper));
        finish();
        return;
    }
    const ReadLimits l = m_limits;
    m_process.setChildProcessModifier([l] { limitChild(l); });
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice()); // the library's warnings
    m_timeLimit.start(std::chrono::seconds(l.seconds));
    m_process.start(helper, {m_jetPath, m_tableName});
}

void OldFileRead::cancel()
{
    if (m_finished || m_cancelled)
        return;
    m_cancelled = true;
    if (m_process.state() != QProcess::NotRunning)
        m_process.kill();
    else
        finish();
}

void OldFileRead::takeOutput()
{
    const QByteArray bytes = m_process.readAllStandardOutput();
    if (bytes.isEmpty() || !m_problem.isEmpty() || m_cancelled)
        return;
    m_received += bytes.size();
    const qint64 before = m_decoder.rowCount();
    // More output than the child may hold, frames that are none, or more rows
    // than the table has: the library is lost in the damaged file.
    if (m_received > m_limits.bytes || !m_decoder.feed(bytes) ||
        (m_decoder.hasHead() && m_decoder.rowCount() > m_decoder.table().declaredRows)) {
        stopChild(damagedText());
        return;
    }
    if (m_decoder.rowCount() != before)
        emit progress(m_decoder.rowCount());
}

void OldFileRead::stopChild(const QString& problem)
{
    if (m_problem.isEmpty())
        m_problem = problem;
    m_timeLimit.stop();
    if (m_process.state() != QProcess::NotRunning)
        m_process.kill();
    else
        finish();
}

void OldFileRead::childFinished(int exitCode, QProcess::ExitStatus status)
{
    m_timeLimit.stop();
    takeOutput();
    if (m_cancelled || !m_problem.isEmpty()) {
        finish();
        return;
    }
    const jet::Table& t = m_decoder.table();
    const bool normal = status == QProcess::NormalExit && m_decoder.pending() == 0;
    if (normal && exitCode == 1 && m_decoder.hasNoTable()) {
        m_noTable = true;
        m_problem = QStringLiteral("Die Datei %1 enthält keine Tabelle %2.")
                        .arg(shown(m_jetPath), m_tableName);
    } else if (normal && exitCode == 1 && !m_decoder.error().isEmpty()) {
        m_problem = m_decoder.error();
    } else if (!normal || exitCode != 0 || !m_decoder.isComplete()) {
        m_problem = damagedText();
    } else if (t.declaredRows >= 0 && m_decoder.rowCount() < t.declaredRows) {
        m_problem = QStringLiteral("Die alte Datei ist beschädigt: die Tabelle %1 nennt %2, "
                                   "gelesen wurden %3.")
                        .arg(t.name, rowsText(t.declaredRows))
                        .arg(m_decoder.rowCount());
    }
    finish();
}

void OldFileRead::childError(QProcess::ProcessError error)
{
    // Every other error is followed by finished().
    if (error != QProcess::FailedToStart)
        return;
    m_timeLimit.stop();
    if (m_problem.isEmpty() && !m_cancelled)
        m_problem = QStringLiteral("Das Hilfsprogramm %1 zum Lesen der alten Datei kann nicht "
                                   "gestartet werden: %2")
                        .arg(shown(m_process.program()), m_process.errorString());
    finish();
}

void OldFileRead::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    emit finished();
}

ReadWaiter installReadWaiter(ReadWaiter waiter)
{
    ReadWaiter previous = installedWaiter();
    installedWaiter() = std::move(waiter);
    return previous;
}

void runRead(OldFileRead& read)
{
    read.start();
    if (read.isFinished())
        return;
    if (const ReadWaiter& waiter = installedWaiter())
        waiter(read);
    if (!read.isFinished()) {
        QEventLoop loop;
        QObject::connect(&read, &OldFileRead::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace import
