#include "common/numbertext.h"

#include <cmath>
#include <cstdio>

namespace numbertext {

QString fromDouble(double value)
{
    if (std::isnan(value))
        return QStringLiteral("n. def.");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("+unendlich") : QStringLiteral("-unendlich");
    if (value == 0.0)
        return QStringLiteral("0");
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    QString text = QString::fromLatin1(buffer);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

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

} // namespace numbertext
