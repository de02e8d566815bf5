#include "core/rates/rates.h"

#include "core/numbers/bounds.h"
#include "core/numbers/numbertext.h"
#include "core/settings/appsettings.h"

#include <QStringList>

#include <map>

namespace accounting {
namespace {

Rates g_current;

// A rate text the refunds can be computed with: a number within bounds::isRate.
std::optional<double> rateValue(const QString& text)
{
    const std::optional<double> value = numbertext::toDouble(text);
    if (!value || !bounds::isRate(*value))
        return std::nullopt;
    return value;
}

} // namespace

QString defaultRateText(int lineNumber)
{
    static const char* const texts[] = {"7", "4", "3", "2"};
    return QString::fromLatin1(texts[lineNumber - 1]);
}

Rates defaultRates()
{
    return Rates{{7.0, 4.0, 3.0, 2.0}};
}

bool StoredRates::anyReplaced() const
{
    for (bool r : replaced) {
        if (r)
            return true;
    }
    return false;
}

StoredRates readStoredRates()
{
    StoredRates result;
    const Rates defaults = defaultRates();
    for (int line = 1; line <= 4; ++line) {
        const std::optional<QString> text = appsettings::rateText(line);
        const std::optional<double> value = text ? rateValue(*text) : std::optional<double>();
        result.replaced[size_t(line - 1)] = !value.has_value();
        result.rates.line[size_t(line - 1)] = value.value_or(defaults.of(line));
    }
    result.unusable = appsettings::takeNotice();
    return result;
}

std::optional<Rates> parseRates(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    if (parts.size() != 4)
        return std::nullopt;
    Rates rates;
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> value = rateValue(parts[i]);
        if (!value)
            return std::nullopt;
        rates.line[size_t(i)] = *value;
    }
    return rates;
}

Rates currentRates()
{
    return g_current;
}

void setCurrentRates(const Rates& rates)
{
    g_current = rates;
}

QString resetMessageText()
{
    return QStringLiteral("Rabatt wurde auf Standarteinstellungen eingestellt !\r\n"
                          "Linie1: 7%, Line2: 4%, Linie3: 3%, Linie4: 2%");
}

RatesLoad loadRates()
{
    const StoredRates stored = readStoredRates();
    RatesLoad load;
    load.rates = stored.rates;
    load.unusable = stored.unusable;
    // A settings file that cannot be opened has its warning; the defaults
    // apply and nothing is written. A write that fails has the store's
    // warning, and then no defaults were set in the file.
    if (stored.anyReplaced() && appsettings::usable()) {
        std::map<int, QString> defaults;
        for (int line = 1; line <= 4; ++line) {
            if (stored.replaced[size_t(line - 1)])
                defaults[line] = defaultRateText(line);
        }
        load.written = appsettings::setRateTexts(defaults);
        load.defaultsWritten = load.written.stored;
    }
    return load;
}

} // namespace accounting
