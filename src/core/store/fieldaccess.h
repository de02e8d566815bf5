#pragma once

#include <QString>
#include <QVariant>

// The routines every window uses around the shared recordset.

// Reads a field of the current record: by position when ordinal is not 0,
// otherwise by name. Null reads as the empty text. A failed read shows the
// read-error message and returns an empty value ("" as text, 0 as number).
QVariant GetFeld(const QString& name, qint32 ordinal);

// Counts the records and leaves the cursor on the first one; 0 on any failure.
qint32 GetAnzahl();

// The blanks that fill text out to width; at least one blank.
QString GetSpaces(const QString& text, qint16 width);
