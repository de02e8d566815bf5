#pragma once

#include "core/settings/appsettings.h"

#include <QString>

#include <array>
#include <optional>

namespace accounting {

// The percentages of lines 1 to 4 below a customer (7 means 7 %).
struct Rates
{
    std::array<double, 4> line{};
    // The rate of line 1 to 4.
    double of(int lineNumber) const { return line[size_t(lineNumber - 1)]; }
};

// "7", "4", "3" and "2".
QString defaultRateText(int lineNumber);
Rates defaultRates();

// The rates as the settings store holds them, read without writing: a line
// whose key is missing, whose text is no number, or whose number is no rate
// (negative, or beyond bounds::MaxRate) gets its default and is marked in
// replaced.
struct StoredRates
{
    Rates rates;
    std::array<bool, 4> replaced{};
    // The warning that the settings file cannot be opened, when this read
    // was the first access of the run to find it.
    std::optional<QString> unusable;
    bool anyReplaced() const;
};
StoredRates readStoredRates();

// Four German number texts separated by semicolons ("7;4;3;2,5"); nullopt
// unless there are exactly four rates (bounds::isRate).
std::optional<Rates> parseRates(const QString& text);

// The rates the program computes with; 0 until the loaded rates are set.
Rates currentRates();
void setCurrentRates(const Rates& rates);

// The information message shown when defaults had to be written.
QString resetMessageText();

// What loading the rates came to, for the caller to show.
struct RatesLoad
{
    Rates rates;
    // The settings file cannot be opened, and this load was the first
    // access of the run to find it: its warning. Nothing was written.
    std::optional<QString> unusable;
    // Lines were missing or held no rate, and their defaults were written
    // back: the reset message is due.
    bool defaultsWritten = false;
    // The write of the defaults; when it failed, the store's warning.
    appsettings::WriteResult written;
};

// Reads the four line rates from the settings store. Lines that are
// missing or hold no rate get their default, which is written back; when
// the settings file cannot be opened at all nothing is written. Shows
// nothing and sets nothing in force: the caller tells what the result
// says, then makes its rates the current ones.
RatesLoad loadRates();

} // namespace accounting
