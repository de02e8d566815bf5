#pragma once

#include "core/store/backend.h"
#include "core/store/kundensatz.h"
#include "core/store/loader.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <libpq-fe.h>

// Customer rows to and from the server in its binary form.
namespace server::pg {

// The columns the store reads: those of the record, then the row version.
inline constexpr int RowFields = kunden::FieldCount + 1;
inline constexpr int VersionField = kunden::FieldCount;

// "ID, Active, ..., Von, Version" for SELECT and COPY.
QString selectColumns();

// One value as the server sent it; size -1 for NULL.
struct Field
{
    const char* data = nullptr;
    int size = -1;
};

// Turns the server's binary values into records. When the whole table is
// read, repeated short texts (salutations, names) share one copy, as they do
// when the file is read; the few rows of a fetch get texts of their own, so
// that a row taken into the copy keeps no pool alive that the rest of the
// fetch left behind.
class RowReader
{
public:
    enum class Texts
    {
        Shared, // the whole table: repeated texts pooled
        Own     // a few rows: each text an allocation of its own
    };
    explicit RowReader(Texts texts = Texts::Shared) : m_texts(texts) {}

    // Appends the record of these fields, which must follow the rows read
    // before in ascending ID. Fails with the German fault (ConversionError)
    // when a value cannot stand in the record; misfits receives what does not
    // fit its column.
    store::Result read(const Field* fields, QVector<Kundensatz>& rows, store::Misfits* misfits);

private:
    Texts m_texts;
    store::TableTexts m_shared;
};

// Every row of Kunden in ascending ID, through one COPY in binary form. A
// statement the server refused is handed over in *failed, to be told apart
// from a lost connection; a value the record cannot hold is the result's
// error.
store::Result copyAll(PGconn* conn, QVector<Kundensatz>& rows, store::LoadDetail& detail,
                      PGresult** failed);

// The rows of a statement's result in binary form, which must hold the
// columns of selectColumns(); each text is a string of its own. Fails with
// the German fault (ConversionError) when a row cannot be read.
store::Result readResult(const PGresult* result, QVector<Kundensatz>& rows);

// Writes the records, keeping their IDs, through one COPY in binary form.
// On failure returns the server's result (or null when the connection failed).
bool copyIn(PGconn* conn, const QVector<Kundensatz>& records, PGresult** failed);

} // namespace server::pg
