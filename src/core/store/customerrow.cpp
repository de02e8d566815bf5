#include "core/store/customerrow.h"

#include "core/store/fieldaccess.h"

#include <algorithm>
#include <array>

namespace {

// The capitals of every character below 256, from QString::toUpper itself:
// one or two code units ("ß" gives "SS"), or none where it gives more.
struct Capital
{
    char16_t units[2] = {};
    qsizetype size = 0;
};

const std::array<Capital, 256>& latin1Capitals()
{
    static const std::array<Capital, 256> table = [] {
        std::array<Capital, 256> t;
        for (char16_t c = 0; c < 256; ++c) {
            const QString upper = QString(QChar(c)).toUpper();
            if (upper.size() <= 2) {
                t[c].size = upper.size();
                for (qsizetype i = 0; i < upper.size(); ++i)
                    t[c].units[i] = upper.at(i).unicode();
            }
        }
        return t;
    }();
    return table;
}

} // namespace

namespace {

// Appends text and the blanks that GetSpaces gives for it.
inline void appendFilled(QString& out, QStringView text, qsizetype width)
{
    static const QString Blanks(20, QLatin1Char(' '));
    out += text;
    const qsizetype blanks = text.size() < width ? width - text.size() : 1;
    out += QStringView(Blanks).first(blanks);
}

} // namespace

QString customerRow(const Kundensatz& k)
{
    QString row;
    row.reserve(48);
    appendCustomerRow(row, k);
    return row;
}

void appendCustomerRow(QString& out, const Kundensatz& k)
{
    appendFilled(out, k.Active ? QStringView(k.KundenNummer) : QStringView(), 10);
    appendFilled(out, k.Vorname, 13);
    appendFilled(out, k.Nachname, 20);
}

CustomerRowSearch::CustomerRowSearch(const QString& searchText)
    : m_needle(searchText.toUpper()), m_blanks(m_needle.contains(QLatin1Char(' ')))
{
    while (m_needle.contains(QChar(m_separator)))
        ++m_separator;
    m_text.resize(4096);
}

inline char16_t* CustomerRowSearch::room(qsizetype size)
{
    if (m_size + size > qsizetype(m_text.size())) [[unlikely]]
        m_text.resize(std::max(2 * m_text.size(), size_t(m_size + size)));
    return m_text.data() + m_size;
}

namespace {

// Writes the capitals of text at out, which has room for twice its length,
// and returns their end; nullptr when text holds a character beyond Latin-1.
// QString::toUpper maps every code point on its own, so the capitals of a
// text are the capitals of its characters one after the other.
inline char16_t* latin1CapitalsOf(QStringView text, char16_t* out)
{
    const std::array<Capital, 256>& capitals = latin1Capitals();
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= 256 || capitals[c].size == 0)
            return nullptr;
        out[0] = capitals[c].units[0];
        out[1] = capitals[c].units[1];
        out += capitals[c].size;
    }
    return out;
}

} // namespace

inline void CustomerRowSearch::appendColumn(QStringView text, int width, bool last)
{
    // The filling blanks as customerRow adds them, and a separator after
    // every column when they are left out.
    const qsizetype n = text.size();
    const qsizetype blanks = !m_blanks ? 0 : n < width ? width - n : 1;
    char16_t* out = room(2 * n + blanks + 1);
    char16_t* end = latin1CapitalsOf(text, out);
    if (!end) [[unlikely]] {
        const QString upper = text.toString().toUpper();
        out = room(upper.size() + blanks + 1);
        end = std::copy_n(reinterpret_cast<const char16_t*>(upper.utf16()), upper.size(), out);
    }
    end = std::fill_n(end, blanks, u' ');
    if (last || !m_blanks)
        *end++ = m_separator;
    m_size = end - m_text.data();
}

void CustomerRowSearch::append(const Kundensatz& k)
{
    m_starts.push_back(m_size);
    appendColumn(k.Active ? QStringView(k.KundenNummer) : QStringView(), 10, false);
    appendColumn(k.Vorname, 13, false);
    appendColumn(k.Nachname, 20, true);
}

void CustomerRowSearch::append(const QString& rowText)
{
    m_starts.push_back(m_size);
    const QString upper = rowText.toUpper();
    char16_t* end = std::copy_n(reinterpret_cast<const char16_t*>(upper.utf16()), upper.size(),
                                room(upper.size() + 1));
    *end++ = m_separator;
    m_size = end - m_text.data();
}

qsizetype CustomerRowSearch::firstMatch()
{
    // Each place of the needle's first character, found by the vectorised
    // character search, is compared with the rest of the needle.
    const QStringView text(m_text.data(), m_size);
    const QChar first = m_needle.front();
    const qsizetype rest = m_needle.size() - 1;
    const char16_t* needle = reinterpret_cast<const char16_t*>(m_needle.utf16()) + 1;
    qsizetype at = -1;
    for (qsizetype from = 0; from + rest < m_size; ++from) {
        from = text.indexOf(first, from);
        if (from < 0 || from + rest >= m_size)
            break;
        if (std::equal(needle, needle + rest, m_text.data() + from + 1)) {
            at = from;
            break;
        }
    }
    qsizetype row = -1;
    if (at >= 0)
        row = qsizetype(std::upper_bound(m_starts.cbegin(), m_starts.cend(), at) -
                        m_starts.cbegin()) -
              1;
    m_starts.clear();
    m_size = 0;
    return row;
}
