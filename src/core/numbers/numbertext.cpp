#include "core/numbers/numbertext.h"

#include <charconv>
#include <cmath>

namespace numbertext {

namespace {

// The text of a finite value other than 0 in the C locale, as printf's %.15g
// writes it, with "e" turned to "E"; to_chars writes it much faster. Returns
// its length.
qsizetype cText(double value, char (&buffer)[64])
{
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return result.ptr - buffer;
}

// Writes the German form of the C text at out.
void writeGerman(const char* text, qsizetype size, QChar* out)
{
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        out[i] = QLatin1Char(c == '.' ? ',' : c == 'e' ? 'E' : c);
    }
}

} // namespace

QString fromDouble(double value)
{
    if (std::isnan(value))
        return QStringLiteral("n. def.");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("+unendlich") : QStringLiteral("-unendlich");
    if (value == 0.0)
        return QStringLiteral("0");
    char buffer[64];
    const qsizetype size = cText(value, buffer);
    QString text(size, Qt::Uninitialized);
    writeGerman(buffer, size, text.data());
    return text;
}

void appendDouble(QString& out, double value)
{
    if (!std::isfinite(value) || value == 0.0) {
        out += fromDouble(value);
        return;
    }
    char buffer[64];
    const qsizetype size = cText(value, buffer);
    const qsizetype at = out.size();
    out.resize(at + size);
    writeGerman(buffer, size, out.data() + at);
}

namespace {

// A plain decimal (an optional minus, digits and at most one point, at least
// one digit) is read by from_chars; it rounds correctly, as QString does.
std::optional<double> plainDecimal(const QString& t)
{
    char buffer[64];
    if (t.size() >= qsizetype(sizeof buffer))
        return std::nullopt;
    int digits = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c >= '0' && c <= '9')
            ++digits;
        else if (!(c == '.' || (c == '-' && i == 0)))
            return std::nullopt;
        buffer[i] = char(c);
    }
    double value = 0.0;
    const auto result = std::from_chars(buffer, buffer + t.size(), value);
    if (digits == 0 || result.ec != std::errc() || result.ptr != buffer + t.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

// What toDouble reads from a short plain decimal with a comma or a point,
// without copying the text; nullopt where the text needs the whole of
// toDouble, which gives the same for it.
std::optional<double> shortPlainDecimal(QStringView text)
{
    const QStringView t = text.trimmed();
    char buffer[64] = {};
    if (t.isEmpty() || t.size() >= qsizetype(sizeof buffer))
        return std::nullopt;
    int digits = 0;
    int separators = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == ',' || c == '.')
            ++separators;
        else if (!(c == '-' && i == 0))
            return std::nullopt;
        buffer[i] = c == ',' ? '.' : char(c);
    }
    double value = 0.0;
    const auto result = std::from_chars(buffer, buffer + t.size(), value);
    if (digits == 0 || separators > 1 || result.ec != std::errc() ||
        result.ptr != buffer + t.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> toDouble(const QString& text)
{
    if (const std::optional<double> fast = shortPlainDecimal(text))
        return fast;
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    int separators = 0;
    for (QChar& c : t) {
        if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            c = QLatin1Char('.');
            ++separators;
        }
    }
    if (separators > 1)
        return std::nullopt;
    if (const std::optional<double> plain = plainDecimal(t))
        return plain;
    bool ok = false;
    const double value = t.toDouble(&ok); // QString::toDouble is locale-independent (C)
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString fromDate(const QDate& date)
{
    if (!date.isValid())
        return QString();
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

std::optional<QDate> toDate(const QString& text)
{
    const QString t = text.trimmed();
    for (const QString& format : {QStringLiteral("dd.MM.yyyy"), QStringLiteral("d.M.yyyy")}) {
        const QDate date = QDate::fromString(t, format);
        if (date.isValid())
            return date;
    }
    return std::nullopt;
}

QString grouped(qint64 value)
{
    QString digits = QString::number(value);
    const qsizetype first = digits.startsWith(QLatin1Char('-')) ? 1 : 0;
    for (qsizetype i = digits.size() - 3; i > first; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    return digits;
}

int decimalKey(int keyAscii, const QString& text)
{
    if (keyAscii == '.' || keyAscii == ',')
        return text.contains(QLatin1Char(',')) ? 0 : ',';
    if ((keyAscii >= '0' && keyAscii <= '9') || keyAscii == 8)
        return keyAscii;
    return 0;
}

} // namespace numbertext
