#include "core/csv/csv.h"

#include <algorithm>

namespace csv {
namespace {

// The length of the control character that starts at i: a C0 control other
// than tab, LF and CR, DEL, or a C1 control (U+0080 to U+009F, two bytes in
// UTF-8); 0 for any other character.
qsizetype controlAt(QByteArrayView s, qsizetype i)
{
    const auto c = uchar(s[i]);
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r' ? 0 : 1;
    if (c == 0x7F)
        return 1;
    if (c == 0xC2 && i + 1 < s.size() && uchar(s[i + 1]) >= 0x80 && uchar(s[i + 1]) <= 0x9F)
        return 2;
    return 0;
}

bool startsFormula(QByteArrayView s)
{
    if (s.isEmpty())
        return false;
    const char c = s[0];
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

} // namespace

QByteArray start()
{
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

QByteArray lineEnd()
{
    return QByteArrayLiteral("\r\n");
}

void appendField(QByteArray& line, Kind kind, QByteArrayView utf8)
{
    const bool text = kind == Kind::Text;
    // Most fields hold none of the bytes that need a closer look; they are
    // copied as they are.
    bool plain = !(text && startsFormula(utf8));
    for (qsizetype i = 0; i < utf8.size() && plain; ++i) {
        const auto c = uchar(utf8[i]);
        plain = c >= 0x20 && c != ';' && c != '"' && !(text && (c == 0x7F || c == 0xC2));
    }
    if (plain) {
        line.append(utf8);
        return;
    }

    QByteArray cleaned;
    if (text) {
        cleaned.reserve(utf8.size());
        for (qsizetype i = 0; i < utf8.size();) {
            const qsizetype skip = controlAt(utf8, i);
            if (skip == 0)
                cleaned.append(utf8[i++]);
            else
                i += skip;
        }
        utf8 = cleaned;
    }
    const bool guard = text && startsFormula(utf8);
    const bool quote = std::any_of(utf8.begin(), utf8.end(), [](char c) {
        return c == ';' || c == '"' || c == '\n' || c == '\r';
    });
    if (!quote) {
        if (guard)
            line.append('\'');
        line.append(utf8);
        return;
    }
    line.append('"');
    if (guard)
        line.append('\'');
    for (const char c : utf8) {
        if (c == '"')
            line.append('"');
        line.append(c);
    }
    line.append('"');
}

Writer::Writer(std::vector<Kind> columns) : m_columns(std::move(columns)) {}

void Writer::headings(const QStringList& names)
{
    for (const QString& name : names) {
        separate();
        appendField(m_bytes, Kind::Text, name.toUtf8());
    }
    endLine();
}

void Writer::field(QByteArrayView utf8)
{
    const Kind kind = m_column < m_columns.size() ? m_columns[m_column] : Kind::Text;
    separate();
    appendField(m_bytes, kind, utf8);
}

void Writer::empty()
{
    separate();
}

void Writer::endLine()
{
    m_bytes.append(lineEnd());
    m_column = 0;
}

void Writer::separate()
{
    if (m_column++ > 0)
        m_bytes.append(';');
}

} // namespace csv
