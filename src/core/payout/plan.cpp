#include "core/payout/plan.h"

#include "core/accounting/structure.h"
#include "core/numbers/bounds.h"
#include "core/numbers/numbertext.h"

#include <QRegularExpression>

#include "core/concurrency/workers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <span>

namespace payout {
namespace {

using Key = ItemKey;

// An item as the customers stand now: customer record on recruiter's line.
struct Current
{
    Key key;
    int record = -1;
};

// The records' IDs side by side, for finding a record by its ID without
// touching the records: a table by ID where the IDs are dense enough, else
// a search over the sorted IDs.
class IdIndex
{
public:
    explicit IdIndex(const QVector<Kundensatz>& records) : m_ids(size_t(records.size()))
    {
        for (qsizetype i = 0; i < records.size(); ++i)
            m_ids[size_t(i)] = records[i].ID;
        const qint64 largest = m_ids.empty() ? 0 : m_ids.back();
        if (largest <= 4 * qint64(m_ids.size()) + 1024) {
            m_byId.assign(size_t(largest) + 1, -1);
            for (size_t i = 0; i < m_ids.size(); ++i)
                m_byId[size_t(m_ids[i])] = int(i);
        }
    }

    int operator()(qint32 id) const
    {
        if (!m_byId.empty())
            return id >= 0 && size_t(id) < m_byId.size() ? m_byId[size_t(id)] : -1;
        const auto at = std::lower_bound(m_ids.cbegin(), m_ids.cend(), id);
        return at != m_ids.cend() && *at == id ? int(at - m_ids.cbegin()) : -1;
    }

private:
    std::vector<qint32> m_ids;
    std::vector<int> m_byId;
};

// Every place of an active customer on an active recruiter's lines 1 to 4,
// found by walking up from the customer through his recruiters, as the
// accounting window's tree finds them walking down. The places are counted
// per recruiter first and then laid out: the records ascend by ID, so each
// recruiter's places come out in key order without a sort.
std::vector<Current> currentItems(const QVector<Kundensatz>& records, const IdIndex& recordOf,
                                  const accounting::RefundBases& bases)
{
    const size_t n = size_t(records.size());
    std::vector<int> parent(n);
    for (size_t i = 0; i < n; ++i)
        parent[i] = records[qsizetype(i)].Von == 0 ? -1 : recordOf(records[qsizetype(i)].Von);
    // Calls place(recruiter, line) for each of the record's places.
    const auto walk = [&](int d, auto place) {
        int above = parent[size_t(d)];
        for (int line = 1; line <= 4 && above >= 0; ++line, above = parent[size_t(above)]) {
            if (bases.isActive(above))
                place(above, line);
        }
    };
    std::vector<size_t> first(n + 1, 0);
    for (int d = 0; d < int(n); ++d) {
        if (bases.isActive(d))
            walk(d, [&](int above, int) { ++first[size_t(above) + 1]; });
    }
    for (size_t i = 1; i <= n; ++i)
        first[i] += first[i - 1];
    std::vector<Current> items(first[n]);
    for (int d = 0; d < int(n); ++d) {
        if (!bases.isActive(d))
            continue;
        walk(d, [&](int above, int line) {
            items[first[size_t(above)]++] = {{records[above].ID, records[d].ID, line}, d};
        });
    }
    return items;
}

// The names a row takes from the customer's record.
void nameFrom(Posten& p, const Kundensatz& k)
{
    p.KundenNummer = k.KundenNummer;
    p.Vorname = k.Vorname;
    p.Nachname = k.Nachname;
}

void nameFrom(Auszahlung& a, const Kundensatz& k)
{
    a.Anrede = k.Anrede;
    a.Vorname = k.Vorname;
    a.Nachname = k.Nachname;
    a.KundenNummer = k.KundenNummer;
}

Posten rowOf(const Key& key, int lauf, qint64 betrag, Grund grund)
{
    Posten p;
    p.Lauf = lauf;
    p.Empfaenger = key.empfaenger;
    p.Kunde = key.kunde;
    p.Linie = key.linie;
    p.Betrag = betrag;
    p.grund = grund;
    return p;
}

void count(Plan& plan, Posten&& row)
{
    plan.posten.push_back(std::move(row));
    const Posten& p = plan.posten.back();
    plan.postenSum += p.Betrag;
    switch (p.grund) {
    case Grund::Neu:
        ++plan.neu;
        break;
    case Grund::Geaendert:
        ++plan.geaendert;
        break;
    case Grund::Entfaellt:
        ++plan.entfaellt;
        break;
    case Grund::Storno:
        break;
    }
}

// The rows that bring one triple from what is booked to its target.
class Booking
{
public:
    Booking(Plan& plan, const RunInput& input, const IdIndex& recordOf,
            const accounting::RefundBases& bases, const std::vector<bool>& valued)
        : m_plan(plan), m_input(input), m_recordOf(recordOf), m_bases(bases), m_valued(valued)
    {
    }

