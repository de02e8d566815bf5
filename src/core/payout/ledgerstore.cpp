#include "core/payout/ledgerstore.h"

#include "core/payout/serverledger.h"
#include "core/server/server.h"
#include "core/store/repository.h"

#include <QPointer>

namespace payout {
namespace {

class FileLedgerStore : public LedgerStore
{
public:
    explicit FileLedgerStore(QString path) : m_path(std::move(path)) {}

    RunOutcome run(const RunRequest& request) override { return runOnFile(m_path, request); }
    store::Result read(LedgerRead& read) override { return readFileLedger(m_path, read); }
    store::Result writeVorgaben(const Vorgaben& vorgaben) override
    {
        return writeFileVorgaben(m_path, vorgaben);
    }
    store::Result carry(const LedgerRead& source, int* carried) override
    {
        return carryIntoFile(m_path, source, carried);
    }

private:
    QString m_path;
};

class ServerLedgerStore : public LedgerStore
{
public:
    explicit ServerLedgerStore(QString uri) : m_uri(std::move(uri)) {}

    RunOutcome run(const RunRequest& request) override { return runOnServer(m_uri, request); }
    store::Result read(LedgerRead& read) override { return readServerLedger(m_uri, read); }
    store::Result writeVorgaben(const Vorgaben& vorgaben) override
    {
        return writeServerVorgaben(m_uri, vorgaben);
    }
    store::Result carry(const LedgerRead& source, int* carried) override
    {
        return carryIntoServer(m_uri, source, carried);
    }

private:
    QString m_uri;
};

// The ledger of a repository's store: what its runs book raises the
// largest ID the repository keeps new customers above.
class RepositoryLedgerStore : public LedgerStore
{
public:
    RepositoryLedgerStore(std::unique_ptr<LedgerStore> store, store::CustomerRepository& customers)
        : m_store(std::move(store)), m_customers(&customers)
    {
    }

    RunOutcome run(const RunRequest& request) override
    {
        RunOutcome out = m_store->run(request);
        if (out.booked && m_customers)
            m_customers->noteLedgerId(largestIdOf(out.plan.posten, out.plan.auszahlungen));
        return out;
    }
    store::Result read(LedgerRead& read) override
    {
        const store::Result r = m_store->read(read);
        if (r && m_customers)
            m_customers->noteLedgerId(read.ledger.largestId());
        return r;
    }
    store::Result writeVorgaben(const Vorgaben& vorgaben) override
    {
        return m_store->writeVorgaben(vorgaben);
    }
    store::Result carry(const LedgerRead& source, int* carried) override
    {
        const store::Result r = m_store->carry(source, carried);
        if (r && m_customers)
            m_customers->noteLedgerId(source.ledger.largestId());
        return r;
    }

private:
    std::unique_ptr<LedgerStore> m_store;
    QPointer<store::CustomerRepository> m_customers;
};

} // namespace

std::unique_ptr<LedgerStore> fileLedger(const QString& path)
{
    return std::make_unique<FileLedgerStore>(path);
}

std::unique_ptr<LedgerStore> serverLedger(const QString& uri)
{
    return std::make_unique<ServerLedgerStore>(uri);
}

std::unique_ptr<LedgerStore> ledgerAt(const QString& store)
{
    return server::isServerUri(store) ? serverLedger(store) : fileLedger(store);
}

std::unique_ptr<LedgerStore> ledgerOf(store::CustomerRepository& customers)
{
    return std::make_unique<RepositoryLedgerStore>(customers.isServer()
                                                       ? serverLedger(customers.location())
                                                       : fileLedger(customers.location()),
                                                   customers);
}

} // namespace payout
