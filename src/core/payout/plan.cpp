#include "core/payout/plan.h"

#include "core/accounting/structure.h"
#include "core/numbers/bounds.h"
#include "core/numbers/numbertext.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace payout {
namespace {

// A triple (recruiter, customer, line) in the order of the Posten key.
struct Key
{
    qint32 empfaenger = 0;
    qint32 kunde = 0;
    int linie = 0;

    friend bool operator<(const Key& a, const Key& b)
    {
        if (a.empfaenger != b.empfaenger)
            return a.empfaenger < b.empfaenger;
        if (a.kunde != b.kunde)
            return a.kunde < b.kunde;
        return a.linie < b.linie;
    }
    friend bool operator==(const Key& a, const Key& b)
    {
        return a.empfaenger == b.empfaenger && a.kunde == b.kunde && a.linie == b.linie;
    }
};

// What the counted runs booked for a triple: their sum and the latest row.
struct Booked
{
    Key key;
    qint64 sum = 0;
    const Posten* latest = nullptr;
};

// An item as the customers stand now: customer record on recruiter's line.
struct Current
{
    Key key;
    int record = -1;
};

// The runs whose rows count for the booked state: neither cancelled nor a
// cancellation, indexed by Nr.
std::vector<bool> countedRuns(const Ledger& ledger)
{
    int last = 0;
    for (const Lauf& l : ledger.laeufe)
        last = std::max(last, l.Nr);
    std::vector<bool> counted(size_t(last) + 1, true);
    counted[0] = false;
    for (const Lauf& l : ledger.laeufe) {
        if (l.Storno > 0) {
            counted[size_t(l.Nr)] = false;
            if (size_t(l.Storno) < counted.size())
                counted[size_t(l.Storno)] = false;
        }
    }
    return counted;
}

std::vector<Booked> bookedState(const Ledger& ledger)
{
    const std::vector<bool> counted = countedRuns(ledger);
    std::vector<const Posten*> rows;
    rows.reserve(ledger.posten.size());
    for (const Posten& p : ledger.posten) {
        if (p.Lauf > 0 && size_t(p.Lauf) < counted.size() && counted[size_t(p.Lauf)])
            rows.push_back(&p);
    }
    std::sort(rows.begin(), rows.end(), [](const Posten* a, const Posten* b) {
        const Key ka{a->Empfaenger, a->Kunde, a->Linie};
        const Key kb{b->Empfaenger, b->Kunde, b->Linie};
        if (ka == kb)
            return a->Lauf < b->Lauf;
        return ka < kb;
    });
    std::vector<Booked> state;
    for (const Posten* p : rows) {
        const Key key{p->Empfaenger, p->Kunde, p->Linie};
        if (state.empty() || !(state.back().key == key))
            state.push_back({key, 0, nullptr});
        state.back().sum += p->Betrag;
        state.back().latest = p;
    }
    return state;
}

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
// accounting window's tree finds them walking down.
std::vector<Current> currentItems(const QVector<Kundensatz>& records, const IdIndex& recordOf,
                                  const accounting::RefundBases& bases)
{
    std::vector<int> parent(size_t(records.size()));
    for (int i = 0; i < records.size(); ++i)
        parent[size_t(i)] = records[i].Von == 0 ? -1 : recordOf(records[i].Von);
    std::vector<Current> items;
    items.reserve(size_t(records.size()) * 2);
    for (int d = 0; d < records.size(); ++d) {
        if (!bases.isActive(d))
            continue;
        int above = parent[size_t(d)];
        for (int line = 1; line <= 4 && above >= 0; ++line, above = parent[size_t(above)]) {
            if (bases.isActive(above))
                items.push_back({{records[above].ID, records[d].ID, line}, d});
        }
    }
    std::sort(items.begin(), items.end(),
              [](const Current& a, const Current& b) { return a.key < b.key; });
    return items;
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
            const accounting::RefundBases& bases)
        : m_plan(plan), m_input(input), m_recordOf(recordOf), m_bases(bases)
    {
    }

