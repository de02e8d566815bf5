#include "core/server/pgrows.h"

#include "core/server/pgconnection.h"
#include "core/store/keycheck.h"
#include "core/store/loader.h"

#include <cstring>
#include <limits>

namespace server::pg {
namespace {

const char CopySignature[] = "PGCOPY\n\377\r\n";
constexpr int SignatureSize = 11;
constexpr int HeaderSize = SignatureSize + 8; // signature, flags, extension length

// Characters of valid UTF-8, as the server's char_length() counts them.
qsizetype characters(const char* data, int size)
{
    qsizetype n = 0;
    for (int i = 0; i < size; ++i)
        n += (uchar(data[i]) & 0xC0) != 0x80;
    return n;
}

bool isInt4(const Field& f)
{
    return f.size == 4;
}

// What a COPY in binary form sends: a header, then rows until the end mark.
// A row may in principle lie across two pieces of data; what is left of one
// piece waits for the next.
class CopyParser
{
public:
    CopyParser(QVector<Kundensatz>& rows, store::Misfits* misfits)
        : m_rows(rows), m_misfits(misfits)
    {
    }

    bool feed(const char* data, qsizetype size)
    {
        if (m_carry.isEmpty()) {
            const qsizetype used = parse(data, size);
            if (used < 0)
                return false;
            if (used < size)
                m_carry = QByteArray(data + used, size - used);
            return true;
        }
        m_carry.append(data, size);
        const qsizetype used = parse(m_carry.constData(), m_carry.size());
        if (used < 0)
            return false;
        m_carry.remove(0, used);
        return true;
    }

    bool finished() const { return m_ended && m_carry.isEmpty(); }
    const QString& fault() const { return m_fault; }

private:
    qsizetype fail(const QString& fault)
    {
        m_fault = fault;
        return -1;
    }

    // Bytes used, -1 on a fault.
    qsizetype parse(const char* p, qsizetype n)
    {
        qsizetype pos = 0;
        if (!m_header) {
            if (n < HeaderSize)
                return 0;
            if (std::memcmp(p, CopySignature, SignatureSize) != 0)
                return fail(QStringLiteral("Der Server sendet die Kunden in unbekannter Form."));
            const qint32 extension = readInt32(p + SignatureSize + 4);
            if (n < HeaderSize + extension)
                return 0;
            pos = HeaderSize + extension;
            m_header = true;
        }
        Field fields[RowFields];
        while (!m_ended && n - pos >= 2) {
            const qint16 count = readInt16(p + pos);
            if (count == -1) {
                m_ended = true;
                pos += 2;
                break;
            }
            if (count != RowFields)
                return fail(QStringLiteral("Der Server sendet die Kunden in unbekannter Form."));
            qsizetype q = pos + 2;
            bool whole = true;
            for (int i = 0; i < RowFields; ++i) {
                if (n - q < 4) {
                    whole = false;
                    break;
                }
                const qint32 size = readInt32(p + q);
                q += 4;
                if (size > 0 && n - q < size) {
                    whole = false;
                    break;
                }
                fields[i] = {p + q, size};
                if (size > 0)
                    q += size;
            }
            if (!whole)
                break;
            if (const store::Result read = m_reader.read(fields, m_rows, m_misfits); !read) {
                m_fault = read.error.description;
                return -1;
            }
            pos = q;
        }
        return pos;
    }