    // A triple that is an item now (current) or was booked (booked), or both.
    void settle(const Current* current, const LedgerState::Booked* booked)
    {
        const Key& key = current ? current->key : booked->key;
        // A customer whose price cannot be valued keeps what is booked for
        // him, whether he stands on the line now or not.
        const int record = current ? current->record : m_recordOf(key.kunde);
        if (record >= 0 && !m_valued[size_t(record)]) {
            m_skipped.push_back(key.kunde);
            return;
        }
        const qint64 sum = booked ? booked->sum : 0;
        const Posten* latest = booked ? booked->latest : nullptr;
        const bool keepsRate = latest && latest->grund != Grund::Entfaellt;
        const double rate = keepsRate ? latest->Satz : m_input.rates.of(key.linie);
        const double whole = current ? m_bases.rounded(current->record) : 0.0;
        const qint64 target = current ? itemCents(whole, rate) : 0;
        if (target == sum)
            return;
        const int lauf = m_plan.lauf.Nr;
        if (target == 0) {
            Posten p = rowOf(key, lauf, -sum, Grund::Entfaellt);
            p.Preis = latest->Preis;
            p.Satz = latest->Satz;
            p.KundenNummer = latest->KundenNummer;
            p.Vorname = latest->Vorname;
            p.Nachname = latest->Nachname;
            m_plan.namesFrom.emplace_back(m_plan.posten.size(), latest->Lauf);
            count(m_plan, std::move(p));
            return;
        }
        Posten p = rowOf(key, lauf, target - sum, sum == 0 ? Grund::Neu : Grund::Geaendert);
        p.Preis = qint64(whole);
        p.Satz = rate;
        nameFrom(p, (*m_input.records)[current->record]);
        count(m_plan, std::move(p));
    }

