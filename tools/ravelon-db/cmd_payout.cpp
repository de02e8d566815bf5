#include "commands.h"
#include "reportio.h"
#include "stores.h"

#include "core/clock/clock.h"
#include "core/messages/catalogue.h"
#include "core/numbers/numbertext.h"
#include "core/payout/ledgerstore.h"
#include "core/payout/plan.h"
#include "core/payout/statement.h"
#include "core/store/inusemark.h"
#include "gui/output/pdffile.h"
#include "gui/widgets/guiservices.h"
#include "gui/widgets/twips.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPrinter>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// The statements' columns need a font of fixed pitch.
const QString StatementFont = QStringLiteral("Courier");

// The ledger of the store named on the command line; null after a German
// message.
std::unique_ptr<payout::LedgerStore> ledgerFor(const QString& name, CommandIo& io)
{
    if (stores::isServer(name))
        return payout::serverLedger(name);
    if (stores::refuseNoStore(name, io))
        return nullptr;
    return payout::fileLedger(name);
}

// The ledger and the payout settings of the store; false after a German
// message.
bool readLedger(payout::LedgerStore& ledger, const QString& name, payout::LedgerRead& read,
                CommandIo& io)
{
    if (const store::Result r = ledger.read(read); !r) {
        failed(r,
               QStringLiteral("Die Auszahlungsläufe in %1 können nicht gelesen werden:")
                   .arg(stores::shown(name)),
               io);
        return false;
    }
    return true;
}

// The same for a store of the command line.
bool readLedger(const QString& name, payout::LedgerRead& read, CommandIo& io)
{
    const std::unique_ptr<payout::LedgerStore> ledger = ledgerFor(name, io);
    return ledger && readLedger(*ledger, name, read, io);
}

// The run's number as a call gives it; nullopt for anything but a whole
// number from 1 on.
std::optional<int> runNumberOf(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[1-9][0-9]{0,8}$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    return text.toInt();
}

int wrongRunNumber(const QString& text, CommandIo& io)
{
    return wrongCall(io, QStringLiteral("Die Laufnummer %1 ist keine ganze Zahl ab 1.").arg(text));
}

// The refusal for a run that the ledger does not hold; returns 1.
int noSuchRun(const payout::Ledger& ledger, int nr, CommandIo& io)
{
    if (ledger.laeufe.isEmpty())
        io.err << QStringLiteral("Es gibt noch keinen Auszahlungslauf.") << '\n';
    else
        io.err << QStringLiteral("Einen Lauf Nr. %1 gibt es nicht; der letzte ist der Lauf Nr. %2.")
                      .arg(nr)
                      .arg(ledger.laeufe.constLast().Nr)
               << '\n';
    return 1;
}

// The date of the run the call books: --date, or today by the clock;
// nullopt when --date holds no date.
std::optional<QDate> runDateOf(const CommandIo& io)
{
    if (!io.date)
        return calendar::today();
    return numbertext::toDate(*io.date);
}

int wrongDate(CommandIo& io)
{
    return wrongCall(io, QStringLiteral("Das Datum %1 ist kein Datum; geben Sie es als "
                                        "TT.MM.JJJJ an, z. B. 31.12.2026.")
                             .arg(*io.date));
}

// While a run is booked, this program's mark beside the file tells other
// programs that it works on it. True, after the refusal, when another
// program has the file open.
bool refuseInUse(const QString& name, store::UseMark& mark, CommandIo& io)
{
    if (stores::isServer(name))
        return false;
    mark.take(name);
    const std::optional<QString> holders = store::inUseBy(name, &mark);
    if (!holders)
        return false;
    io.err << store::inUseRefusal(name, *holders) << '\n';
    return true;
}

QString idList(const QVector<qint32>& ids)
{
    QStringList texts;
    for (qint32 id : ids)
        texts << QString::number(id);
    return texts.join(QStringLiteral(", "));
}

