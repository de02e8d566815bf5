#include "commands.h"
#include "stores.h"

#include "core/accounting/overview.h"
#include "core/accounting/reportload.h"
#include "core/accounting/structure.h"
#include "core/messages/catalogue.h"
#include "core/rates/rates.h"
#include "core/server/toolqueries.h"
#include "core/store/database.h"

#include <QDate>
#include <QDir>

#include <algorithm>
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

const QString ReportConnection = QStringLiteral("ravelon-db-report");

// The store file checked and opened for a report, and the columns the
// report needs read from it; closed when it goes.
class ReportStore
{
public:
    ~ReportStore()
    {
        if (m_db.isValid()) {
            m_db.close();
            m_db = QSqlDatabase();
            QSqlDatabase::removeDatabase(ReportConnection);
        }
    }

    // False after a German message. With downlineOf, the table holds that
    // customer and his downline only where the file lets them be read alone.
    bool open(const QString& path, accounting::ReportTable::Columns columns, CommandIo& io,
              std::optional<qint32> downlineOf = std::nullopt)
    {
        const store::OpenResult result = store::openStoreFile(path, ReportConnection, m_db);
        QString reason = result.reason;
        if (result.status == store::OpenStatus::Ok) {
            if (downlineOf && m_table.loadDownline(m_db, *downlineOf))
                return true;
            store::EngineError error;
            if (m_table.load(m_db, columns, error))
                return true;
            reason = error.description;
        }
        return refuse(path, reason, io);
    }

    // False after the same message, for what reading more of the file found.
    bool refuse(const QString& path, const QString& reason, CommandIo& io)
    {
        io.err << QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2")
                      .arg(QDir::toNativeSeparators(path), reason)
               << '\n';
        return false;
    }

    const QSqlDatabase& db() const { return m_db; }
    const accounting::ReportTable& table() const { return m_table; }

private:
    QSqlDatabase m_db;
    accounting::ReportTable m_table;
};

// The report as a terminal may receive it: control characters other than the
// line breaks are removed, so that an escape sequence in a name cannot act on
// the terminal. The preview gets the report as it was built.
QString printable(QString text)
{
    // The control characters are U+0000 to U+001F and U+007F to U+009F.
    text.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\r' && u != u'\n') || (u >= 0x7F && u <= 0x9F);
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

// Every customer of a server, read through its back end; false after a
// German message. The reports are made from them as the program makes its own.
bool loadServer(const QString& uri, QVector<Kundensatz>& rows, CommandIo& io)
{
    store::LoadDetail detail;
    return stores::readAll(uri, QStringLiteral("ravelon-db-report"), rows, detail, io);
}

int overviewOnServer(const QString& uri, const accounting::Rates& rates, CommandIo& io)
{
    QVector<Kundensatz> rows;
    if (!loadServer(uri, rows, io))
        return 1;
    const accounting::RecruitIndex index(rows);
    const accounting::Overview overview = accounting::computeOverview(rows, index, rates);
    return writeReport(io, io.csv ? accounting::overviewCsv(rows, overview)
                                  : printable(accounting::overviewReport(rows, overview)))
               ? 0
               : 1;
}

// The customer and his downline only, read by the server through its index
// on Von; where the table cannot be read that way, the whole table.
int structureOnServer(const QString& uri, qint32 id, const accounting::Rates& rates, CommandIo& io)
{
    QVector<Kundensatz> rows;
    QString reason;
    switch (server::readDownline(uri, id, rows, &reason)) {
    case server::DownlineRead::Read:
        break;
    case server::DownlineRead::Failed:
        io.err << reason << '\n';
        return 1;
    case server::DownlineRead::Unsuitable:
        if (!loadServer(uri, rows, io))
            return 1;
        break;
    }
    const auto at = std::lower_bound(rows.cbegin(), rows.cend(), id,
                                     [](const Kundensatz& k, qint32 v) { return k.ID < v; });
    if (at == rows.cend() || at->ID != id) {
        io.err << QStringLiteral("Es gibt keinen Kunden mit der ID %1.").arg(id) << '\n';
        return 1;
    }
    const accounting::RecruitIndex index(rows);
    const accounting::Structure s =
        accounting::buildStructure(rows, index, int(at - rows.cbegin()), rates);
    return writeReport(io, printable(accounting::structureReport(s, QDate::currentDate()))) ? 0 : 1;
}

} // namespace

int cmdOverview(const QStringList& args, CommandIo& io)
{
    const std::optional<accounting::Rates> rates = ratesOf(io);
    if (!rates)
        return wrongCall(io, messages::text::invalidRates(*io.rates));
    if (stores::isServer(args[0]))
        return overviewOnServer(args[0], *rates, io);
    ReportStore file;
    if (!file.open(args[0], accounting::ReportTable::Columns::Overview, io))
        return 1;
    const accounting::ReportTable& table = file.table();
    const accounting::Overview overview =
        accounting::computeOverview(table.bases(), table.recruits(), *rates);
    const accounting::RecordAt rowOf = [&table](int record) -> const Kundensatz& {
        return table.rowOf(record);
    };
    // The CSV's fields are made safe by the CSV writer, which keeps their tabs and line breaks.
    return writeReport(io, io.csv ? accounting::overviewCsv(rowOf, overview)
                                  : printable(accounting::overviewReport(rowOf, overview)))
               ? 0
               : 1;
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
    if (stores::isServer(args[0]))
        return structureOnServer(args[0], id, *rates, io);
    ReportStore file;
    if (!file.open(args[0], accounting::ReportTable::Columns::Links, io, id))
        return 1;
    const accounting::ReportTable& table = file.table();
    const int record = table.indexOfId(id);
    if (record < 0) {
        io.err << QStringLiteral("Es gibt keinen Kunden mit der ID %1.").arg(id) << '\n';
        return 1;
    }
    // Only the customers the report shows are read whole.
    QHash<int, Kundensatz> shown;
    store::EngineError error;
    if (!table.fetch(file.db(), accounting::structureRecords(table.recruits(), record), shown,
                     error)) {
        file.refuse(args[0], error.description, io);
        return 1;
    }
    const accounting::Structure s = accounting::buildStructure(
        [&shown](int r) -> const Kundensatz& { return *shown.constFind(r); }, table.size(),
        table.recruits(), record, *rates);
    return writeReport(io, printable(accounting::structureReport(s, QDate::currentDate()))) ? 0 : 1;
}
