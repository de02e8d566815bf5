#include "core/accounting/overview.h"

#include "core/csv/csv.h"

#include "core/accounting/structure.h"
#include "core/concurrency/workers.h"
#include "core/numbers/numbertext.h"
#include "core/store/customerrow.h"

#include <algorithm>
#include <atomic>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace accounting {
namespace {

const QString Crlf = QStringLiteral("\r\n");
const QString Margin(20, QLatin1Char(' '));

// Every customer's total at once. In one depth-first pass over the recruiting
// trees, recruits in table order, each customer's refunds reach the four
// recruiters above him in the order in which their own drawings meet him, so
// every total is the same sum in the same order as a drawing's. Customers on
// or below a recruiting circle lie in no tree; they are walked one by one.
std::vector<double> allTotals(const RefundBases& bases, const RecruitIndex& index,
                              const Rates& rates)
{
    const int n = index.size();
    std::vector<double> total(size_t(n), 0.0);
    std::vector<bool> recruited(size_t(n), false);
    std::vector<bool> reached(size_t(n), false);
    for (int i = 0; i < n; ++i) {
        for (int r : index.recruitsOf(i))
            recruited[size_t(r)] = true;
    }
    std::vector<int> path;    // from the root down to the customer being visited
    std::vector<size_t> next; // the next recruit to visit on each level of path
    for (int root = 0; root < n; ++root) {
        if (recruited[size_t(root)])
            continue;
        reached[size_t(root)] = true;
        path.assign(1, root);
        next.assign(1, 0);
        while (!path.empty()) {
            const std::span<const int> recruits = index.recruitsOf(path.back());
            if (next.back() == recruits.size()) {
                path.pop_back();
                next.pop_back();
                continue;
            }
            const int v = recruits[next.back()++];
            reached[size_t(v)] = true;
            const size_t depth = path.size();
            const bool active = bases.isActive(v);
            const double rounded = active ? bases.rounded(v) : 0.0;
            for (size_t line = 1; line <= 4 && line <= depth; ++line)
                total[size_t(path[depth - line])] +=
                    active ? lineRefund(rounded, int(line), rates) : 0.0;
            path.push_back(v);
            next.push_back(0);
        }
    }
    for (int i = 0; i < n; ++i) {
        if (!reached[size_t(i)])
            total[size_t(i)] = totalRefund(bases, index, i, rates);
    }
    return total;
}

// Calls entry(record, refund text) for every customer of the overview among
// the records from..to, in table order: the active ones whose total shows
// neither empty nor "0".
template <class Entry>
void forEachEntry(const RefundBases& bases, const std::vector<double>& totals, int from, int to,
                  Entry&& entry)
{
    for (int i = from; i < to; ++i) {
        if (!bases.isActive(i))
            continue; // shows "0"
        const double total = totals[size_t(i)];
        if (total == 0.0)
            continue; // shows "0"
        const QString text = numbertext::fromDouble(total);
        if (text.isEmpty() || text == QLatin1String("0"))
            continue;
        entry(i, text);
    }
}

// The report's parts: the lines before the entries, an entry's line with its
// line break, and the lines after them.
void appendHeading(QString& text)
{
    text += Crlf + Margin +
            QStringLiteral("Kd.-Nr.   Vorname      Nachname         Rückvergütung") + Crlf + Crlf +
            Crlf;
}

void appendEntry(QString& text, const Kundensatz& k, const QString& refund)
{
    text += Margin;
    appendCustomerRow(text, k);
    text += QLatin1Char(' ');
    text += refund;
    text += Crlf;
}

// The lines of the overview's entries among some of the records, and the
// refund each shows, for the sum.
struct EntryPiece
{
    QString text;
    std::vector<double> refunds;
};
constexpr int PieceRows = 65536; // records a piece of the overview is written from

void appendSum(QString& text, double sum)
{
    text += Crlf;
    text += Crlf;
    text += Margin;
    text += QStringLiteral("Gesamtkosten : ");
    numbertext::appendDouble(text, sum);
    text += QStringLiteral(" €");
}

} // namespace

Overview computeOverview(const QVector<Kundensatz>& records, const RecruitIndex& index,
                         const Rates& rates)
{
    return computeOverview(RefundBases(records), index, rates);
}

