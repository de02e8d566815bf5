// ravelon-jetread FILE TABLE: reads one table of an old Jet file and writes it
// to standard output as row frames (core/import/rowframes.h). The program runs
// it as a child process under a time and a memory limit, so that a damaged
// file that makes the library crash or loop ends this process only.

#include "core/import/jetreader.h"
#include "core/import/rowframes.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

namespace {

enum ExitCode
{
    Complete = 0,
    Refused = 1, // an error or no-table frame was written
    WrongCall = 2,
    OutputFailed = 3,
};

// Hands the rows on as they are read, so that the program sees them arrive.
class FrameWriter
{
public:
    // The library prints dumps of damaged pages on standard output: the
    // frames keep the output to themselves, the library's go to standard error.
    FrameWriter()
    {
        const int frames = ::dup(STDOUT_FILENO);
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        m_ok = frames >= 0 && m_out.open(frames, QIODevice::WriteOnly, QFile::AutoCloseHandle);
    }

    bool write(const QByteArray& frame)
    {
        m_ok = m_ok && m_out.write(frame) == frame.size();
        return m_ok;
    }
    bool row(const jet::Table& head, QVector<jet::Value>&& values)
    {
        if (!m_headWritten)
            writeHead(head);
        ++m_rows;
        if (!write(rowframes::row(values)))
            return false;
        if (m_rows % 256 == 0)
            m_ok = m_ok && m_out.flush();
        return m_ok;
    }
    bool writeHead(const jet::Table& head)
    {
        m_headWritten = true;
        return write(rowframes::head(head));
    }
    bool headWritten() const { return m_headWritten; }
    qint64 rows() const { return m_rows; }
    bool finish() { return m_out.flush() && m_ok; }

private:
    QFile m_out;
    bool m_ok = true;
    bool m_headWritten = false;
    qint64 m_rows = 0;
};

// Ends without the library's tear-down: after a damaged file its state is not
// to be trusted, and everything the program needs has been written.
[[noreturn]] void finish(FrameWriter& writer, ExitCode code)
{
    ::_exit(writer.finish() ? code : OutputFailed);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fputs("Aufruf: ravelon-jetread DATEI TABELLE\n", stderr);
        return WrongCall;
    }
    const QString path = QFile::decodeName(argv[1]);
    const QString tableName = QString::fromUtf8(argv[2]);
    FrameWriter writer;

    jet::Reader reader;
    if (!reader.open(path)) {
        writer.write(rowframes::error(reader.error()));
        finish(writer, Refused);
    }
    if (!reader.tables().contains(tableName, Qt::CaseInsensitive)) {
        writer.write(rowframes::noTable());
        finish(writer, Refused);
    }
    jet::Table table;
    const bool read = reader.readTable(tableName, table, [&](QVector<jet::Value>&& values) {
        return writer.row(table, std::move(values));
    });
    if (!read) {
        writer.write(rowframes::error(reader.error()));
        finish(writer, Refused);
    }
    if (!writer.headWritten())
        writer.writeHead(table);
    writer.write(rowframes::end(writer.rows()));
    finish(writer, Complete);
}
