#include "core/store/fieldaccess.h"

#include "core/messages/catalogue.h"
#include "core/store/repository.h"

namespace {

FieldRead failedRead(int number, const QString& description)
{
    return {QVariant(QString()), store::Result::failed(number, description)};
}

} // namespace

FieldRead GetFeld(const store::CustomerRepository& customers, int index, const QString& name,
                  qint32 ordinal)
{
    namespace text = messages::text;
    if (!customers.isOpen())
        return failedRead(store::ErrNotOpen, text::notOpen());
    const int column = ordinal != 0 ? int(ordinal) : kunden::columnOf(name);
    if (column < 0 || column >= kunden::FieldCount)
        return failedRead(store::ErrNoSuchField, text::noSuchField());
    if (index < 0 || index >= customers.count())
        return failedRead(store::ErrNoCurrentRecord, text::noCurrentRecord());
    const QVariant value = kunden::value(customers.record(index), column);
    if (value.isNull())
        return {QVariant(QString("")), store::Result::done()};
    return {value, store::Result::done()};
}

qint32 GetAnzahl(const store::CustomerRepository& customers)
{
    return customers.count();
}

QString GetSpaces(const QString& text, qint16 width)
{
    const qsizetype length = text.size();
    if (length < width)
        return QString(width - length, QLatin1Char(' '));
    return QStringLiteral(" ");
}
