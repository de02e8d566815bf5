#pragma once

#include "core/import/jetreader.h"

#include <QStringList>
#include <QVector>

// The columns of an old Kunden table, in their usual order.
QStringList kundenColumns();

// A row of an old Kunden table, in the order of kundenColumns().
QVector<jet::Value> oldRow(qint64 id, const char* vorname, const char* nachname, qint64 von = 0);

// The table as the old file holds it: its columns in the given order (names
// outside kundenColumns() are extra columns, read as null).
jet::Table oldTable(const QVector<QVector<jet::Value>>& rows,
                    const QStringList& order = kundenColumns());
