#include "support/storereports.h"

#include "support/pgserver.h"
#include "support/testenv.h"
#include "support/toolrun.h"

#include "core/server/pgbackend.h"
#include "core/server/server.h"
#include "core/store/repository.h"

QVector<Kundensatz> awkwardCustomers()
{
    Kundensatz top = numbered(customer(1, "Jürgen", "Größe", 0, 1234.5), "K-ÄÖÜ");
    top.Anrede = "Herr";
    top.Bemerkung = "Straße 7; \"Nord\"";
    top.Am = QDate(2026, 12, 24);
    Kundensatz empty = customer(2, "", "", 1, 0.0);
    empty.Anrede = QString();
    empty.KundenNummer = QString();
    empty.Bemerkung = QString();
    empty.Am = QDate();
    Kundensatz longName = customer(3, "ÄÖÜäöüßÄÖÜäöüßÄÖÜäöü", "Øre", 1, 99.99, false);
    longName.Am = QDate(1900, 1, 1);
    Kundensatz largest = numbered(customer(LargestId, "Zoë", "Müller", 1, 250.0), "=1+1");
    const Kundensatz belowLargest = customer(4, "Anna", "Ölz", LargestId, -3.75);
    const Kundensatz belowThat = customer(5, "Änne", "Fuß", 4, 1e6 + 0.25);
    return {top, empty, longName, belowLargest, belowThat, largest};
}

QByteArrayList reportsOf(const QString& store)
{
    const QStringList rates{"--rates", "7;4;3;2,5"};
    const QList<ToolRun> runs = runTools(
        {QStringList{"overview", store} + rates, QStringList{"overview", store, "--csv"} + rates,
         QStringList{"structure", store, "1"} + rates,
         QStringList{"structure", store, QString::number(LargestId)} + rates,
         QStringList{"export", store}});
    QByteArrayList reports;
    for (const ToolRun& r : runs)
        reports << (r.exitCode == 0 ? r.out : "failed: " + r.err.toUtf8());
    return reports;
}

QString ServerDatabases::make(bool withTable)
{
    if (withTable && m_template.isEmpty()) {
        const QString name = m_prefix + QStringLiteral("_vorlage");
        if (!m_server.createDatabase(name)) {
            m_error = m_server.error();
            return QString();
        }
        if (const store::Result made = server::createServerTable(m_server.uri(name)); !made) {
            m_error = made.error.description;
            return QString();
        }
        m_template = name;
    }
    m_last = QStringLiteral("%1%2").arg(m_prefix).arg(++m_count);
    if (!m_server.createDatabase(m_last, withTable ? m_template : QString())) {
        m_error = m_server.error();
        return QString();
    }
    return m_server.uri(m_last);
}

QString openDesk(const QString& uri, server::PgBackend** desk)
{
    store::OpenResult result;
    std::unique_ptr<store::Backend> backend = server::openServer(uri, result);
    if (!backend)
        return result.reason;
    *desk = static_cast<server::PgBackend*>(backend.get());
    (*desk)->setReconnectInterval(10);
    if (const store::Result opened = store::repository().open(std::move(backend)); !opened)
        return opened.error.description;
    return QString();
}