    QVector<Kundensatz>& m_rows;
    store::Misfits* m_misfits;
    RowReader m_reader;
    QByteArray m_carry;
    QString m_fault;
    bool m_header = false;
    bool m_ended = false;
};

void appendText(QByteArray& out, const QString& text)
{
    if (text.isNull()) {
        appendInt32(out, -1);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    appendInt32(out, qint32(bytes.size()));
    out.append(bytes);
}

void appendInt4Field(QByteArray& out, qint32 value)
{
    appendInt32(out, 4);
    appendInt32(out, value);
}

// One column of a record as a field of the binary COPY.
void appendColumn(QByteArray& out, const Kundensatz& k, int column)
{
    switch (kunden::column(column).kind) {
    case kunden::Kind::Key:
    case kunden::Kind::Reference:
        appendInt4Field(out, kunden::fieldOf<qint32>(k, column));
        break;
    case kunden::Kind::Flag:
        appendInt4Field(out, kunden::fieldOf<bool>(k, column) ? 1 : 0);
        break;
    case kunden::Kind::Text:
        appendText(out, kunden::fieldOf<QString>(k, column));
        break;
    case kunden::Kind::Number:
        appendInt32(out, 8);
        appendDouble(out, kunden::fieldOf<double>(k, column));
        break;
    case kunden::Kind::Date: {
        const QDate& date = kunden::fieldOf<QDate>(k, column);
        if (date.isValid())
            appendInt4Field(out, qint32(date.toJulianDay() - PgEpochJulianDay));
        else
            appendInt32(out, -1);
        break;
    }
    }
}

} // namespace

QString selectColumns()
{
    return kunden::columnNames(u", ") + QStringLiteral(", Version");
}

store::Result RowReader::read(const Field* f, QVector<Kundensatz>& rows, store::Misfits* misfits)
{
    const bool idWhole = isInt4(f[kunden::ID]);
    const qint32 id = idWhole ? readInt32(f[kunden::ID].data) : 0;
    const qint32 von = isInt4(f[kunden::Von]) ? readInt32(f[kunden::Von].data) : 0;
    if (store::Result keys =
            store::keyFault(idWhole, id, von, rows.isEmpty() ? 0 : rows.constLast().ID);
        !keys)
        return keys;
    Kundensatz k;
    kunden::Columns bent;
    // A table made without the store's checks may hold NULLs and values
    // beyond their column; they read as the file's would.
    for (int column = 0; column < kunden::FieldCount; ++column) {
        const Field& field = f[column];
        switch (kunden::column(column).kind) {
        case kunden::Kind::Key:
            kunden::fieldOf<qint32>(k, column) = id;
            break;
        case kunden::Kind::Flag: {
            const qint32 flag = isInt4(field) ? readInt32(field.data) : 0;
            kunden::fieldOf<bool>(k, column) = flag != 0;
            if (!isInt4(field) || (flag != 0 && flag != 1))
                bent |= kunden::flagOf(column);
            break;
        }
        case kunden::Kind::Text:
            if (field.size < 0)
                break;
            if (field.size > kunden::maxLength(column) &&
                characters(field.data, field.size) > kunden::maxLength(column))
                bent |= kunden::flagOf(column);
            kunden::fieldOf<QString>(k, column) =
                m_texts == Texts::Own ? QString::fromUtf8(field.data, field.size)
                                      : m_shared.text(column, field.data, field.size);
            break;
        case kunden::Kind::Number:
            if (field.size == 8)
                kunden::fieldOf<double>(k, column) = readDouble(field.data);
            else
                bent |= kunden::flagOf(column);
            break;
        case kunden::Kind::Date:
            if (isInt4(field)) {
                const qint32 days = readInt32(field.data);
                // The server's infinite dates are no dates of the record.
                if (days == std::numeric_limits<qint32>::max() ||
                    days == std::numeric_limits<qint32>::min())
                    bent |= kunden::flagOf(column);
                else
                    kunden::fieldOf<QDate>(k, column) =
                        QDate::fromJulianDay(PgEpochJulianDay + days);
            }
            break;
        case kunden::Kind::Reference:
            if (isInt4(field))
                kunden::fieldOf<qint32>(k, column) = readInt32(field.data);
            else
                bent |= kunden::flagOf(column);
            break;
        }
    }
    if (isInt4(f[VersionField]))
        k.rowVersion = readInt32(f[VersionField].data);
    if (bent && misfits)
        misfits->add(k.ID, bent);
    rows.append(std::move(k));
    return store::Result::done();
}

store::Result copyAll(PGconn* conn, QVector<Kundensatz>& rows, store::LoadDetail& detail,
                      PGresult** failed)
{
    *failed = nullptr;
    // Room for every row at once, from the server's own count of the table.
    {
        Result estimate(PQexec(conn, "SELECT reltuples::int8 FROM pg_catalog.pg_class "
                                     "WHERE oid = pg_catalog.to_regclass('kunden')"));
        if (succeeded(estimate.get(), PGRES_TUPLES_OK) && PQntuples(estimate.get()) == 1) {
            const qint64 n = QByteArray(PQgetvalue(estimate.get(), 0, 0)).toLongLong();
            if (n > 0)
                rows.reserve(store::tableRoom(n));
        }
    }
    const QByteArray sql = QStringLiteral("COPY (SELECT %1 FROM Kunden ORDER BY ID) TO STDOUT "
                                          "(FORMAT binary)")
                               .arg(selectColumns())
                               .toUtf8();
    Result start(PQexec(conn, sql.constData()));
    if (!succeeded(start.get(), PGRES_COPY_OUT)) {
        *failed = start.release();
        return store::Result::failed(store::EngineError());
    }
    CopyParser parser(rows, &detail.misfits);
    bool ok = true;
    for (;;) {
        char* buffer = nullptr;
        const int size = PQgetCopyData(conn, &buffer, 0);
        if (size < 0)
            break;
        if (ok && !parser.feed(buffer, size))
            ok = false; // read on to the end, so the connection stays usable
        PQfreemem(buffer);
    }
    Result end(PQgetResult(conn));
    while (PGresult* more = PQgetResult(conn))
        PQclear(more);
    if (!succeeded(end.get(), PGRES_COMMAND_OK)) {
        *failed = end.release();
        return store::Result::failed(store::EngineError());
    }
    if (!ok || !parser.finished()) {
        return store::Result::failed(
            store::ConversionError,
            parser.fault().isEmpty()
                ? QStringLiteral("Der Server hat die Kunden nicht vollständig gesendet.")
                : parser.fault());
    }
    return store::Result::done();
}

store::Result readResult(const PGresult* result, QVector<Kundensatz>& rows)
{
    if (PQnfields(result) != RowFields)
        return store::Result::failed(
            store::ConversionError,
            QStringLiteral("Der Server sendet die Kunden in unbekannter Form."));
    RowReader reader(RowReader::Texts::Own);
    Field fields[RowFields];
    const int count = PQntuples(result);
    for (int row = 0; row < count; ++row) {
        for (int i = 0; i < RowFields; ++i) {
            fields[i] = PQgetisnull(result, row, i)
                            ? Field{}
                            : Field{PQgetvalue(result, row, i), PQgetlength(result, row, i)};
        }
        if (store::Result read = reader.read(fields, rows, nullptr); !read)
            return read;
    }
    return store::Result::done();
}

bool copyIn(PGconn* conn, const QVector<Kundensatz>& records, PGresult** failed)
{
    *failed = nullptr;
    const QByteArray sql = QStringLiteral("COPY Kunden (%1) FROM STDIN (FORMAT binary)")
                               .arg(kunden::columnNames(u", "))
                               .toUtf8();
    Result start(PQexec(conn, sql.constData()));
    if (!succeeded(start.get(), PGRES_COPY_IN)) {
        *failed = start.release();
        return false;
    }
    constexpr qsizetype Chunk = 1 << 20;
    QByteArray out;
    out.reserve(Chunk + 4096);
    out.append(CopySignature, SignatureSize);
    appendInt32(out, 0);
    appendInt32(out, 0);
    bool sent = true;
    const auto flush = [&] {
        if (sent && !out.isEmpty())
            sent = PQputCopyData(conn, out.constData(), int(out.size())) == 1;
        out.clear();
    };
    for (const Kundensatz& k : records) {
        appendInt16(out, qint16(kunden::FieldCount));
        for (int column = 0; column < kunden::FieldCount; ++column)
            appendColumn(out, k, column);
        if (out.size() >= Chunk)
            flush();
        if (!sent)
            break;
    }
    appendInt16(out, -1);
    flush();
    PQputCopyEnd(conn, sent ? nullptr : "abgebrochen");
    Result end(PQgetResult(conn));
    while (PGresult* more = PQgetResult(conn))
        PQclear(more);
    if (!succeeded(end.get(), PGRES_COMMAND_OK)) {
        *failed = end.release();
        return false;
    }
    return true;
}

} // namespace server::pg
