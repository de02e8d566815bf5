#pragma once

#include <QDate>
#include <QString>

namespace bank {
struct TransferPlan;
struct Dateierstellung;
} // namespace bank

// The texts of the payout window's bank details and transfer file. An IBAN
// in a message is always masked down to its last four characters.
namespace banktext {

// Whose details the panel shows, "K1 Herr Otto Oben".
QString who(const QString& number, const QString& name);
QString noCustomer();
// The customer number typed names nobody, or several customers.
QString unknownNumber(const QString& number);
QString ambiguousNumber(const QString& number, int count);

QString stored(const QString& who, const QString& iban);
QString removeQuestion(const QString& who, const QString& iban);
QString removed(const QString& who);
QString nothingStored(const QString& who);

// The execution date lies before today.
QString executionPassed(const QDate& execution);
// The business's account in the settings boxes is not the stored one.
QString ownAccountUnsaved();
// Who the file leaves out, and whether it is to be made without them.
QString leftOutQuestion(const bank::TransferPlan& plan);
QString made(const bank::Dateierstellung& making, const QString& path);

} // namespace banktext