Overview computeOverview(const RefundBases& bases, const RecruitIndex& index, const Rates& rates)
{
    Overview o;
    const std::vector<double> totals = allTotals(bases, index, rates);
    forEachEntry(bases, totals, 0, int(totals.size()), [&o](int record, const QString& text) {
        // The sum is that of the texts as they are shown.
        o.sum += numbertext::toDouble(text).value_or(0.0);
        o.entries.append(OverviewEntry{record, text});
    });
    return o;
}

QString overviewReport(const QVector<Kundensatz>& records, const Overview& overview)
{
    return overviewReport([&records](int record) -> const Kundensatz& { return records[record]; },
                          overview);
}

QString overviewReport(const RecordAt& recordAt, const Overview& overview)
{
    QString text;
    text.reserve(200 + overview.entries.size() * 90);
    appendHeading(text);
    for (const OverviewEntry& e : overview.entries)
        appendEntry(text, recordAt(e.record), e.refundText);
    appendSum(text, overview.sum);
    return text;
}

QString overviewReport(const QVector<Kundensatz>& records, const RecruitIndex& index,
                       const Rates& rates)
{
    const RefundBases bases(records);
    const std::vector<double> totals = allTotals(bases, index, rates);
    // The entries are written in pieces of the table, by a few threads at
    // once. Joined in table order, with the sum added up in that order, they
    // are what one pass writes.
    const int n = int(totals.size());
    const int pieceCount = std::max(1, (n + PieceRows - 1) / PieceRows);
    std::vector<EntryPiece> pieces(static_cast<size_t>(pieceCount));
    std::atomic<int> next{0};
    const auto write = [&] {
        for (int p = next++; p < pieceCount; p = next++) {
            const int from = p * PieceRows;
            const int to = std::min(n, from + PieceRows);
            EntryPiece& piece = pieces[size_t(p)];
            qsizetype lines = 0; // at most this many entries: those that may not show "0"
            for (int i = from; i < to; ++i)
                lines += bases.isActive(i) && totals[size_t(i)] != 0.0;
            piece.text.reserve(lines * 90);
            piece.refunds.reserve(size_t(lines));
            forEachEntry(bases, totals, from, to, [&](int record, const QString& refund) {
                piece.refunds.push_back(numbertext::toDouble(refund).value_or(0.0));
                appendEntry(piece.text, records[record], refund);
            });
        }
    };
    const int threads = std::min(pieceCount, concurrency::workerThreads(4));
    concurrency::runShared(threads, write);

    qsizetype size = 200;
    for (const EntryPiece& piece : pieces)
        size += piece.text.size();
    QString text;
    text.reserve(size);
    appendHeading(text);
    double sum = 0.0;
    for (EntryPiece& piece : pieces) {
        text += piece.text;
        piece.text = QString(); // let go at once: the report is not held twice
        for (const double refund : piece.refunds)
            sum += refund;
    }
    appendSum(text, sum);
#ifdef __GLIBC__
    // The pieces were made by the helpers in memory pools of their own,
    // which keep what is freed unless told to hand it back.
    if (threads > 1)
        malloc_trim(0);
#endif
    return text;
}

QString overviewCsv(const QVector<Kundensatz>& records, const Overview& overview)
{
    return overviewCsv([&records](int record) -> const Kundensatz& { return records[record]; },
                       overview);
}

QString overviewCsv(const RecordAt& recordAt, const Overview& overview)
{
    csv::Writer out({csv::Kind::Text, csv::Kind::Text, csv::Kind::Text, csv::Kind::Number});
    out.bytes().reserve(100 + overview.entries.size() * 50);
    for (const OverviewEntry& e : overview.entries) {
        const Kundensatz& k = recordAt(e.record);
        out.field(k.KundenNummer);
        out.field(k.Vorname);
        out.field(k.Nachname);
        out.field(e.refundText);
        out.endLine();
    }
    out.field(QStringLiteral("Gesamtkosten"));
    out.empty();
    out.empty();
    out.field(numbertext::fromDouble(overview.sum));
    out.endLine();
    return QChar(0xFEFF) + QString::fromUtf8(out.bytes()); // written as the byte order mark
}

} // namespace accounting
