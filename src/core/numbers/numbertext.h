#pragma once

#include <QDate>
#include <QString>

#include <optional>

// Number and date texts in German conventions, whatever the system locale:
// decimal comma, no thousands separator, up to 15 significant digits, no
// trailing zeros, exponent form as %.15G gives it. Dates read dd.MM.yyyy.
namespace numbertext {

QString fromDouble(double value);
// Appends fromDouble(value) to out without making it first.
void appendDouble(QString& out, double value);
// Reads a number written with a decimal comma (a point is accepted too);
// leading and trailing blanks are ignored. Empty or malformed text: nullopt.
std::optional<double> toDouble(const QString& text);
QString fromDate(const QDate& date);
// Reads a date written as fromDate writes it, "24.12.2026", or without the
// leading zeros, "4.1.2027"; leading and trailing blanks are ignored. Any
// other text, or a day the calendar does not have: nullopt.
std::optional<QDate> toDate(const QString& text);
// A whole number with a full stop between each group of three digits, as a
// limit is written in a message: 1.000.000.
QString grouped(qint64 value);

// The key filter of the boxes that take a decimal number (price, rates): the
// character code of a typed key and the box's text before it give the code to
// type. Digits and Backspace (8) pass, "." and "," become "," unless the text
// has a comma already, anything else gives 0, which discards the key.
int decimalKey(int keyAscii, const QString& text);

} // namespace numbertext
