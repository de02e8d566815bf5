#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include <functional>
#include <variant>

// Reads tables of a file in the old Jet/ACE format. The file is opened
// read-only and never written.
namespace jet {

enum class ColumnType
{
    Text,
    Integer,
    Float,
    Currency,
    DateTime,
    Bool,
    Unsupported
};

// An amount of the currency type, exact to a ten-thousandth as the old format keeps it.
struct Currency
{
    qint64 tenThousandths = 0;
    bool operator==(const Currency&) const = default;
};

// One field: null, text, whole number, floating point, currency, date and time, yes/no.
using Value = std::variant<std::monostate, QString, qint64, double, Currency, QDateTime, bool>;

struct Column
{
    QString name;
    ColumnType type = ColumnType::Unsupported;
    int size = 0; // characters of a text column, bytes otherwise
};

struct Table
{
    QString name;
    QVector<Column> columns;
    QVector<QVector<Value>> rows; // one value per column, in column order
    // The number of rows the file says the table holds; -1 when not known.
    qint64 declaredRows = -1;

    // The position of a column, matched without regard to case; -1 if none.
    int columnOf(const QString& columnName) const;
};

bool isNull(const Value& value);
// A short German description for messages, e.g. "Text \"Müller\"" or "Währung 3,5".
QString describe(const Value& value);
// The old format's date and time (days since 30.12.1899, the time as the fraction).
QDateTime fromOleDate(double oleDate);

class Reader
{
public:
    Reader() = default;
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // False (with error()) when the file cannot be read as a Jet file.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_handle != nullptr; }
    QString error() const { return m_error; }

    // The user tables (no system tables), in the file's order.
    QStringList tables() const;
    // Takes each row as it is read; false stops the reading.
    using RowSink = std::function<bool(QVector<Value>&& row)>;

    // Reads a whole table; the name is matched without regard to case. With a
    // sink the rows go to it (table gets the name, the columns and the
    // declared count, before the first row) instead of into table.rows.
    bool readTable(const QString& name, Table& table, const RowSink& sink = RowSink());

private:
    void* m_handle = nullptr; // MdbHandle, kept out of the header with its glib types
    QString m_path;
    QString m_error;
};

} // namespace jet
