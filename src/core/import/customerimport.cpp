#include "core/import/customerimport.h"

#include "core/messages/catalogue.h"
#include "core/numbers/numbertext.h"
#include "core/store/database.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace import {
namespace {

using jet::Value;

// Characters as the table's length() checks count them (code points).
int characters(const QString& s)
{
    int n = s.size();
    for (const QChar c : s) {
        if (c.isLowSurrogate())
            --n;
    }
    return n;
}

std::optional<qint32> wholeNumber(const Value& v)
{
    constexpr qint64 lo = std::numeric_limits<qint32>::min();
    constexpr qint64 hi = std::numeric_limits<qint32>::max();
    if (const auto* i = std::get_if<qint64>(&v)) {
        if (*i >= lo && *i <= hi)
            return qint32(*i);
    } else if (const auto* d = std::get_if<double>(&v)) {
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= double(lo) && *d <= double(hi))
            return qint32(*d);
    } else if (const auto* c = std::get_if<jet::Currency>(&v)) {
        if (c->tenThousandths % 10000 == 0 && c->tenThousandths / 10000 >= lo &&
            c->tenThousandths / 10000 <= hi)
            return qint32(c->tenThousandths / 10000);
    }
    return std::nullopt;
}

std::optional<double> number(const Value& v)
{
    if (jet::isNull(v))
        return 0.0; // an empty price is stored as 0, as the customer window does
    if (const auto* d = std::get_if<double>(&v))
        return std::isfinite(*d) ? std::optional<double>(*d) : std::nullopt;
    if (const auto* i = std::get_if<qint64>(&v))
        return double(*i);
    if (const auto* c = std::get_if<jet::Currency>(&v))
        return double(c->tenThousandths) / 10000.0;
    if (const auto* s = std::get_if<QString>(&v))
        return s->trimmed().isEmpty() ? std::optional<double>(0.0) : numbertext::toDouble(*s);
    return std::nullopt;
}

std::optional<bool> yesNo(const Value& v)
{
    if (const auto* b = std::get_if<bool>(&v))
        return *b;
    if (const auto* i = std::get_if<qint64>(&v)) // a yes/no kept as a number: 0 or -1
        return *i != 0;
    return std::nullopt;
}

// A date, or an invalid QDate for none; nullopt when the value is no date.
std::optional<QDate> date(const Value& v)
{
    if (jet::isNull(v))
        return QDate();
    if (const auto* t = std::get_if<QDateTime>(&v))
        return t->isValid() ? std::optional<QDate>(t->date()) : std::nullopt;
    if (const auto* s = std::get_if<QString>(&v)) {
        const QString t = s->trimmed();
        if (t.isEmpty())
            return QDate();
        for (const QString& format : {QStringLiteral("dd.MM.yyyy"), QStringLiteral("d.M.yyyy"),
                                      QStringLiteral("yyyy-MM-dd")}) {
            const QDate d = QDate::fromString(t, format);
            if (d.isValid())
                return d;
        }
    }
    return std::nullopt;
}

QString text(const Value& v)
{
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    if (const auto* i = std::get_if<qint64>(&v))
        return QString::number(*i);
    if (const auto* d = std::get_if<double>(&v))
        return numbertext::fromDouble(*d);
    if (const auto* c = std::get_if<jet::Currency>(&v))
        return numbertext::fromDouble(double(c->tenThousandths) / 10000.0);
    if (const auto* t = std::get_if<QDateTime>(&v))
        return numbertext::fromDate(t->date());
    if (const auto* b = std::get_if<bool>(&v))
        return messages::text::yesNo(*b);
    return QString();
}

QString who(const Kundensatz& k)
{
    const QString name = (k.Vorname + QLatin1Char(' ') + k.Nachname).trimmed();
    return name.isEmpty() ? QStringLiteral("ID %1").arg(k.ID)
                          : QStringLiteral("ID %1 %2").arg(k.ID).arg(name);
}

void section(QStringList& lines, const QString& heading, const QStringList& entries)
{
    lines << QString();
    if (entries.isEmpty()) {
        lines << heading + QStringLiteral(": keine");
        return;
    }
    lines << QStringLiteral("%1: %2").arg(heading).arg(entries.size());
    for (const QString& e : entries)
        lines << QStringLiteral("  ") + e;
}

// The position of each of the store's columns in the old table, the old
// table's other columns in ignoredColumns; false, with a problem for each
// missing column, when one is missing.
bool findColumns(const jet::Table& table, int (&position)[kunden::FieldCount], Mapped& result)
{
    for (int c = 0; c < kunden::FieldCount; ++c) {
        position[c] = table.columnOf(kunden::columnName(c));
        if (position[c] < 0)
            result.problems << QStringLiteral("Der Tabelle Kunden fehlt die Spalte %1.")
                                   .arg(kunden::columnName(c));
    }
    for (const jet::Column& column : table.columns) {
        if (kunden::columnOf(column.name) < 0)
            result.ignoredColumns << column.name;
    }
    return result.problems.isEmpty();
}