// What a run books, or for a dry run would book.
void sayPlan(const payout::Plan& plan, bool dry, CommandIo& io)
{
    const payout::Lauf& l = plan.lauf;
    if (plan.isEmpty()) {
        io.out << (dry ? QStringLiteral("Es gibt nichts zu buchen.")
                       : QStringLiteral("Es gibt nichts zu buchen; es wurde kein Lauf angelegt."))
               << '\n';
    } else {
        io.out << (dry ? QStringLiteral("Probelauf für den Lauf Nr. %1 vom %2:")
                       : QStringLiteral("Der Lauf Nr. %1 vom %2 ist gebucht."))
                      .arg(l.Nr)
                      .arg(numbertext::fromDate(l.Datum))
               << '\n';
        io.out << QStringLiteral("Posten: %1 neu, %2 geändert, %3 entfällt, zusammen %4 €")
                      .arg(plan.neu)
                      .arg(plan.geaendert)
                      .arg(plan.entfaellt)
                      .arg(payout::euroText(plan.postenSum))
               << '\n';
        io.out << QStringLiteral("Auszahlungen: %1 Empfänger, zusammen %2 € (Mindestbetrag %3 €)")
                      .arg(plan.auszahlungen.size())
                      .arg(payout::euroText(plan.paidSum), payout::euroText(l.Mindestbetrag))
               << '\n';
        if (dry)
            io.out << QStringLiteral("Es wurde nichts gebucht.") << '\n';
    }
    if (!plan.unvalued.isEmpty())
        io.out << (plan.unvalued.size() == 1
                       ? QStringLiteral("Der Preis des Kunden mit der ID %1 ist keine Zahl oder zu "
                                        "groß; für seinen Kauf wird nichts gebucht.")
                       : QStringLiteral("Die Preise der Kunden mit den IDs %1 sind keine Zahlen "
                                        "oder zu groß; für ihre Käufe wird nichts gebucht."))
                      .arg(idList(plan.unvalued))
               << '\n';
}

// The recruiter a statement call names among those the run has statements
// for: by his internal ID, or by his customer number as the run recorded
// it. nullopt after a German message.
std::optional<qint32> recipientOf(const payout::Ledger& ledger, int nr, const QString& text,
                                  CommandIo& io)
{
    const CustomerArgument who(text);
    const QVector<qint32> recipients = payout::recipientsOf(ledger, nr);
    // A recruiter's name comes from a row that names him up to the run: one
    // pass over the ledger finds those that may carry the number, and only
    // they are named.
    QSet<qint32> candidates;
    if (who.isId) {
        if (who.id)
            candidates.insert(*who.id);
    } else {
        for (const payout::Auszahlung& a : ledger.auszahlungen) {
            if (a.Lauf <= nr && a.KundenNummer == who.text)
                candidates.insert(a.Empfaenger);
        }
        for (const payout::Posten& p : ledger.posten) {
            if (p.Lauf <= nr && p.KundenNummer == who.text)
                candidates.insert(p.Kunde);
        }
    }
    std::vector<qint32> found;
    for (qint32 id : recipients) {
        if (candidates.contains(id) &&
            (who.isId || payout::recipientName(ledger, nr, id).KundenNummer == who.text))
            found.push_back(id);
    }
    if (found.empty()) {
        io.err << (who.isId ? QStringLiteral("Im Lauf Nr. %1 gibt es keine Abrechnung für den "
                                             "Kunden mit der ID %2.")
                            : QStringLiteral("Im Lauf Nr. %1 gibt es keine Abrechnung für den "
                                             "Kunden mit der Kundennummer %2."))
                      .arg(nr)
                      .arg(who.text)
               << '\n';
        return std::nullopt;
    }
    return onlyOne(who, found, io);
}

// Writes the statements into a new PDF file with the sheets of the
// printer, as the preview saves them; returns the exit code.
int writeStatementsPdf(const QString& file, const QString& text, const payout::Lauf& lauf,
                       int statements, CommandIo& io)
{
    if (stores::refuseFolder(file, io))
        return 1;
    const QFileInfo info(file);
    if (info.exists() || info.isSymLink()) {
        io.err << messages::text::fileExists(stores::shown(file)) << '\n';
        return 1;
    }
    if (!info.absoluteDir().exists()) {
        io.err << messages::text::folderMissing(QDir::toNativeSeparators(info.absolutePath()))
               << '\n';
        return 1;
    }
    fonts::installSubstitutions();
    const QPageLayout layout = guiservices::printers().printer().pageLayout();
    if (!pdffile::write(file, text, StatementFont, layout,
                        payout::statementsFileName(lauf).chopped(4))) {
        io.err << QStringLiteral("Die PDF-Datei %1 kann nicht angelegt werden.")
                      .arg(stores::shown(file))
               << '\n';
        return 1;
    }
    io.out << QStringLiteral("Die Datei %1 ist angelegt: %2 des Laufs Nr. %3.")
                  .arg(stores::shown(file), statements == 1
                                                ? QStringLiteral("1 Abrechnung")
                                                : QStringLiteral("%1 Abrechnungen").arg(statements))
                  .arg(lauf.Nr)
           << '\n';
    return 0;
}

