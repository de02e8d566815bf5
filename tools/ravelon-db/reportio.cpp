#include "reportio.h"

#include "core/messages/catalogue.h"
#include "core/messages/messages.h"

#include <QFileDevice>
#include <QRegularExpression>
#include <algorithm>

std::optional<accounting::Rates> ratesOf(const CommandIo& io)
{
    if (io.rates)
        return accounting::parseRates(*io.rates);
    const accounting::StoredRates stored = accounting::readStoredRates();
    if (stored.unusable)
        messages::show(*stored.unusable, messages::Icon::Warning);
    return stored.rates;
}

QString printable(QString text, bool crlf, bool keepPageBreaks)
{
    // The control characters are U+0000 to U+001F and U+007F to U+009F.
    text.removeIf([keepPageBreaks](QChar c) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || (keepPageBreaks && u == u'\f'))
            return false;
        return u < 0x20 || (u >= 0x7F && u <= 0x9F);
    });
    if (crlf)
        return text;
    // The preview's last line has no line end of its own, an empty one included.
    text.remove(QLatin1Char('\r'));
    return text + QLatin1Char('\n');
}

bool writeReport(CommandIo& io, const QString& text)
{
    io.out << text;
    io.out.flush();
    if (io.out.status() == QTextStream::Ok)
        return true;
    io.err << messages::text::outputNotWritable() << '\n';
    return false;
}

bool writeBytes(CommandIo& io, const QByteArray& bytes)
{
    io.out.flush();
    QIODevice* device = io.out.device();
    bool ok = device && device->write(bytes) == bytes.size();
    if (auto* file = qobject_cast<QFileDevice*>(device))
        ok = file->flush() && ok;
    if (!ok)
        io.err << messages::text::outputNotWritable() << '\n';
    return ok;
}

int failed(const store::Result& r, const QString& what, CommandIo& io)
{
    if (r.error.number == 0)
        io.err << r.error.description << '\n';
    else
        io.err << what << ' ' << r.error.description << '\n';
    return 1;
}

CustomerArgument::CustomerArgument(const QString& argument) : text(argument)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    isId = whole.match(argument).hasMatch();
    bool fits = false;
    const qint32 value = argument.toInt(&fits);
    if (isId && fits)
        id = value;
}

int noSuchCustomer(const CustomerArgument& who, CommandIo& io)
{
    io.err << (who.isId ? QStringLiteral("Es gibt keinen Kunden mit der ID %1.")
                        : QStringLiteral("Es gibt keinen Kunden mit der Kundennummer %1."))
                  .arg(who.text)
           << '\n';
    return 1;
}

const Kundensatz* recordNamed(const CustomerArgument& who, const QVector<Kundensatz>& rows,
                              CommandIo& io)
{
    std::optional<qint32> id = who.id;
    if (!who.isId) {
        std::vector<qint32> ids;
        for (const Kundensatz& k : rows) {
            if (k.KundenNummer == who.text)
                ids.push_back(k.ID);
        }
        id = onlyOne(who, ids, io);
        if (!id)
            return nullptr;
    }
    const auto at = id ? std::lower_bound(rows.cbegin(), rows.cend(), *id,
                                          [](const Kundensatz& k, qint32 v) { return k.ID < v; })
                       : rows.cend();
    if (at == rows.cend() || at->ID != *id) {
        noSuchCustomer(who, io);
        return nullptr;
    }
    return &*at;
}

void severalWithNumber(const CustomerArgument& who, const QStringList& ids, CommandIo& io)
{
    io.err << QStringLiteral("Die Kundennummer %1 haben mehrere Kunden, mit den IDs %2. Geben Sie "
                             "statt der Kundennummer die Interne ID an.")
                  .arg(who.text, ids.join(QStringLiteral(", ")))
           << '\n';
}
