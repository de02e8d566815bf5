#include "commands.h"

#include "core/accounting/overview.h"
#include "core/accounting/recruitindex.h"
#include "core/accounting/structure.h"
#include "core/messages/catalogue.h"
#include "core/rates/rates.h"
#include "core/store/database.h"
#include "core/store/recordset.h"

#include <QDate>
#include <QDir>

#include <optional>

namespace {

// The rates of --rates, or those of the settings store read without writing
// (missing or unreadable lines get their defaults).
std::optional<accounting::Rates> ratesOf(const CommandIo& io)
{
    if (io.rates)
        return accounting::parseRates(*io.rates);
    return accounting::readStoredRates().rates;
}

// Opens the file as the shared store; false after a German message.
bool openStore(const QString& path, CommandIo& io)
{
    QSqlDatabase db;
    const store::OpenResult result =
        store::openStoreFile(path, QStringLiteral("ravelon-db-report"), db);
    QString reason = result.reason;
    if (result.status == store::OpenStatus::Ok && !store::rs().attach(db)) {
        reason = store::rs().error().description;
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("ravelon-db-report"));
    } else if (result.status == store::OpenStatus::Ok) {
        return true;
    }
    io.err << QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2")
                  .arg(QDir::toNativeSeparators(path), reason)
           << '\n';
    return false;
}

// The report as a terminal may receive it: control characters other than the
// line breaks are removed, so that an escape sequence in a name cannot act on
// the terminal. The preview gets the report as it was built.
QString printable(QString text)
{
    text.removeIf([](QChar c) {
        return c.category() == QChar::Other_Control && c != QLatin1Char('\r') &&
               c != QLatin1Char('\n');
    });
    return text;
}

// Writes the report to standard output; false after a German message when
// the output refused it (a full disk, a closed pipe).
bool writeReport(CommandIo& io, const QString& text)
{
    io.out << text;
    io.out.flush();
    if (io.out.status() == QTextStream::Ok)
        return true;
    io.err << messages::text::outputNotWritable() << '\n';
    return false;
}

} // namespace

int cmdOverview(const QStringList& args, CommandIo& io)
{
    const std::optional<accounting::Rates> rates = ratesOf(io);
    if (!rates)
        return wrongCall(io, messages::text::invalidRates(*io.rates));
    if (!openStore(args[0], io))
        return 1;
    const QVector<Kundensatz>& records = store::rs().records();
    const accounting::Overview overview =
        accounting::computeOverview(records, accounting::sharedRecruitIndex(), *rates);
    // The CSV's fields are made safe by the CSV writer, which keeps their tabs and line breaks.
    const bool written =
        writeReport(io, io.csv ? accounting::overviewCsv(records, overview)
                               : printable(accounting::overviewReport(records, overview)));
    store::rs().close();
    return written ? 0 : 1;
}

int cmdStructure(const QStringList& args, CommandIo& io)
{
    bool isNumber = false;
    const qint32 id = args[1].toInt(&isNumber);
    if (!isNumber)
        return wrongCall(io, QStringLiteral("Die ID muss eine ganze Zahl sein: ") + args[1]);
    const std::optional<accounting::Rates> rates = ratesOf(io);
    if (!rates)
        return wrongCall(io, messages::text::invalidRates(*io.rates));
    if (!openStore(args[0], io))
        return 1;
    const int record = store::rs().indexOfId(id);
    if (record < 0) {
        io.err << QStringLiteral("Es gibt keinen Kunden mit der ID %1.").arg(id) << '\n';
        store::rs().close();
        return 1;
    }
    const accounting::Structure s = accounting::buildStructure(
        store::rs().records(), accounting::sharedRecruitIndex(), record, *rates);
    const bool written =
        writeReport(io, printable(accounting::structureReport(s, QDate::currentDate())));
    store::rs().close();
    return written ? 0 : 1;
}
