#pragma once

#include "core/store/result.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

// The file of SEPA credit transfers that a bank's program takes: one
// ISO 20022 message pain.001.001.09, one payment block in euros.
namespace bank {

// The largest amount one transfer may carry, in cents: 999.999.999,99 €.
inline constexpr qint64 MaxTransferCents = 99'999'999'999;

struct Transfer
{
    qint64 cents = 0; // more than 0
    QString creditorName;
    QString iban;
    QString bic; // empty when not known
    QString endToEndId;
    QString remittance; // none when empty
};

struct TransferMessage
{
    QString messageId;  // also the payment block's id
    QDateTime created;  // written as local time, without a zone
    QString debtorName; // also the initiating party
    QString debtorIban;
    QString debtorBic; // empty when not known
    QDate executionDate;
    bool batchBooking = true;
    QVector<Transfer> transfers;
};

// The message as UTF-8 XML, the same bytes for the same message. Names and
// the remittance text go through sepaText (names cut to MaxNameLength);
// IBANs and BICs are written normalised. Refused, with number 0 and a German
// reason, when there is no transfer, an amount is not above 0 or above
// MaxTransferCents, an IBAN or a given BIC is refused, a name is left empty,
// an id is no good id (isSepaId) or a date is missing.
struct TransferXml
{
    store::Result result;
    QByteArray xml;
};
TransferXml transferXml(const TransferMessage& message);

// Writes the bytes as the whole file, never half of it (through QSaveFile),
// readable and writable by its owner alone (0600). The SHA-256 of the bytes
// in lower-case hex, or a failure with number 0 and the German reason.
struct WrittenFile
{
    store::Result result;
    QString sha256;
};
WrittenFile writeTransferFile(const QString& path, const QByteArray& bytes);

} // namespace bank
