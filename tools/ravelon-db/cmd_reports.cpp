#include "commands.h"
#include "reportio.h"
#include "stores.h"

#include "core/accounting/overview.h"
#include "core/accounting/reportload.h"
#include "core/accounting/structure.h"
#include "core/messages/catalogue.h"
#include "core/server/toolqueries.h"
#include "core/store/database.h"
#include "core/store/sqlite.h"

#include <QDate>
#include <QDir>

#include <algorithm>
#include <optional>

namespace {

const QString ReportConnection = QStringLiteral("ravelon-db-report");

// The store file checked and opened for a report, and the columns the
// report needs read from it; closed when it goes.
class ReportStore
{
public:
    // Opens the file, checked as the program checks it; false after a German
    // message.
    bool open(const QString& path, CommandIo& io)
    {
        m_path = path;
        const store::OpenResult result = store::openStoreFile(path, m_file);
        return result.status == store::OpenStatus::Ok || refuse(result.reason, io);
    }

    // Reads the columns the report needs; false after a German message. With
    // downlineOf, the table holds that customer and his downline only where
    // the file lets them be read alone.
    bool load(accounting::ReportTable::Columns columns, CommandIo& io,
              std::optional<qint32> downlineOf = std::nullopt)
    {
        if (downlineOf && m_table.loadDownline(m_file.db(), *downlineOf))
            return true;
        const store::Result read = m_table.load(m_file.db(), columns);
        return read.ok() || refuse(read.error.description, io);
    }

    // False after the same message, for what reading more of the file found.
    bool refuse(const QString& reason, CommandIo& io)
    {
        io.err << QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2")
                      .arg(QDir::toNativeSeparators(m_path), reason)
               << '\n';
        return false;
    }

    const QSqlDatabase& db() { return m_file.db(); }
    const accounting::ReportTable& table() const { return m_table; }

private:
    QString m_path;
    store::ScopedDatabase m_file{ReportConnection};
    accounting::ReportTable m_table;
};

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
                                  : printable(accounting::overviewReport(rows, overview), io.crlf))
               ? 0
               : 1;
}

// The customer and his downline only, read by the server through its index
// on Von; where the table cannot be read that way, or the customer is named
// by his number, the whole table.
int structureOnServer(const QString& uri, const CustomerArgument& who,
                      const accounting::Rates& rates, CommandIo& io)
{
    QVector<Kundensatz> rows;
    store::Result failure;
    const server::DownlineRead read = who.id ? server::readDownline(uri, *who.id, rows, failure)
                                             : server::DownlineRead::Unsuitable;
    switch (read) {
    case server::DownlineRead::Read:
        break;
    case server::DownlineRead::Failed:
        io.err << failure.error.description << '\n';
        return 1;
    case server::DownlineRead::Unsuitable:
        if (!loadServer(uri, rows, io))
            return 1;
        break;
    }
    const Kundensatz* named = recordNamed(who, rows, io);
    if (!named)
        return 1;
    const accounting::RecruitIndex index(rows);
    const accounting::Structure s =
        accounting::buildStructure(rows, index, int(named - rows.constData()), rates);
    return writeReport(io, printable(accounting::structureReport(s, QDate::currentDate()), io.crlf))
               ? 0
               : 1;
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
    if (!file.open(args[0], io) || !file.load(accounting::ReportTable::Columns::Overview, io))
        return 1;
    const accounting::ReportTable& table = file.table();
    const accounting::Overview overview =
        accounting::computeOverview(table.bases(), table.recruits(), *rates);
    // The reports read one record at a time: it is made here, valid until
    // the next.
    Kundensatz row;
    const accounting::RecordAt rowOf = [&table, &row](int record) -> const Kundensatz& {
        row = table.rowOf(record);
        return row;
    };
    // The CSV's fields are made safe by the CSV writer, which keeps their tabs and line breaks.
    return writeReport(io, io.csv ? accounting::overviewCsv(rowOf, overview)
                                  : printable(accounting::overviewReport(rowOf, overview), io.crlf))
               ? 0
               : 1;
}

int cmdStructure(const QStringList& args, CommandIo& io)
{
    const CustomerArgument who(args[1]);
    const std::optional<accounting::Rates> rates = ratesOf(io);
    if (!rates)
        return wrongCall(io, messages::text::invalidRates(*io.rates));
    if (stores::isServer(args[0]))
        return structureOnServer(args[0], who, *rates, io);
    ReportStore file;
    if (!file.open(args[0], io))
        return 1;
    if (who.isId && !who.id)
        return noSuchCustomer(who, io);
    std::optional<qint32> id = who.id;
    if (!who.isId) {
        std::vector<qint64> ids;
        if (const store::Result found = accounting::idsWithNumber(file.db(), who.text, ids);
            !found) {
            file.refuse(found.error.description, io);
            return 1;
        }
        id = onlyOne(who, ids, io);
        if (!id)
            return 1;
    }
    if (!file.load(accounting::ReportTable::Columns::Links, io, *id))
        return 1;
    const accounting::ReportTable& table = file.table();
    const int record = table.indexOfId(*id);
    if (record < 0)
        return noSuchCustomer(who, io);
    // Only the customers the report shows are read whole.
    QHash<int, Kundensatz> shown;
    if (const store::Result read =
            table.fetch(file.db(), accounting::structureRecords(table.recruits(), record), shown);
        !read) {
        file.refuse(read.error.description, io);
        return 1;
    }
    const accounting::Structure s = accounting::buildStructure(
        [&shown](int r) -> const Kundensatz& { return *shown.constFind(r); }, table.size(),
        table.recruits(), record, *rates);
    return writeReport(io, printable(accounting::structureReport(s, QDate::currentDate()), io.crlf))
               ? 0
               : 1;
}
