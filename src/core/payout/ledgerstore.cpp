#include "core/payout/ledgerstore.h"

#include "core/store/repository.h"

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

private:
    QString m_path;
};

} // namespace

std::unique_ptr<LedgerStore> fileLedger(const QString& path)
{
    return std::make_unique<FileLedgerStore>(path);
}

std::unique_ptr<LedgerStore> ledgerOf(const store::CustomerRepository& customers)
{
    return fileLedger(customers.fileName());
}

} // namespace payout
