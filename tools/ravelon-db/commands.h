#pragma once

#include <QStringList>
#include <QTextStream>

#include <optional>

// Where a command takes a DATEI, a libpq connection URI (postgresql://...)
// names a server's database instead.
//
// Each command gets its arguments (without the command's name and the
// options) and returns the exit code: 0 done, 1 refused or failed, 2 a wrong
// call. The number of arguments and the options a command takes are checked
// before it runs.
struct CommandIo
{
    QTextStream& out;
    QTextStream& err;                              // every line begins with "ravelon-db: "
    QTextStream& usage;                            // standard error as it is, for the usage text
    std::optional<QString> rates = std::nullopt;   // --rates R
    bool csv = false;                              // --csv
    bool crlf = false;                             // --crlf
    bool dryRun = false;                           // --dry-run
    std::optional<QString> date = std::nullopt;    // --date TT.MM.JJJJ
    std::optional<QString> minimum = std::nullopt; // --minimum BETRAG
    std::optional<QString> pdf = std::nullopt;     // --pdf PDF
    std::optional<QString> iban = std::nullopt;    // --iban IBAN
    std::optional<QString> bic = std::nullopt;     // --bic BIC
    std::optional<QString> inhaber = std::nullopt; // --inhaber NAME
    bool eigen = false;                            // --eigen
    // The command called, once it is known: a wrong call shows its usage.
    QString command = QString();
};

int cmdCreate(const QStringList& args, CommandIo& io);
int cmdDemo(const QStringList& args, CommandIo& io);
int cmdOverview(const QStringList& args, CommandIo& io);
int cmdStructure(const QStringList& args, CommandIo& io);
int cmdImport(const QStringList& args, CommandIo& io);
int cmdExport(const QStringList& args, CommandIo& io);
int cmdBackup(const QStringList& args, CommandIo& io);
int cmdRestore(const QStringList& args, CommandIo& io);
int cmdBackups(const QStringList& args, CommandIo& io);
int cmdCopy(const QStringList& args, CommandIo& io);
int cmdUpgrade(const QStringList& args, CommandIo& io);
int cmdCheck(const QStringList& args, CommandIo& io);
int cmdSettle(const QStringList& args, CommandIo& io);
int cmdRuns(const QStringList& args, CommandIo& io);
int cmdStatement(const QStringList& args, CommandIo& io);
int cmdPayouts(const QStringList& args, CommandIo& io);
int cmdCancel(const QStringList& args, CommandIo& io);
int cmdBank(const QStringList& args, CommandIo& io);
int cmdTransfers(const QStringList& args, CommandIo& io);

// Every customer of the source store into the target store, their IDs kept,
// in one transaction; a target file that is not there is made with them.
// Refuses a target that holds customers. Says how many it copied when
// sayCount is set. Either side a file or a server's URI.
int copyCustomers(const QString& source, const QString& target, CommandIo& io, bool sayCount);

// True, with the refusal written to the error output, when a program has
// the store file open: commands that write it refuse then.
bool refuseInUse(const QString& storePath, CommandIo& io);

// The usage text of the whole tool, which --help prints.
QString usageText();
// Writes why (when given) and the usage of the command called (without one,
// the list of commands) to the error output; returns the exit code of a
// wrong call.
int wrongCall(CommandIo& io, const QString& why = QString());