    void finish()
    {
        std::sort(m_skipped.begin(), m_skipped.end());
        m_skipped.erase(std::unique(m_skipped.begin(), m_skipped.end()), m_skipped.end());
        m_plan.unvalued = QVector<qint32>(m_skipped.begin(), m_skipped.end());
    }

private:
    Plan& m_plan;
    const RunInput& m_input;
    const IdIndex& m_recordOf;
    const accounting::RefundBases& m_bases;
    const std::vector<bool>& m_valued;
    std::vector<qint32> m_skipped;
};

Lauf nextLauf(const Ledger& ledger, const RunInput& input)
{
    Lauf l;
    l.Nr = ledger.laeufe.isEmpty() ? 1 : ledger.laeufe.constLast().Nr + 1;
    l.Datum = input.date;
    l.Erstellt = input.created;
    l.Rabatt = input.rates.line;
    l.Mindestbetrag = input.minimum;
    l.Platz = input.place;
    return l;
}

// The names of a recruiter for his payout: from his record, or, where he is
// gone, from his latest payout.
void nameRecipient(Auszahlung& a, const Auszahlung* latest, const QVector<Kundensatz>& records,
                   const IdIndex& recordOf)
{
    const int record = recordOf(a.Empfaenger);
    if (record >= 0) {
        nameFrom(a, records[record]);
    } else if (latest) {
        a.Anrede = latest->Anrede;
        a.Vorname = latest->Vorname;
        a.Nachname = latest->Nachname;
        a.KundenNummer = latest->KundenNummer;
    }
}

// Pays every recruiter whose balance with the plan's rows reaches the
// minimum: the accounts and the plan's rows both come by recruiter.
void payDue(Plan& plan, std::span<const LedgerState::Account> accounts, const RunInput& input,
            const IdIndex& recordOf)
{
    auto account = accounts.begin();
    size_t row = 0;
    while (account != accounts.end() || row < plan.posten.size()) {
        qint32 empfaenger = row < plan.posten.size() ? plan.posten[row].Empfaenger : 0;
        if (account != accounts.end() && (empfaenger == 0 || account->empfaenger < empfaenger))
            empfaenger = account->empfaenger;
        qint64 cents = 0;
        const Auszahlung* latest = nullptr;
        if (account != accounts.end() && account->empfaenger == empfaenger) {
            cents = account->balance;
            latest = account->latestPayout;
            ++account;
        }
        for (; row < plan.posten.size() && plan.posten[row].Empfaenger == empfaenger; ++row)
            cents += plan.posten[row].Betrag;
        if (cents < input.minimum || cents <= 0)
            continue;
        Auszahlung a;
        a.Lauf = plan.lauf.Nr;
        a.Empfaenger = empfaenger;
        a.Betrag = cents;
        nameRecipient(a, latest, *input.records, recordOf);
        plan.auszahlungen.push_back(a);
        plan.paidSum += cents;
    }
}

ItemKey keyOf(const Current& c)
{
    return c.key;
}
ItemKey keyOf(const LedgerState::Booked& b)
{
    return b.key;
}
ItemKey keyOf(const LedgerState::Account& a)
{
    return {a.empfaenger, 0, 0};
}

// The parts of a plan, each a range of recruiters, joined in their order.
void join(Plan& plan, std::vector<Plan>& parts)
{
    size_t posten = 0;
    size_t auszahlungen = 0;
    for (const Plan& part : parts) {
        posten += part.posten.size();
        auszahlungen += part.auszahlungen.size();
    }
    plan.posten.reserve(posten);
    plan.auszahlungen.reserve(auszahlungen);
    std::vector<qint32> unvalued;
    for (Plan& part : parts) {
        for (const auto& [index, lauf] : part.namesFrom)
            plan.namesFrom.emplace_back(index + plan.posten.size(), lauf);
        std::move(part.posten.begin(), part.posten.end(), std::back_inserter(plan.posten));
        std::move(part.auszahlungen.begin(), part.auszahlungen.end(),
                  std::back_inserter(plan.auszahlungen));
        plan.neu += part.neu;
        plan.geaendert += part.geaendert;
        plan.entfaellt += part.entfaellt;
        plan.postenSum += part.postenSum;
        plan.paidSum += part.paidSum;
        unvalued.insert(unvalued.end(), part.unvalued.cbegin(), part.unvalued.cend());
        part = Plan(); // its memory goes as soon as it is joined
    }
    std::sort(unvalued.begin(), unvalued.end());
    unvalued.erase(std::unique(unvalued.begin(), unvalued.end()), unvalued.end());
    plan.unvalued = QVector<qint32>(unvalued.begin(), unvalued.end());
}

} // namespace

kunden::Columns runColumns()
{
    return kunden::flagOf(kunden::Active) | kunden::flagOf(kunden::Preis) | nameColumns();
}

kunden::Columns nameColumns()
{
    using namespace kunden;
    return flagOf(Anrede) | flagOf(Vorname) | flagOf(Nachname) | flagOf(KundenNummer);
}

std::vector<qint32> namedIds(const Plan& plan)
{
    std::vector<qint32> ids;
    for (const Posten& p : plan.posten) {
        if (p.grund == Grund::Neu || p.grund == Grund::Geaendert)
            ids.push_back(p.Kunde);
    }
    for (const Auszahlung& a : plan.auszahlungen)
        ids.push_back(a.Empfaenger);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void nameRows(Plan& plan, const QVector<Kundensatz>& records)
{
    const IdIndex recordOf(records);
    for (Posten& p : plan.posten) {
        if (p.grund != Grund::Neu && p.grund != Grund::Geaendert)
            continue;
        if (const int record = recordOf(p.Kunde); record >= 0)
            nameFrom(p, records[record]);
    }
    for (Auszahlung& a : plan.auszahlungen) {
        if (const int record = recordOf(a.Empfaenger); record >= 0)
            nameFrom(a, records[record]);
    }
}

qint64 itemCents(double wholePrice, double rate)
{
    const double value = wholePrice * rate;
    const double size = std::fabs(value);
    const double whole = std::floor(size);
    const double tolerance = std::min(size * 1e-15, 1.0 / 64);
    const double rounded = size - whole >= 0.5 - tolerance ? whole + 1 : whole;
    return qint64(value < 0 ? -rounded : rounded);
}

QString euroText(qint64 cents)
{
    const qint64 size = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2,%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(size / 100)
        .arg(size % 100, 2, 10, QLatin1Char('0'));
}

MinimumEntry minimumFromText(const QString& text)
{
    static const QRegularExpression amount(QStringLiteral(R"(^([+-]?)(\d*)(?:[,.](\d*))?$)"));
    const QString typed = text.trimmed();
    const QRegularExpressionMatch m = amount.match(typed);
    const QString whole = m.captured(2);
    QString places = m.captured(3);
    const QString refused = QStringLiteral("Ungültiger Mindestbetrag ! ");
    if (!m.hasMatch() || (whole.isEmpty() && places.isEmpty()))
        return {0, refused + QStringLiteral("Bitte einen Betrag in Euro eingeben, zum Beispiel "
                                            "10,00.")};
    while (places.size() > 2 && places.endsWith(QLatin1Char('0')))
        places.chop(1);
    if (places.size() > 2)
        return {0, refused + QStringLiteral("Ein Betrag in Euro hat höchstens zwei Stellen nach "
                                            "dem Komma.")};
    const QString range =
        refused + QStringLiteral("Der Mindestbetrag muss zwischen %1 € und %2 € liegen.")
                      .arg(euroText(1), numbertext::grouped(MaxMinimum / 100) + QLatin1Char(',') +
                                            euroText(MaxMinimum % 100).right(2));
    // Beyond thirteen digits the amount is out of range whatever they are.
    QString digits = whole;
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    const qint64 cents = digits.size() > 13 ? MaxMinimum + 1
                                            : digits.toLongLong() * 100 +
                                                  places.leftJustified(2, QLatin1Char('0')).toInt();
    if (m.captured(1) == QLatin1String("-") && cents > 0)
        return {0, refused + QStringLiteral("Der Mindestbetrag kann nicht negativ sein.")};
    if (cents < 1 || cents > MaxMinimum)
        return {0, range};
    return {cents, QString()};
}

Ledger withPlan(Ledger ledger, const Plan& plan)
{
    ledger.laeufe.append(plan.lauf);
    ledger.posten.insert(ledger.posten.end(), plan.posten.begin(), plan.posten.end());
    ledger.auszahlungen.insert(ledger.auszahlungen.end(), plan.auszahlungen.begin(),
                               plan.auszahlungen.end());
    return ledger;
}

Plan planRun(const Ledger& ledger, const RunInput& input)
{
    return planRun(ledger, LedgerState(ledger), input);
}

Plan planRun(const Ledger& ledger, const LedgerState& state, const RunInput& input)
{
    Plan plan;
    plan.lauf = nextLauf(ledger, input);
    const QVector<Kundensatz>& records = *input.records;
    const accounting::RefundBases bases(records);
    const IdIndex recordOf(records);
    std::vector<bool> valued(size_t(records.size()));
    for (qsizetype i = 0; i < records.size(); ++i)
        valued[size_t(i)] =
            bounds::isPrice(records[i].Preis) && !input.unvalued.contains(records[i].ID);
    const std::vector<Current> current = currentItems(records, recordOf, bases);
    const std::vector<LedgerState::Booked>& booked = state.booked();
    const std::vector<LedgerState::Account>& accounts = state.accounts();
    // The recruiters are shared out in ranges of about the same number of
    // items, each settled and paid on its own and joined in their order.
    const size_t items = std::max(current.size(), booked.size());
    const int threads = int(std::clamp<size_t>(items / std::max<size_t>(input.partItems, 1), 1,
                                               size_t(concurrency::workerThreads(8))));
    std::vector<qint32> cuts;
    for (int t = 1; t < threads; ++t) {
        const size_t at = items * size_t(t) / size_t(threads);
        const qint32 cut =
            current.size() == items ? current[at].key.empfaenger : booked[at].key.empfaenger;
        if (cuts.empty() || cut > cuts.back())
            cuts.push_back(cut);
    }
    std::vector<Plan> parts(cuts.size() + 1);
    std::atomic<size_t> nextPart{0};
    concurrency::runShared(int(parts.size()), [&] {
        for (size_t p; (p = nextPart.fetch_add(1)) < parts.size();) {
            const qint32 lo = p == 0 ? std::numeric_limits<qint32>::min() : cuts[p - 1];
            const qint32 hi = p == cuts.size() ? std::numeric_limits<qint32>::max() : cuts[p];
            const auto below = [](qint32 id) {
                return [id](const auto& e) { return keyOf(e).empfaenger < id; };
            };
            const auto from = [&](const auto& v, qint32 id) {
                return std::partition_point(v.begin(), v.end(), below(id));
            };
            auto c = from(current, lo);
            const auto cEnd = p == cuts.size() ? current.end() : from(current, hi);
            auto b = from(booked, lo);
            const auto bEnd = p == cuts.size() ? booked.end() : from(booked, hi);
            const auto aFrom = from(accounts, lo);
            const auto aEnd = p == cuts.size() ? accounts.end() : from(accounts, hi);
            Plan& part = parts[p];
            part.lauf = plan.lauf;
            // Room for the items a run books: every item at the first run,
            // a few later.
            const size_t now = size_t(cEnd - c);
            const size_t before = size_t(bEnd - b);
            part.posten.reserve(std::max(now, before) - std::min(now, before) +
                                std::max(now, before) / 16);
            Booking booking(part, input, recordOf, bases, valued);
            while (c != cEnd || b != bEnd) {
                if (b == bEnd || (c != cEnd && c->key < b->key)) {
                    booking.settle(&*c++, nullptr);
                } else if (c == cEnd || b->key < c->key) {
                    booking.settle(nullptr, &*b++);
                } else {
                    booking.settle(&*c++, &*b++);
                }
            }
            booking.finish();
            payDue(part, std::span(aFrom, aEnd), input, recordOf);
        }
    });
    join(plan, parts);
    return plan;
}

Plan planCancellation(const Ledger& ledger, const RunInput& input)
{
    Plan plan;
    plan.lauf = nextLauf(ledger, input);
    const int cancelled = ledger.cancellable();
    plan.lauf.Storno = cancelled;
    for (const Posten& p : ledger.posten) {
        if (p.Lauf != cancelled)
            continue;
        Posten opposite = p;
        opposite.Lauf = plan.lauf.Nr;
        opposite.Betrag = -p.Betrag;
        opposite.grund = Grund::Storno;
        plan.namesFrom.emplace_back(plan.posten.size(), cancelled);
        count(plan, std::move(opposite));
    }
    for (const Auszahlung& a : ledger.auszahlungen) {
        if (a.Lauf != cancelled)
            continue;
        Auszahlung opposite = a;
        opposite.Lauf = plan.lauf.Nr;
        opposite.Betrag = -a.Betrag;
        plan.auszahlungen.push_back(opposite);
        plan.paidSum += opposite.Betrag;
    }
    return plan;
}

qint64 balanceAfter(const Ledger& ledger, qint32 empfaenger, int nr)
{
    qint64 balance = 0;
    for (const Posten& p : ledger.posten) {
        if (p.Empfaenger == empfaenger && (nr == 0 || p.Lauf <= nr))
            balance += p.Betrag;
    }
    for (const Auszahlung& a : ledger.auszahlungen) {
        if (a.Empfaenger == empfaenger && (nr == 0 || a.Lauf <= nr))
            balance -= a.Betrag;
    }
    return balance;
}

} // namespace payout