// The ID of row r (counted from 0); none, with the problem, when it is
// missing, no whole number or below 1.
std::optional<qint32> rowId(const Value& idValue, int r, QStringList& problems)
{
    if (jet::isNull(idValue)) {
        problems << QStringLiteral("Zeile %1: Die ID fehlt.").arg(r + 1);
        return std::nullopt;
    }
    const std::optional<qint32> id = wholeNumber(idValue);
    if (!id) {
        problems << QStringLiteral("Zeile %1: Die ID ist keine ganze Zahl von 1 bis "
                                   "2147483647 (%2).")
                        .arg(r + 1)
                        .arg(jet::describe(idValue));
        return std::nullopt;
    }
    if (*id < 1) {
        problems << QStringLiteral("ID %1: Die ID ist kleiner als 1.").arg(*id);
        return std::nullopt;
    }
    return id;
}

// The customer of the row with this ID from its fields (field(column) is
// the old table's value of a store column), each value that does not fit a
// problem.
template <class Field> Kundensatz mapRow(qint32 id, const Field& field, QStringList& problems)
{
    auto refuse = [&](const QString& what, const Value& v) {
        problems << QStringLiteral("ID %1: %2 (%3).").arg(id).arg(what, jet::describe(v));
    };
    Kundensatz k;
    k.ID = id;
    if (const auto active = yesNo(field(kunden::Active)))
        k.Active = *active;
    else
        refuse(QStringLiteral("Active ist kein Ja/Nein-Wert"), field(kunden::Active));
    for (int column = 0; column < kunden::FieldCount; ++column) {
        if (kunden::column(column).kind != kunden::Kind::Text)
            continue;
        QString& value = kunden::fieldOf<QString>(k, column);
        value = text(field(column));
        const int length = characters(value);
        if (length > kunden::maxLength(column))
            problems << QStringLiteral("ID %1: %2 hat %3 Zeichen, erlaubt sind %4.")
                            .arg(id)
                            .arg(kunden::columnName(column))
                            .arg(length)
                            .arg(kunden::maxLength(column));
    }
    if (const auto preis = number(field(kunden::Preis)))
        k.Preis = *preis;
    else
        refuse(QStringLiteral("Preis ist keine Zahl"), field(kunden::Preis));
    if (const auto am = date(field(kunden::Am)))
        k.Am = *am;
    else
        refuse(QStringLiteral("Am ist kein Datum"), field(kunden::Am));
    const Value& vonValue = field(kunden::Von);
    if (jet::isNull(vonValue))
        k.Von = 0;
    else if (const auto von = wholeNumber(vonValue))
        k.Von = *von;
    else
        refuse(QStringLiteral("Von ist keine ganze Zahl"), vonValue);
    return k;
}

// A problem for each ID that more than one row has, in ascending ID.
void reportDuplicates(const QHash<qint32, int>& seen, QStringList& problems)
{
    QVector<qint32> duplicates;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        if (it.value() > 1)
            duplicates.append(it.key());
    }
    std::sort(duplicates.begin(), duplicates.end());
    for (const qint32 id : duplicates)
        problems << QStringLiteral("ID %1: Die ID kommt %2-mal vor.").arg(id).arg(seen.value(id));
}

} // namespace

Mapped mapKunden(const jet::Table& table)
{
    Mapped result;
    int position[kunden::FieldCount];
    if (!findColumns(table, position, result))
        return result;

    result.customers.reserve(table.rows.size());
    QHash<qint32, int> seen; // ID -> how often
    seen.reserve(table.rows.size());
    for (int r = 0; r < table.rows.size(); ++r) {
        const QVector<Value>& row = table.rows[r];
        auto field = [&](int column) -> const Value& { return row[position[column]]; };
        const std::optional<qint32> id = rowId(field(kunden::ID), r, result.problems);
        if (!id)
            continue;
        if (++seen[*id] > 1)
            continue; // reported once below
        const qsizetype before = result.problems.size();
        const Kundensatz k = mapRow(*id, field, result.problems);
        if (result.problems.size() == before)
            result.customers.append(k);
    }
    reportDuplicates(seen, result.problems);

    std::sort(result.customers.begin(), result.customers.end(),
              [](const Kundensatz& a, const Kundensatz& b) { return a.ID < b.ID; });
    if (!result.problems.isEmpty())
        result.customers.clear();
    return result;
}

