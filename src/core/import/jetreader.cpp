#include "core/import/jetreader.h"

#include "core/messages/catalogue.h"
#include "core/numbers/numbertext.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <mdbtools.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace jet {
namespace {

constexpr int OffsetMask = 0x1fff;
constexpr int DeletedFlag = 0x4000;

ColumnType typeOf(int mdbType)
{
    switch (mdbType) {
    case MDB_TEXT:
    case MDB_MEMO:
    case MDB_REPID:
        return ColumnType::Text;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return ColumnType::Integer;
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC:
        return ColumnType::Float;
    case MDB_MONEY:
        return ColumnType::Currency;
    case MDB_DATETIME:
        return ColumnType::DateTime;
    case MDB_BOOL:
        return ColumnType::Bool;
    default:
        return ColumnType::Unsupported;
    }
}

QString takeText(char* text)
{
    const QString s = QString::fromUtf8(text);
    g_free(text);
    return s;
}

// One field of the current row; the bytes are on the page the handle holds.
Value readField(MdbHandle* mdb, const MdbColumn* col, const MdbField& field)
{
    if (col->col_type == MDB_BOOL)
        return !field.is_null; // a yes/no field keeps its value in the null mask
    if (field.is_null)
        return std::monostate();
    const unsigned char* at = mdb->pg_buf + field.start;
    const int size = field.siz;
    switch (col->col_type) {
    case MDB_TEXT:
    case MDB_MEMO:
    case MDB_REPID:
        return takeText(mdb_col_to_string(mdb, mdb->pg_buf, field.start, col->col_type, size));
    case MDB_BYTE:
        return qint64(at[0]);
    case MDB_INT:
        return qint64(qFromLittleEndian<qint16>(at));
    case MDB_LONGINT:
        return qint64(qFromLittleEndian<qint32>(at));
    case MDB_FLOAT: {
        const quint32 bits = qFromLittleEndian<quint32>(at);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return double(f);
    }
    case MDB_DOUBLE:
        return qFromLittleEndian<double>(at);
    case MDB_NUMERIC: {
        const QString t =
            takeText(mdb_numeric_to_string(mdb, field.start, col->col_scale, col->col_prec));
        bool ok = false;
        const double d = t.toDouble(&ok);
        return ok ? Value(d) : Value(std::monostate());
    }
    case MDB_MONEY:
        return Currency{qFromLittleEndian<qint64>(at)};
    case MDB_DATETIME:
        return fromOleDate(qFromLittleEndian<double>(at));
    default:
        return std::monostate();
    }
}

MdbCatalogEntry* findTable(MdbHandle* mdb, const QString& name)
{
    for (guint i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry) &&
            name.compare(QString::fromUtf8(entry->object_name), Qt::CaseInsensitive) == 0)
            return entry;
    }
    return nullptr;
}

} // namespace