// The table of the runs: number, date, recruiters paid, the sum paid and
// what cancelled a run or what a run cancels.
QString runsTable(const payout::Ledger& ledger)
{
    QList<QStringList> rows{{QStringLiteral("Nr."), QStringLiteral("Datum"),
                             QStringLiteral("Empfänger"), QStringLiteral("Ausgezahlt"), QString()}};
    // Each run's payouts in one pass over them.
    QHash<int, std::pair<int, qint64>> paidBy;
    for (const payout::Auszahlung& a : ledger.auszahlungen) {
        auto& [count, sum] = paidBy[a.Lauf];
        ++count;
        sum += a.Betrag;
    }
    for (const payout::Lauf& l : ledger.laeufe) {
        const auto [paid, sum] = paidBy.value(l.Nr);
        QString note;
        if (l.Storno > 0)
            note = QStringLiteral("Storno des Laufs Nr. %1").arg(l.Storno);
        else if (const int by = ledger.cancelledBy(l.Nr); by > 0)
            note = QStringLiteral("storniert durch den Lauf Nr. %1").arg(by);
        rows.append({QString::number(l.Nr), numbertext::fromDate(l.Datum), QString::number(paid),
                     payout::euroText(sum), note});
    }
    QList<qsizetype> widths(rows.first().size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    QString text;
    for (const QStringList& row : rows) {
        QStringList cells;
        for (qsizetype i = 0; i + 1 < row.size(); ++i)
            cells << (i == 1 ? row[i].leftJustified(widths[i]) : row[i].rightJustified(widths[i]));
        cells << row.last();
        QString line = cells.join(QStringLiteral("  "));
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        text += line + QLatin1Char('\n');
    }
    return text;
}

} // namespace

int cmdSettle(const QStringList& args, CommandIo& io)
{
    const std::optional<accounting::Rates> rates = ratesOf(io);
    if (!rates)
        return wrongCall(io, messages::text::invalidRates(*io.rates));
    const std::optional<QDate> date = runDateOf(io);
    if (!date)
        return wrongDate(io);
    const payout::MinimumEntry minimum = payout::minimumFromText(io.minimum.value_or(QString()));
    if (io.minimum && !minimum.refusal.isEmpty())
        return wrongCall(io, minimum.refusal);
    const std::unique_ptr<payout::LedgerStore> ledger = ledgerFor(args[0], io);
    if (!ledger)
        return 1;
    store::UseMark mark;
    if (!io.dryRun && refuseInUse(args[0], mark, io))
        return 1;
    payout::RunRequest request;
    request.kind = io.dryRun ? payout::RunKind::Dry : payout::RunKind::Book;
    request.date = *date;
    request.rates = *rates;
    if (io.minimum)
        request.minimum = minimum.cents;
    const payout::RunOutcome outcome = ledger->run(request);
    if (!outcome.result)
        return failed(outcome.result,
                      QStringLiteral("In %1 wurde nichts gebucht:").arg(stores::shown(args[0])),
                      io);
    sayPlan(outcome.plan, io.dryRun, io);
    return 0;
}

int cmdRuns(const QStringList& args, CommandIo& io)
{
    payout::LedgerRead read;
    if (!readLedger(args[0], read, io))
        return 1;
    if (read.ledger.laeufe.isEmpty()) {
        io.out << QStringLiteral("Es gibt noch keinen Auszahlungslauf.") << '\n';
        return 0;
    }
    return writeReport(io, runsTable(read.ledger)) ? 0 : 1;
}

int cmdStatement(const QStringList& args, CommandIo& io)
{
    const std::optional<int> nr = runNumberOf(args[1]);
    if (!nr)
        return wrongRunNumber(args[1], io);
    if (io.pdf && io.crlf)
        return wrongCall(io, QStringLiteral("--pdf und --crlf schließen einander aus."));
    payout::LedgerRead read;
    if (!readLedger(args[0], read, io))
        return 1;
    const payout::Lauf* lauf = read.ledger.lauf(*nr);
    if (!lauf)
        return noSuchRun(read.ledger, *nr, io);
    QString text;
    int statements = 1;
    if (args.size() > 2) {
        const std::optional<qint32> recipient = recipientOf(read.ledger, *nr, args[2], io);
        if (!recipient)
            return 1;
        text = payout::statementText(read.ledger, read.vorgaben, *nr, *recipient);
    } else {
        statements = int(payout::recipientsOf(read.ledger, *nr).size());
        text = payout::allStatementsText(read.ledger, read.vorgaben, *nr);
    }
    if (io.pdf)
        return writeStatementsPdf(*io.pdf, text, *lauf, statements, io);
    return writeReport(io, printable(text, io.crlf, true)) ? 0 : 1;
}

