#include "core/numbers/numbertext.h"

#include <charconv>
#include <cmath>

namespace numbertext {

QString fromDouble(double value)
{
    if (std::isnan(value))
        return QStringLiteral("n. def.");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("+unendlich") : QStringLiteral("-unendlich");
    if (value == 0.0)
        return QStringLiteral("0");
    // to_chars writes what printf's %.15g writes in the C locale, much faster.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    for (QChar& c : text) {
        if (c == QLatin1Char('.'))
            c = QLatin1Char(',');
        else if (c == QLatin1Char('e'))
            c = QLatin1Char('E');
    }
    return text;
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

} // namespace

std::optional<double> toDouble(const QString& text)
{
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