int Table::columnOf(const QString& columnName) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(columnName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool isNull(const Value& value)
{
    return std::holds_alternative<std::monostate>(value);
}

QString describe(const Value& value)
{
    struct Describe
    {
        QString operator()(std::monostate) const { return QStringLiteral("leer"); }
        QString operator()(const QString& s) const { return QStringLiteral("Text \"%1\"").arg(s); }
        QString operator()(qint64 i) const { return QStringLiteral("Zahl %1").arg(i); }
        QString operator()(double d) const
        {
            return QStringLiteral("Gleitkomma %1").arg(numbertext::fromDouble(d));
        }
        QString operator()(Currency c) const
        {
            return QStringLiteral("Währung %1")
                .arg(numbertext::fromDouble(double(c.tenThousandths) / 10000.0));
        }
        QString operator()(const QDateTime& t) const
        {
            if (!t.isValid())
                return QStringLiteral("ungültiges Datum");
            const QString day = QStringLiteral("Datum %1").arg(numbertext::fromDate(t.date()));
            return t.time() == QTime(0, 0) ? day
                                           : day + t.time().toString(QStringLiteral(" HH:mm:ss"));
        }
        QString operator()(bool b) const { return messages::text::yesNo(b); }
    };
    return std::visit(Describe(), value);
}

QDateTime fromOleDate(double oleDate)
{
    if (!std::isfinite(oleDate) || std::fabs(oleDate) > 3.0e6)
        return QDateTime();
    // The whole part counts days from 30.12.1899 (negative before it); the
    // fraction is the time of that day, also for negative values.
    double whole = std::trunc(oleDate);
    qint64 ms = qint64(std::llround(std::fabs(oleDate - whole) * 86400000.0));
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += oleDate < 0 ? -1 : 1;
    }
    const QDate day = QDate(1899, 12, 30).addDays(qint64(whole));
    return QDateTime(day, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

Reader::~Reader()
{
    close();
}

bool Reader::open(const QString& path)
{
    close();
    m_path = path;
    m_error.clear();
    if (!QFileInfo(path).isFile()) {
        m_error = messages::text::fileMissing(path);
        return false;
    }
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb) {
        m_error = QStringLiteral("Die Datei %1 kann nicht als Jet-Datei gelesen werden.").arg(path);
        return false;
    }
    if (!mdb_read_catalog(mdb, MDB_ANY)) {
        mdb_close(mdb);
        m_error =
            QStringLiteral("Das Inhaltsverzeichnis der Jet-Datei %1 ist nicht lesbar.").arg(path);
        return false;
    }
    m_handle = mdb;
    return true;
}

void Reader::close()
{
    if (m_handle)
        mdb_close(static_cast<MdbHandle*>(m_handle));
    m_handle = nullptr;
}

QStringList Reader::tables() const
{
    QStringList names;
    auto* mdb = static_cast<MdbHandle*>(m_handle);
    if (!mdb)
        return names;
    for (guint i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            names << QString::fromUtf8(entry->object_name);
    }
    return names;
}

bool Reader::readTable(const QString& name, Table& table, const RowSink& sink)
{
    table = Table();
    auto* mdb = static_cast<MdbHandle*>(m_handle);
    if (!mdb) {
        m_error = QStringLiteral("Die Jet-Datei ist nicht geöffnet.");
        return false;
    }
    MdbCatalogEntry* entry = findTable(mdb, name);
    if (!entry) {
        m_error = QStringLiteral("Die Jet-Datei %1 enthält keine Tabelle %2.").arg(m_path, name);
        return false;
    }
    MdbTableDef* def = mdb_read_table(entry);
    if (!def || !mdb_read_columns(def)) {
        if (def)
            mdb_free_tabledef(def);
        m_error = QStringLiteral("Die Tabelle %1 der Jet-Datei %2 ist nicht lesbar.")
                      .arg(QString::fromUtf8(entry->object_name), m_path);
        return false;
    }

    table.name = QString::fromUtf8(entry->object_name);
    const int columnCount = int(def->num_cols);
    std::vector<const MdbColumn*> columns(columnCount);
    for (int i = 0; i < columnCount; ++i) {
        const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(def->columns, i));
        columns[i] = col;
        // Jet 4 keeps texts as two bytes a character.
        const bool wide = col->col_type == MDB_TEXT && mdb->f->jet_version != MDB_VER_JET3;
        table.columns.append(Column{QString::fromUtf8(col->name), typeOf(col->col_type),
                                    wide ? col->col_size / 2 : col->col_size});
    }
    table.declaredRows = qint64(def->num_rows);
    if (!sink)
        table.rows.reserve(int(qMin(def->num_rows, 100000u))); // the count may be damaged

    // mdb_fetch_row finds the next live row and leaves its page in pg_buf;
    // the row is then cracked once more to tell null from empty values.
    std::vector<MdbField> fields(columnCount);
    mdb_rewind_table(def);
    while (mdb_fetch_row(def)) {
        int start = 0;
        size_t length = 0;
        if (mdb_find_row(mdb, int(def->cur_row) - 1, &start, &length) != 0 || (start & DeletedFlag))
            continue;
        const int cracked = mdb_crack_row(def, start & OffsetMask, length, fields.data());
        if (cracked < 0)
            continue;
        QVector<Value> row(columnCount);
        for (int i = 0; i < columnCount; ++i) {
            const MdbField& field = fields[i];
            if (field.colnum < 0 || field.colnum >= columnCount)
                continue;
            row[field.colnum] = readField(mdb, columns[field.colnum], field);
        }
        if (!sink)
            table.rows.append(std::move(row));
        else if (!sink(std::move(row)))
            break;
    }
    mdb_free_tabledef(def);
    return true;
}

} // namespace jet