    // A triple that is an item now (current) or was booked (booked), or both.
    void settle(const Current* current, const Booked* booked)
    {
        const Key& key = current ? current->key : booked->key;
        // A customer whose price cannot be valued keeps what is booked for
        // him, whether he stands on the line now or not.
        const int record = current ? current->record : m_recordOf(key.kunde);
        const bool priced = record < 0 || bounds::isPrice((*m_input.records)[record].Preis);
        if (!priced || m_input.unvalued.contains(key.kunde)) {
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
        const Kundensatz& k = (*m_input.records)[current->record];
        p.Preis = qint64(whole);
        p.Satz = rate;
        p.KundenNummer = k.KundenNummer;
        p.Vorname = k.Vorname;
        p.Nachname = k.Nachname;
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
void nameRecipient(Auszahlung& a, const Ledger& ledger, const QVector<Kundensatz>& records,
                   const IdIndex& recordOf)
{
    const int record = recordOf(a.Empfaenger);
    if (record >= 0) {
        const Kundensatz& k = records[record];
        a.Anrede = k.Anrede;
        a.Vorname = k.Vorname;
        a.Nachname = k.Nachname;
        a.KundenNummer = k.KundenNummer;
        return;
    }
    for (auto it = ledger.auszahlungen.crbegin(); it != ledger.auszahlungen.crend(); ++it) {
        if (it->Empfaenger == a.Empfaenger) {
            a.Anrede = it->Anrede;
            a.Vorname = it->Vorname;
            a.Nachname = it->Nachname;
            a.KundenNummer = it->KundenNummer;
            return;
        }
    }
}

void payDue(Plan& plan, const Ledger& ledger, const RunInput& input, const IdIndex& recordOf)
{
    std::unordered_map<qint32, qint64> balance;
    balance.reserve(size_t(input.records->size()) + ledger.auszahlungen.size() / 4);
    for (const Posten& p : ledger.posten)
        balance[p.Empfaenger] += p.Betrag;
    for (const Auszahlung& a : ledger.auszahlungen)
        balance[a.Empfaenger] -= a.Betrag;
    for (const Posten& p : plan.posten)
        balance[p.Empfaenger] += p.Betrag;
    std::vector<std::pair<qint32, qint64>> due;
    for (const auto& [empfaenger, cents] : balance) {
        if (cents >= input.minimum && cents > 0)
            due.emplace_back(empfaenger, cents);
    }
    std::sort(due.begin(), due.end());
    for (const auto& [empfaenger, cents] : due) {
        Auszahlung a;
        a.Lauf = plan.lauf.Nr;
        a.Empfaenger = empfaenger;
        a.Betrag = cents;
        nameRecipient(a, ledger, *input.records, recordOf);
        plan.auszahlungen.push_back(a);
        plan.paidSum += cents;
    }
}

} // namespace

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
    Plan plan;
    plan.lauf = nextLauf(ledger, input);
    const QVector<Kundensatz>& records = *input.records;
    const accounting::RefundBases bases(records);
    const IdIndex recordOf(records);
    const std::vector<Current> current = currentItems(records, recordOf, bases);
    const std::vector<Booked> booked = bookedState(ledger);
    plan.posten.reserve(std::max(current.size(), booked.size()) / 8);
    Booking booking(plan, input, recordOf, bases);
    auto c = current.cbegin();
    auto b = booked.cbegin();
    while (c != current.cend() || b != booked.cend()) {
        if (b == booked.cend() || (c != current.cend() && c->key < b->key)) {
            booking.settle(&*c++, nullptr);
        } else if (c == current.cend() || b->key < c->key) {
            booking.settle(nullptr, &*b++);
        } else {
            booking.settle(&*c++, &*b++);
        }
    }
    booking.finish();
    payDue(plan, ledger, input, recordOf);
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
