#pragma once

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
    bool anyReplaced() const;
};
StoredRates readStoredRates();

// Four German number texts separated by semicolons ("7;4;3;2,5"); nullopt
// unless there are exactly four rates (bounds::isRate).
std::optional<Rates> parseRates(const QString& text);

// The rates the program computes with; 0 until LoadSettings has run.
Rates currentRates();
void setCurrentRates(const Rates& rates);

// The information message shown when defaults had to be written.
QString resetMessageText();

} // namespace accounting

// Loads the four line rates from the settings store into currentRates().
// Lines that are missing or hold no rate get their default, which is
// written back, and the reset message is shown once; when the write fails
// the store's message is shown instead, and when the settings file cannot
// be opened at all nothing is written. Called at start-up, by the
// accounting window's load and by the settings window's OK.
void LoadSettings();
