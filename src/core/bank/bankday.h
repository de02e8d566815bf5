#pragma once

#include <QDate>

// The days on which banks execute a SEPA transfer.
namespace bank {

// True for a day from Monday to Friday that is no TARGET2 holiday:
// 1 January, Good Friday, Easter Monday, 1 May, 25 and 26 December.
bool isBankWorkingDay(const QDate& day);
// The first bank working day after today.
QDate nextBankWorkingDay(const QDate& today);

} // namespace bank
