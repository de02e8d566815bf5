#pragma once

#include <cmath>

// The range of the amounts the refunds are computed from. A line's refund is
// the price rounded to whole euros times the line's rate / 100, so within
// these bounds one refund is at most 1e12 * 1000 / 100 = 1e13 euros: its
// whole euros and cents fit the 15 significant digits a number is shown with
// (numbertext::fromDouble), and a double holds every whole euro of it
// exactly (2^53 is about 9e15). A customer's total adds at most four lines of
// every one of at most 2^31 customers (an ID is 32 bits), and the overview's
// sum of all totals counts each customer's price on at most four lines: both
// stay below 4 * 2^31 * 1e13, about 8.6e22, finite by far (a double reaches
// 1.8e308). So every refund and every sum is shown as a number, and read
// back from its text, never as "+unendlich" or "n. def.".
namespace bounds {

// The largest price either way, in euros. A negative price is kept: it is
// a credit (a return booked against the customer), and its refunds lower
// the recruiters' totals. Only its size is bounded, as a positive price's.
inline constexpr double MaxPrice = 1e12;

// The largest line rate, in percent. Rates above 100 % are valid; every
// rate the settings window lets one type (three characters, at most 999)
// lies within this bound. A rate is never negative.
inline constexpr double MaxRate = 1000.0;

inline bool isPrice(double value)
{
    return std::isfinite(value) && std::fabs(value) <= MaxPrice;
}

inline bool isRate(double value)
{
    return std::isfinite(value) && value >= 0.0 && value <= MaxRate;
}

} // namespace bounds
