#include "commands.h"
#include "stores.h"

#include "core/bank/bankstore.h"
#include "core/exchange/transfer.h"
#include "core/payout/ledgerstore.h"
#include "core/server/toolqueries.h"
#include "core/store/database.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace {

// Why a copy would not give the source's values back as they are stored:
// values that do not fit their column, or that a customer record holds only
// bent (a price that is a text, a text whose bytes are no UTF-8). Empty when
// every value travels as it is.
QString inexactValues(const QString& source, const store::LoadDetail& detail)
{
    if (!detail.misfits.isEmpty())
        return store::misfitReport(source, detail.misfits);
    if (detail.stored.isEmpty())
        return QString();
    QList<qint32> ids = detail.stored.keys();
    std::sort(ids.begin(), ids.end());
    QStringList listed;
    for (qsizetype i = 0; i < ids.size() && i < store::Misfits::Listed; ++i)
        listed << QStringLiteral("ID %1").arg(ids[i]);
    QString list = listed.join(QStringLiteral(", "));
    if (ids.size() > store::Misfits::Listed)
        list += QStringLiteral(" und weitere");
    return QStringLiteral("In %1 sind Werte so gespeichert, wie ein Kunde sie nicht genau "
                          "wiedergeben kann: %2. Bitte berichtigen Sie sie.")
        .arg(stores::shown(source), list);
}

QString copied(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 Kunde kopiert.")
                      : QStringLiteral("%1 Kunden kopiert.").arg(count);
}

const QString NothingCopied = QStringLiteral("Es wurde nichts kopiert.");

void sayNotEmpty(const QString& target, CommandIo& io)
{
    io.err << (stores::isServer(target) ? QStringLiteral("Auf dem Server %1 gibt es schon Kunden.")
                                        : QStringLiteral("In der Datei %1 gibt es schon Kunden."))
                  .arg(stores::shown(target))
           << QStringLiteral(" copy schreibt nur in einen leeren Kundenbestand. ") << NothingCopied
           << '\n';
}

// Carries the source's ledger into the store target; false after a German
// message.
bool carryLedger(const payout::LedgerRead& ledger, const QString& target, int* carried,
                 CommandIo& io)
{
    const store::Result r = payout::ledgerAt(target)->carry(ledger, carried);
    if (r)
        return true;
    io.err << QStringLiteral("Das Auszahlungsbuch kann nicht nach %1 übertragen werden: %2")
                  .arg(stores::shown(target), r.error.description)
           << ' ' << NothingCopied << '\n';
    return false;
}

} // namespace

int copyCustomers(const QString& source, const QString& target, CommandIo& io, bool sayCount)
{
    QVector<Kundensatz> rows;
    {
        store::LoadDetail detail;
        if (!stores::readAll(source, QStringLiteral("ravelon-db-copy-source"), rows, detail, io))
            return 1;
        const QString inexact = inexactValues(source, detail);
        if (!inexact.isEmpty()) {
            io.err << inexact << '\n' << NothingCopied << '\n';
            return 1;
        }
    }

    // The payout ledger travels with the customers, so that the target
    // books on from where the source stands and gives no ID again that the
    // ledger names.
    payout::LedgerRead ledger;
    if (const store::Result r = payout::ledgerAt(source)->read(ledger); !r) {
        io.err << QStringLiteral("Das Auszahlungsbuch von %1 kann nicht gelesen werden: %2")
                      .arg(stores::shown(source), r.error.description)
               << ' ' << NothingCopied << '\n';
        return 1;
    }

    // So do the recruiters' bank details with their history.
    bank::BankRead accounts;
    if (const store::Result r = bank::bankAt(source)->read(accounts); !r) {
        io.err << QStringLiteral("Die Bankverbindungen von %1 können nicht gelesen werden: %2")
                      .arg(stores::shown(source), r.error.description)
               << ' ' << NothingCopied << '\n';
        return 1;
    }

    const bool toServer = stores::isServer(target);
    if (!toServer && refuseInUse(target, io))
        return 1;
    const QFileInfo targetFile(target);
    if (!toServer && !targetFile.exists() && !targetFile.isSymLink()) {
        // A new file takes its name only with every customer in it, checked
        // and on the disk: a copy that ends half-way leaves no file there.
        const auto prepare = [&ledger, &accounts](const QString& temporary) {
            QString why = stores::addVonIndex(temporary);
            int carried = 0;
            if (const store::Result r = payout::fileLedger(temporary)->carry(ledger, &carried);
                why.isEmpty() && !r)
                why = r.error.description;
            bool took = false;
            if (const store::Result r = bank::fileBank(temporary)->carry(accounts, &took);
                why.isEmpty() && !r)
                why = r.error.description;
            return why;
        };
        if (const store::Result r = transfer::writeNewStore(target, rows, prepare); !r) {
            io.err << r.error.description << '\n' << NothingCopied << '\n';
            return 1;
        }
    } else {
        const std::unique_ptr<store::Backend> to =
            stores::open(target, QStringLiteral("ravelon-db-copy-target"), io);
        if (!to) {
            if (toServer && server::lacksKundenTable(target))
                io.err << QStringLiteral("Die Tabelle Kunden legt \"ravelon-db create URI\" an, "
                                         "mit demselben URI. ")
                       << NothingCopied << '\n';
            return 1;
        }
        // The ledger and the bank details go first, and only into a store
        // without customers: should the customers fail after them, copy can
        // be run again, while customers without their ledger could be paid
        // twice.
        int carried = 0;
        if (ledger.exists || !accounts.isEmpty()) {
            QVector<Kundensatz> held;
            store::LoadDetail heldDetail;
            if (!stores::loadAll(*to, target, held, heldDetail, io))
                return 1;
            if (!held.isEmpty()) {
                sayNotEmpty(target, io);
                return 1;
            }
        }
        if (ledger.exists && !carryLedger(ledger, target, &carried, io))
            return 1;
        bool took = false;
        if (const store::Result r = bank::bankAt(target)->carry(accounts, &took); !r) {
            io.err << QStringLiteral("Die Bankverbindungen können nicht nach %1 übertragen werden: "
                                     "%2")
                          .arg(stores::shown(target), r.error.description)
                   << ' ' << NothingCopied << '\n';
            return 1;
        }
        const store::Result written = to->insertAll(rows);
        switch (written.outcome) {
        case store::Outcome::Done:
            break;
        case store::Outcome::NotEmpty:
            sayNotEmpty(target, io);
            return 1;
        default:
            io.err << QStringLiteral("Die Kunden können nicht nach %1 geschrieben werden: %2")
                          .arg(stores::shown(target), written.error.description)
                   << '\n'
                   << (carried > 0 ? QStringLiteral("Das Auszahlungsbuch ist schon übertragen; "
                                                    "ein neuer Aufruf von copy bringt die Kunden "
                                                    "nach.")
                                   : NothingCopied)
                   << '\n';
            return 1;
        }
    }
    if (sayCount)
        io.out << copied(rows.size()) << '\n';
    return 0;
}

int cmdCopy(const QStringList& args, CommandIo& io)
{
    return copyCustomers(args[0], args[1], io, true);
}
