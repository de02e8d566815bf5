#include "core/import/rowframes.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#include <functional>

namespace rowframes {
namespace {

constexpr char HeadKind = 'H';
constexpr char RowKind = 'R';
constexpr char EndKind = 'E';
constexpr char ErrorKind = 'X';
constexpr char NoTableKind = 'N';

// No frame is longer: a longer length is taken as damage, not as a reason
// to wait for more bytes.
constexpr quint32 MaxFrame = 64u << 20;
constexpr int MaxColumns = 4096;

enum Tag : quint8
{
    NullTag,
    TextTag,
    IntegerTag,
    FloatTag,
    CurrencyTag,
    DateTimeTag,
    InvalidDateTimeTag,
    BoolTag,
};

QByteArray framed(char kind, const std::function<void(QDataStream&)>& write)
{
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << quint8(kind);
        if (write)
            write(out);
    }
    QByteArray frame(4, '\0');
    qToBigEndian(quint32(payload.size()), frame.data());
    return frame + payload;
}

void writeValue(QDataStream& out, const jet::Value& value)
{
    struct Write
    {
        QDataStream& out;
        void operator()(std::monostate) const { out << quint8(NullTag); }
        void operator()(const QString& s) const { out << quint8(TextTag) << s; }
        void operator()(qint64 i) const { out << quint8(IntegerTag) << i; }
        void operator()(double d) const { out << quint8(FloatTag) << d; }
        void operator()(jet::Currency c) const { out << quint8(CurrencyTag) << c.tenThousandths; }
        void operator()(const QDateTime& t) const
        {
            if (t.isValid())
                out << quint8(DateTimeTag) << t.toMSecsSinceEpoch();
            else
                out << quint8(InvalidDateTimeTag);
        }
        void operator()(bool b) const { out << quint8(BoolTag) << b; }
    };
    std::visit(Write{out}, value);
}

bool readValue(QDataStream& in, jet::Value& value)
{
    quint8 tag = 0;
    in >> tag;
    switch (tag) {
    case NullTag:
        value = std::monostate();
        break;
    case TextTag: {
        QString s;
        in >> s;
        value = s;
        break;
    }
    case IntegerTag: {
        qint64 i = 0;
        in >> i;
        value = i;
        break;
    }
    case FloatTag: {
        double d = 0;
        in >> d;
        value = d;
        break;
    }
    case CurrencyTag: {
        qint64 c = 0;
        in >> c;
        value = jet::Currency{c};
        break;
    }
    case DateTimeTag: {
        qint64 ms = 0;
        in >> ms;
        value = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        break;
    }
    case InvalidDateTimeTag:
        value = QDateTime();
        break;
    case BoolTag: {
        bool b = false;
        in >> b;
        value = b;
        break;
    }
    default:
        return false;
    }
    return in.status() == QDataStream::Ok;
}

} // namespace

QByteArray head(const jet::Table& table)
{
    return framed(HeadKind, [&](QDataStream& out) {
        out << table.name << table.declaredRows << qint32(table.columns.size());
        for (const jet::Column& c : table.columns)
            out << c.name << qint32(c.type) << qint32(c.size);
    });
}

QByteArray row(const QVector<jet::Value>& values)
{
    return framed(RowKind, [&](QDataStream& out) {
        out << qint32(values.size());
        for (const jet::Value& v : values)
            writeValue(out, v);
    });
}

QByteArray end(qint64 rows)
{
    return framed(EndKind, [&](QDataStream& out) { out << rows; });
}

QByteArray error(const QString& message)
{
    return framed(ErrorKind, [&](QDataStream& out) { out << message; });
}

QByteArray noTable()
{
    return framed(NoTableKind, {});
}

bool Decoder::feed(const QByteArray& bytes)
{
    if (m_broken)
        return false;
    m_buffer.append(bytes);
    while (m_buffer.size() - m_offset >= 4) {
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_offset);
        if (length == 0 || length > MaxFrame) {
            m_broken = true;
            return false;
        }
        if (m_buffer.size() - m_offset - 4 < qsizetype(length))
            break;
        const QByteArray frame = m_buffer.mid(m_offset + 4, length);
        m_offset += 4 + length;
        if (!take(frame)) {
            m_broken = true;
            return false;
        }
    }
    if (m_offset > 0 && m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    } else if (m_offset > (1 << 20)) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    return true;
}

bool Decoder::take(const QByteArray& frame)
{
    if (m_done)
        return false; // nothing may follow the last frame
    QDataStream in(frame);
    in.setVersion(QDataStream::Qt_6_4);
    quint8 kind = 0;
    in >> kind;
    switch (char(kind)) {
    case HeadKind: {
        if (m_hasHead)
            return false;
        qint32 count = 0;
        in >> m_table.name >> m_table.declaredRows >> count;
        if (count < 0 || count > MaxColumns)
            return false;
        for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            jet::Column c;
            qint32 type = 0;
            qint32 size = 0;
            in >> c.name >> type >> size;
            if (type < 0 || type > qint32(jet::ColumnType::Unsupported))
                return false;
            c.type = jet::ColumnType(type);
            c.size = size;
            m_table.columns.append(c);
        }
        m_hasHead = true;
        break;
    }
    case RowKind: {
        qint32 count = 0;
        in >> count;
        if (!m_hasHead || count != m_table.columns.size())
            return false;
        QVector<jet::Value> values(count);
        for (jet::Value& v : values) {
            if (!readValue(in, v))
                return false;
        }
        m_table.rows.append(std::move(values));
        break;
    }
    case EndKind: {
        qint64 rows = -1;
        in >> rows;
        if (!m_hasHead || rows != m_table.rows.size())
            return false;
        m_complete = true;
        m_done = true;
        break;
    }
    case ErrorKind:
        in >> m_error;
        m_done = true;
        break;
    case NoTableKind:
        m_noTable = true;
        m_done = true;
        break;
    default:
        return false;
    }
    return in.status() == QDataStream::Ok && in.atEnd();
}

} // namespace rowframes