bool isOddPrice(double preis)
{
    // Judged on the text the program shows (%.15G), so that 99.99 counts as
    // whole cents although it has no exact binary form.
    const QString shown = numbertext::fromDouble(preis);
    const int e = shown.indexOf(QLatin1Char('E'));
    const QString mantissa = e < 0 ? shown : shown.left(e);
    const int comma = mantissa.indexOf(QLatin1Char(','));
    const int fraction = comma < 0 ? 0 : int(mantissa.size()) - comma - 1;
    const int exponent = e < 0 ? 0 : shown.mid(e + 1).toInt();
    return fraction - exponent > 2;
}

Findings check(const QVector<Kundensatz>& customers)
{
    Findings f;
    f.total = int(customers.size());
    QHash<qint32, int> indexOf;
    indexOf.reserve(customers.size());
    for (int i = 0; i < customers.size(); ++i)
        indexOf.insert(customers[i].ID, i);

    // Von is a pointer to one other customer, so the links form a functional
    // graph; a walk marks each customer once, and a walk that meets its own
    // trail has found a circle.
    QVector<int> walk(customers.size(), -1); // number of the walk that visited
    for (int i = 0; i < customers.size(); ++i) {
        const Kundensatz& k = customers[i];
        (k.Active ? f.active : f.inactive)++;
        if (k.Von != 0 && !indexOf.contains(k.Von))
            f.unknownRecruiter.append(k.ID);
        if (k.Von == k.ID)
            f.ownRecruiter.append(k.ID);
        if (isOddPrice(k.Preis))
            f.oddPrices.append(k.ID);
    }
    for (int start = 0; start < customers.size(); ++start) {
        int at = start;
        while (at >= 0 && walk[at] < 0) {
            walk[at] = start;
            const Kundensatz& k = customers[at];
            at = (k.Von == 0 || k.Von == k.ID) ? -1 : indexOf.value(k.Von, -1);
        }
        if (at < 0 || walk[at] != start)
            continue;
        QVector<qint32> circle;
        int lowest = at;
        for (int c = at;;) {
            if (customers[c].ID < customers[lowest].ID)
                lowest = c;
            c = indexOf.value(customers[c].Von);
            if (c == at)
                break;
        }
        for (int c = lowest;;) {
            circle.append(customers[c].ID);
            c = indexOf.value(customers[c].Von);
            if (c == lowest)
                break;
        }
        f.circles.append(circle);
    }
    std::sort(f.circles.begin(), f.circles.end());
    return f;
}

QString reportText(const QVector<Kundensatz>& customers, const Findings& findings,
                   const QStringList& ignoredColumns)
{
    QHash<qint32, int> indexOf;
    indexOf.reserve(customers.size());
    for (int i = 0; i < customers.size(); ++i)
        indexOf.insert(customers[i].ID, i);
    auto customerOf = [&](qint32 id) -> const Kundensatz& { return customers[indexOf.value(id)]; };

    QStringList lines;
    lines << QStringLiteral("Kunden: %1, davon aktiv: %2, inaktiv: %3")
                 .arg(findings.total)
                 .arg(findings.active)
                 .arg(findings.inactive);

    QStringList entries;
    for (const qint32 id : findings.unknownRecruiter) {
        const Kundensatz& k = customerOf(id);
        entries << QStringLiteral("%1: Von %2").arg(who(k)).arg(k.Von);
    }
    section(lines, QStringLiteral("Von nennt keine vorhandene ID (so übernommen)"), entries);

    entries.clear();
    for (const qint32 id : findings.ownRecruiter)
        entries << who(customerOf(id));
    section(lines, QStringLiteral("Eigener Werber (Von gleich ID)"), entries);

    entries.clear();
    for (const QVector<qint32>& circle : findings.circles) {
        QStringList members;
        for (const qint32 id : circle)
            members << who(customerOf(id));
        members << QStringLiteral("ID %1").arg(circle.first());
        entries << members.join(QStringLiteral(" → "));
    }
    section(lines, QStringLiteral("Werbekreise (Kunde → sein Werber)"), entries);

    entries.clear();
    for (const qint32 id : findings.oddPrices) {
        const Kundensatz& k = customerOf(id);
        entries << QStringLiteral("%1: %2").arg(who(k), numbertext::fromDouble(k.Preis));
    }
    section(lines, QStringLiteral("Preise, die keine ganzen Cent sind"), entries);

    if (!ignoredColumns.isEmpty()) {
        lines << QString();
        lines << QStringLiteral("Nicht übernommene Spalten: %1")
                     .arg(ignoredColumns.join(QStringLiteral(", ")));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace import
