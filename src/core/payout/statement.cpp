#include "core/payout/statement.h"

#include "core/csv/csv.h"
#include "core/numbers/numbertext.h"
#include "core/payout/plan.h"

#include <QStringList>

#include <algorithm>

namespace payout {
namespace {

const QString Crlf = QStringLiteral("\r\n");
constexpr int Indent = 4;

QString left(const QString& text, int width)
{
    return text.size() >= width ? text + QLatin1Char(' ') : text.leftJustified(width);
}

QString right(const QString& text, int width)
{
    return text.rightJustified(width);
}

QString fullName(const QString& vorname, const QString& nachname)
{
    return QStringList{vorname, nachname}.join(QLatin1Char(' ')).trimmed();
}

// The opening of every text of a run: the business's lines that are not
// empty, two empty lines, the heading.
QString opening(const Vorgaben& vorgaben, const QString& heading)
{
    QString text;
    for (const QString& line : vorgaben.Firma) {
        if (!line.trimmed().isEmpty())
            text += QString(Indent, QLatin1Char(' ')) + line + Crlf;
    }
    text += Crlf + Crlf + QString(Indent, QLatin1Char(' ')) + heading + Crlf + Crlf;
    return text;
}

QString runHeading(const QString& what, const Lauf* lauf, int nr)
{
    QString heading = QStringLiteral("%1 Nr. %2").arg(what).arg(nr);
    if (lauf)
        heading += QStringLiteral(" vom ") + numbertext::fromDate(lauf->Datum);
    if (lauf && lauf->Storno > 0)
        heading += QStringLiteral(" (Storno des Laufs Nr. %1)").arg(lauf->Storno);
    return heading;
}

// The columns of a statement's items: customer number, name, line, whole
// price, rate, amount; the reason follows after two blanks. With the longest
// reason a line is 92 characters, which a page takes in the reports' font.
constexpr int NumberWidth = 11;
constexpr int NameWidth = 30;
constexpr int LineWidth = 5;
constexpr int PriceWidth = 10;
constexpr int RateWidth = 9;
constexpr int AmountWidth = 13;
// Everything before a statement's amount column, and the payout list's.
constexpr int StatementLabelWidth = NumberWidth + NameWidth + LineWidth + PriceWidth + RateWidth;
constexpr int ListLabelWidth = 60;

// A label and an amount that ends where the amount column above it ends.
QString sumLine(const QString& label, qint64 cents, int labelWidth = ListLabelWidth)
{
    return QString(Indent, QLatin1Char(' ')) + left(label, labelWidth) +
           right(euroText(cents), AmountWidth + 1);
}

} // namespace

QString RecipientName::display() const
{
    return QStringList{Anrede, Vorname, Nachname}.join(QLatin1Char(' ')).simplified();
}

StatementFigures statementFigures(const Ledger& ledger, int lauf, qint32 empfaenger)
{
    StatementFigures f;
    // Nothing comes before the first run (balanceAfter takes 0 for all runs).
    f.forward = lauf > 1 ? balanceAfter(ledger, empfaenger, lauf - 1) : 0;
    for (const Posten& p : ledger.posten) {
        if (p.Lauf == lauf && p.Empfaenger == empfaenger)
            f.runSum += p.Betrag;
    }
    for (const Auszahlung& a : ledger.auszahlungen) {
        if (a.Lauf == lauf && a.Empfaenger == empfaenger)
            f.paid += a.Betrag;
    }
    return f;
}

QVector<qint32> recipientsOf(const Ledger& ledger, int lauf)
{
    QVector<qint32> ids;
    for (const Posten& p : ledger.posten) {
        if (p.Lauf == lauf)
            ids.append(p.Empfaenger);
    }
    for (const Auszahlung& a : ledger.auszahlungen) {
        if (a.Lauf == lauf)
            ids.append(a.Empfaenger);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

RecipientName recipientName(const Ledger& ledger, int lauf, qint32 empfaenger)
{
    // His payout up to the run, else an item that names him as a customer.
    RecipientName name;
    int at = 0;
    for (const Auszahlung& a : ledger.auszahlungen) {
        if (a.Empfaenger == empfaenger && a.Lauf <= lauf && a.Lauf >= at) {
            at = a.Lauf;
            name = {a.KundenNummer, a.Anrede, a.Vorname, a.Nachname};
        }
    }
    if (at > 0)
        return name;
    for (const Posten& p : ledger.posten) {
        if (p.Kunde == empfaenger && p.Lauf <= lauf && p.Lauf >= at) {
            at = p.Lauf;
            name = {p.KundenNummer, QString(), p.Vorname, p.Nachname};
        }
    }
    return name;
}

namespace {

// What one recipient's statement of a run is made of.
struct StatementParts
{
    RecipientName name;
    std::vector<const Posten*> rows; // his items of the run, in the ledger's order
    StatementFigures figures;
};

QString statementFrom(const Ledger& ledger, const Vorgaben& vorgaben, int lauf, qint32 empfaenger,
                      const StatementParts& parts)
{
    const RecipientName& name = parts.name;
    QString text =
        opening(vorgaben, runHeading(QStringLiteral("Abrechnung"), ledger.lauf(lauf), lauf));
    const QString pad(Indent, QLatin1Char(' '));
    text += pad + QStringLiteral("Kunde ") +
            (name.KundenNummer.isEmpty() ? QStringLiteral("(ID %1)").arg(empfaenger)
                                         : name.KundenNummer) +
            QStringLiteral("  ") + name.display() + Crlf + Crlf;
    text += pad + left(QStringLiteral("Kd-Nr."), NumberWidth) +
            left(QStringLiteral("Name"), NameWidth) + right(QStringLiteral("Linie"), LineWidth) +
            right(QStringLiteral("Preis"), PriceWidth) + right(QStringLiteral("Satz"), RateWidth) +
            right(QStringLiteral("Betrag"), AmountWidth) + Crlf;
    for (const Posten* p : parts.rows) {
        text += pad + left(p->KundenNummer, NumberWidth) +
                left(fullName(p->Vorname, p->Nachname), NameWidth) +
                right(QString::number(p->Linie), LineWidth) +
                right(QString::number(p->Preis), PriceWidth) +
                right(numbertext::fromDouble(p->Satz) + QStringLiteral(" %"), RateWidth) +
                right(euroText(p->Betrag), AmountWidth) + QStringLiteral("  ") +
                grundText(p->grund) + Crlf;
    }
    const StatementFigures& f = parts.figures;
    const int w = StatementLabelWidth - 1;
    text += Crlf + sumLine(QStringLiteral("Summe des Laufs"), f.runSum, w) + Crlf;
    text += sumLine(QStringLiteral("Übertrag aus früheren Läufen"), f.forward, w) + Crlf;
    text += sumLine(QStringLiteral("Auszahlung"), f.paid, w) + Crlf;
    text += sumLine(QStringLiteral("Übertrag auf den nächsten Lauf"), f.carried(), w);
    return text;
}

// The parts of every recipient of a run, from one pass over each table:
// his name by the rule of recipientName, his items and his figures.
std::vector<StatementParts> partsOfRun(const Ledger& ledger, int lauf,
                                       const QVector<qint32>& recipients)
{
    std::vector<StatementParts> parts(size_t(recipients.size()));
    const auto at = [&](qint32 id) -> StatementParts* {
        const auto it = std::lower_bound(recipients.cbegin(), recipients.cend(), id);
        return it != recipients.cend() && *it == id ? &parts[size_t(it - recipients.cbegin())]
                                                    : nullptr;
    };
    std::vector<int> namedFrom(parts.size(), 0); // the run his name comes from
    std::vector<bool> paid(parts.size(), false); // named from a payout
    for (const Auszahlung& a : ledger.auszahlungen) {
        StatementParts* r = a.Lauf <= lauf ? at(a.Empfaenger) : nullptr;
        if (!r)
            continue;
        const size_t i = size_t(r - parts.data());
        if (a.Lauf < lauf)
            r->figures.forward -= a.Betrag;
        else
            r->figures.paid += a.Betrag;
        if (a.Lauf >= namedFrom[i]) {
            namedFrom[i] = a.Lauf;
            paid[i] = true;
            r->name = {a.KundenNummer, a.Anrede, a.Vorname, a.Nachname};
        }
    }
    for (const Posten& p : ledger.posten) {
        if (p.Lauf > lauf)
            continue;
        if (StatementParts* r = at(p.Empfaenger)) {
            if (p.Lauf < lauf) {
                r->figures.forward += p.Betrag;
            } else {
                r->figures.runSum += p.Betrag;
                r->rows.push_back(&p);
            }
        }
        if (StatementParts* named = at(p.Kunde)) {
            const size_t i = size_t(named - parts.data());
            if (!paid[i] && p.Lauf >= namedFrom[i]) {
                namedFrom[i] = p.Lauf;
                named->name = {p.KundenNummer, QString(), p.Vorname, p.Nachname};
            }
        }
    }
    return parts;
}

} // namespace

QVector<Recipient> recipientsNamed(const Ledger& ledger, int lauf)
{
    const QVector<qint32> ids = recipientsOf(ledger, lauf);
    const std::vector<StatementParts> parts = partsOfRun(ledger, lauf, ids);
    QVector<Recipient> recipients;
    recipients.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const StatementParts& p = parts[size_t(i)];
        recipients.append({ids[i], p.name, p.figures.paid});
    }
    return recipients;
}

QString statementText(const Ledger& ledger, const Vorgaben& vorgaben, int lauf, qint32 empfaenger)
{
    const std::vector<StatementParts> parts = partsOfRun(ledger, lauf, {empfaenger});
    return statementFrom(ledger, vorgaben, lauf, empfaenger, parts.front());
}

QString allStatementsText(const Ledger& ledger, const Vorgaben& vorgaben, int lauf)
{
    const QVector<qint32> recipients = recipientsOf(ledger, lauf);
    const std::vector<StatementParts> parts = partsOfRun(ledger, lauf, recipients);
    QString text;
    for (qsizetype i = 0; i < recipients.size(); ++i) {
        if (i > 0)
            text += Crlf + PageBreak;
        text += statementFrom(ledger, vorgaben, lauf, recipients[i], parts[size_t(i)]);
    }
    return text;
}

QString payoutListText(const Ledger& ledger, const Vorgaben& vorgaben, int lauf)
{
    QString text = opening(
        vorgaben, runHeading(QStringLiteral("Auszahlungen des Laufs"), ledger.lauf(lauf), lauf));
    const QString pad(Indent, QLatin1Char(' '));
    qint64 sum = 0;
    for (const Auszahlung& a : ledger.auszahlungen) {
        if (a.Lauf != lauf)
            continue;
        text += pad + left(a.KundenNummer, NumberWidth) +
                left(fullName(a.Vorname, a.Nachname), ListLabelWidth - NumberWidth) +
                right(euroText(a.Betrag), AmountWidth + 1) + Crlf;
        sum += a.Betrag;
    }
    text += Crlf + sumLine(QStringLiteral("Summe"), sum);
    return text;
}

QByteArray payoutListCsv(const Ledger& ledger, int lauf)
{
    csv::Writer w({csv::Kind::Text, csv::Kind::Text, csv::Kind::Text, csv::Kind::Number});
    qint64 sum = 0;
    for (const Auszahlung& a : ledger.auszahlungen) {
        if (a.Lauf != lauf)
            continue;
        w.field(a.KundenNummer);
        w.field(a.Vorname);
        w.field(a.Nachname);
        w.field(euroText(a.Betrag));
        w.endLine();
        sum += a.Betrag;
    }
    w.field(QStringLiteral("Summe"));
    w.empty();
    w.empty();
    w.field(euroText(sum));
    w.endLine();
    return csv::start() + w.bytes();
}

QString statementsFileName(const Lauf& lauf)
{
    return QStringLiteral("Abrechnungen Nr. %1 %2.pdf")
        .arg(lauf.Nr)
        .arg(numbertext::fromDate(lauf.Datum));
}

} // namespace payout
