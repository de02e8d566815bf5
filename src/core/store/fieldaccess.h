#pragma once

#include "core/store/result.h"

#include <QString>
#include <QVariant>

namespace store {
class CustomerRepository;
}

// The routines the windows use around the records of the repository.

// A field read: the value, or the engine's error of a read that failed.
struct FieldRead
{
    QVariant value;
    store::Result result;
};

// Reads a field of the record at this index: by position when ordinal is
// not 0, otherwise by name. Null reads as the empty text. A failed read
// (no such record, no such field) gives the error and an empty value (""
// as text, 0 as number).
FieldRead GetFeld(const store::CustomerRepository& customers, int index, const QString& name,
                  qint32 ordinal);

// The number of records; 0 when no store is open.
qint32 GetAnzahl(const store::CustomerRepository& customers);

// The blanks that fill text out to width; at least one blank.
QString GetSpaces(const QString& text, qint16 width);
