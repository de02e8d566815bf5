#include "core/payout/ledgerstore.h"

#include "core/payout/serverledger.h"
#include "core/server/server.h"
#include "core/store/repository.h"

#include <QPointer>

namespace payout {
namespace {

// The four operations of one kind of store, each given the store's name:
// a file's path or a server's URI.
struct Operations
{
    RunOutcome (*run)(const QString& name, const RunRequest& request);
    store::Result (*read)(const QString& name, LedgerRead& read);
    store::Result (*writeVorgaben)(const QString& name, const Vorgaben& vorgaben);
    store::Result (*carry)(const QString& name, const LedgerRead& source, int* carried);
};

constexpr Operations FileOperations{&runOnFile, &readFileLedger, &writeFileVorgaben,
                                    &carryIntoFile};
constexpr Operations ServerOperations{&runOnServer, &readServerLedger, &writeServerVorgaben,
                                      &carryIntoServer};

class NamedLedgerStore : public LedgerStore
{
public:
    NamedLedgerStore(QString name, const Operations& operations)
        : m_name(std::move(name)), m_operations(operations)
    {
    }

    RunOutcome run(const RunRequest& request) override { return m_operations.run(m_name, request); }
    store::Result read(LedgerRead& read) override { return m_operations.read(m_name, read); }
    store::Result writeVorgaben(const Vorgaben& vorgaben) override
    {
        return m_operations.writeVorgaben(m_name, vorgaben);
    }
    store::Result carry(const LedgerRead& source, int* carried) override
    {
        return m_operations.carry(m_name, source, carried);
    }

private:
    QString m_name;
    const Operations& m_operations;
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
    return std::make_unique<NamedLedgerStore>(path, FileOperations);
}

std::unique_ptr<LedgerStore> serverLedger(const QString& uri)
{
    return std::make_unique<NamedLedgerStore>(uri, ServerOperations);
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