int cmdPayouts(const QStringList& args, CommandIo& io)
{
    const std::optional<int> nr = runNumberOf(args[1]);
    if (!nr)
        return wrongRunNumber(args[1], io);
    if (io.csv && io.crlf)
        return wrongCall(io, QStringLiteral("Die CSV hat immer CR LF; --crlf gehört nicht dazu."));
    payout::LedgerRead read;
    if (!readLedger(args[0], read, io))
        return 1;
    if (!read.ledger.lauf(*nr))
        return noSuchRun(read.ledger, *nr, io);
    if (io.csv)
        return writeBytes(io, payout::payoutListCsv(read.ledger, *nr)) ? 0 : 1;
    return writeReport(io,
                       printable(payout::payoutListText(read.ledger, read.vorgaben, *nr), io.crlf))
               ? 0
               : 1;
}

int cmdCancel(const QStringList& args, CommandIo& io)
{
    const std::optional<int> nr = runNumberOf(args[1]);
    if (!nr)
        return wrongRunNumber(args[1], io);
    const std::optional<QDate> date = runDateOf(io);
    if (!date)
        return wrongDate(io);
    const std::unique_ptr<payout::LedgerStore> store = ledgerFor(args[0], io);
    payout::LedgerRead read;
    if (!store || !readLedger(*store, args[0], read, io))
        return 1;
    const payout::Ledger& ledger = read.ledger;
    const int cancellable = ledger.cancellable();
    if (cancellable == 0) {
        io.err << QStringLiteral("Es gibt keinen Lauf, der storniert werden kann.") << '\n';
        return 1;
    }
    if (*nr != cancellable) {
        const payout::Lauf* lauf = ledger.lauf(*nr);
        QString why;
        if (!lauf)
            why = QStringLiteral("Einen Lauf Nr. %1 gibt es nicht.").arg(*nr);
        else if (lauf->Storno > 0)
            why = QStringLiteral("Der Lauf Nr. %1 ist selbst ein Storno.").arg(*nr);
        else if (const int by = ledger.cancelledBy(*nr); by > 0)
            why = QStringLiteral("Der Lauf Nr. %1 ist schon durch den Lauf Nr. %2 storniert.")
                      .arg(*nr)
                      .arg(by);
        else
            why = QStringLiteral("Nach dem Lauf Nr. %1 gibt es einen späteren.").arg(*nr);
        io.err << why << ' '
               << QStringLiteral("Stornieren lässt sich nur der Lauf Nr. %1, der letzte, der weder "
                                 "storniert noch selbst ein Storno ist.")
                      .arg(cancellable)
               << '\n';
        return 1;
    }
    store::UseMark mark;
    if (refuseInUse(args[0], mark, io))
        return 1;
    payout::RunRequest request;
    request.kind = payout::RunKind::Cancel;
    request.cancels = *nr;
    request.date = *date;
    // cancel takes no --rates: the stored rates, which the run records.
    request.rates = *ratesOf(io);
    const payout::RunOutcome outcome = store->run(request);
    if (!outcome.result)
        return failed(outcome.result,
                      QStringLiteral("In %1 wurde nichts storniert:").arg(stores::shown(args[0])),
                      io);
    const payout::Plan& plan = outcome.plan;
    io.out << QStringLiteral("Der Lauf Nr. %1 ist storniert durch den Lauf Nr. %2 vom %3.")
                  .arg(plan.lauf.Storno)
                  .arg(plan.lauf.Nr)
                  .arg(numbertext::fromDate(plan.lauf.Datum))
           << '\n';
    io.out << QStringLiteral("Posten: %1 zurückgebucht, zusammen %2 €")
                  .arg(plan.posten.size())
                  .arg(payout::euroText(plan.postenSum))
           << '\n';
    io.out << QStringLiteral("Auszahlungen: %1 zurückgebucht, zusammen %2 €")
                  .arg(plan.auszahlungen.size())
                  .arg(payout::euroText(plan.paidSum))
           << '\n';
    if (!plan.auszahlungen.empty())
        io.out << QStringLiteral("Was der Lauf Nr. %1 schon überwiesen hat, gilt damit als nicht "
                                 "gezahlt: der nächste Lauf zahlt die Guthaben erneut aus.")
                      .arg(plan.lauf.Storno)
               << '\n';
    return 0;
}
