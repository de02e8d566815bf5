#pragma once

#include "core/store/kundensatz.h"

#include <QString>
#include <QStringView>

#include <vector>

// The row text of every customer list: the customer number (empty for a
// deactivated customer) filled to 10, the first name to 13, the last name to
// 20 characters, each column followed by at least one blank.
QString customerRow(const Kundensatz& k);
// Appends customerRow(k) to out without making it first, for reports that
// write many rows into one text.
void appendCustomerRow(QString& out, const Kundensatz& k);

// The search of the customer lists: which row's text, turned to capitals by
// QString::toUpper, contains the search text turned to capitals the same way
// ("strauss" finds "Strauß"). For a customer it finds what
// customerRow(k).toUpper().contains(...) finds, without making either text:
// the rows are queued, and a batch of them is searched at once.
class CustomerRowSearch
{
public:
    explicit CustomerRowSearch(const QString& searchText);

    // Queues the next row: a customer's, or one whose text is at hand.
    void append(const Kundensatz& k);
    void append(const QString& rowText);
    qsizetype queued() const { return qsizetype(m_starts.size()); }
    // Asks the processor for the texts of a customer that is queued soon:
    // they lie apart in memory, and fetching them one after the other takes
    // longer than the search itself.
    static void prefetch(const Kundensatz& k)
    {
#if defined(__GNUC__) || defined(__clang__)
        __builtin_prefetch(k.KundenNummer.constData());
        __builtin_prefetch(k.Vorname.constData());
        __builtin_prefetch(k.Nachname.constData());
#else
        Q_UNUSED(k);
#endif
    }
    // The first queued row that contains the search text, counted from the
    // first one queued; -1 when none. Empties the queue.
    qsizetype firstMatch();

private:
    // Appends the text in capitals, and with blanks also the blanks that
    // fill it to width.
    void appendColumn(QStringView text, int width, bool last);
    // Room for size more code units at the end of the queue.
    char16_t* room(qsizetype size);

    QString m_needle;
    // Whether the search text holds a blank: only then can it match across
    // the filling blanks, which are otherwise left out.
    bool m_blanks = false;
    // Ends every row in the queue; the search text never holds it, so no
    // match runs from one row into the next.
    char16_t m_separator = u'\n';
    std::vector<char16_t> m_text; // the queued rows in capitals
    qsizetype m_size = 0;
    std::vector<qsizetype> m_starts; // where each queued row starts
};
