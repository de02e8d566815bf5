#pragma once

#include "commands.h"

#include "core/rates/rates.h"
#include "core/store/kundensatz.h"
#include "core/store/result.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <limits>
#include <optional>

// What the commands that print reports share: the rates of the call, the
// customer a call names, and the way a report reaches standard output.

// The rates of --rates, or those of the settings store read without writing
// (missing or unreadable lines get their defaults); nullopt when --rates
// holds no four rates.
std::optional<accounting::Rates> ratesOf(const CommandIo& io);

// The report as a terminal may receive it: control characters other than the
// line breaks (and, with keepPageBreaks, the form feeds between pages) are
// removed, so that an escape sequence in a name cannot act on the terminal.
// With crlf the report keeps the preview's bytes (lines ending in CR LF, none
// after the last); without it every line ends with LF, the last one too.
QString printable(QString text, bool crlf, bool keepPageBreaks = false);

// Writes the report to standard output; false after a German message when
// the output refused it (a full disk, a closed pipe).
bool writeReport(CommandIo& io, const QString& text);
// The same for bytes written as they are (a CSV with its byte order mark).
bool writeBytes(CommandIo& io, const QByteArray& bytes);

// The message of a failed read or write: a refusal (number 0) in its own
// words, an engine's error after what it kept from happening; returns 1.
int failed(const store::Result& r, const QString& what, CommandIo& io);

// The customer a call names: a whole number is his internal ID, anything
// else his customer number.
struct CustomerArgument
{
    explicit CustomerArgument(const QString& argument);

    QString text;
    bool isId = false;
    std::optional<qint32> id; // unset for an ID that no customer can have
};

// The refusal for a customer no customer is; returns 1.
int noSuchCustomer(const CustomerArgument& who, CommandIo& io);

// The refusal for a customer number that several customers have, listing
// their IDs.
void severalWithNumber(const CustomerArgument& who, const QStringList& ids, CommandIo& io);

// The record of the customer the call names among rows in ascending ID;
// null after a German message when no customer or several are.
const Kundensatz* recordNamed(const CustomerArgument& who, const QVector<Kundensatz>& rows,
                              CommandIo& io);

// The ID of the one customer with that customer number, among the IDs that
// have it; nullopt after a German message when none or several have it.
template <typename Ids>
std::optional<qint32> onlyOne(const CustomerArgument& who, const Ids& ids, CommandIo& io)
{
    if (ids.size() == 1 && ids.front() >= 1 && ids.front() <= std::numeric_limits<qint32>::max())
        return qint32(ids.front());
    if (ids.size() <= 1) {
        noSuchCustomer(who, io);
        return std::nullopt;
    }
    QStringList listed;
    for (const auto id : ids)
        listed << QString::number(id);
    severalWithNumber(who, listed, io);
    return std::nullopt;
}
