#pragma once

#include "core/import/jetreader.h"

#include <QByteArray>
#include <QString>

// The form in which the reading helper hands a table of an old file to the
// program: a sequence of frames, each a 32-bit length (big-endian) and that
// many bytes, whose first byte is the kind of the frame. A complete reading is
// one head, the rows, and an end that repeats the number of rows; a reading
// that stops early is one error or no-table frame instead of the end.
namespace rowframes {

// The name, the columns and the declared row count.
QByteArray head(const jet::Table& table);
// One row, one value per column of the head.
QByteArray row(const QVector<jet::Value>& values);
QByteArray end(qint64 rows);
// The reading could not go on; message in German.
QByteArray error(const QString& message);
// The file holds no table of the asked name.
QByteArray noTable();

// Takes the frames as they arrive, in pieces of any size.
class Decoder
{
public:
    // Decodes every frame completed by bytes. False, from then on, when the
    // bytes are not frames as written above.
    bool feed(const QByteArray& bytes);

    bool isBroken() const { return m_broken; }
    bool hasHead() const { return m_hasHead; }
    // The end frame arrived, with the number of rows that came before it.
    bool isComplete() const { return m_complete; }
    bool hasNoTable() const { return m_noTable; }
    QString error() const { return m_error; }
    qint64 rowCount() const { return m_table.rows.size(); }
    // Whole bytes not yet part of a frame.
    qsizetype pending() const { return m_buffer.size() - m_offset; }
    jet::Table& table() { return m_table; }

private:
    bool take(const QByteArray& frame);

    QByteArray m_buffer;
    qsizetype m_offset = 0;
    jet::Table m_table;
    QString m_error;
    bool m_broken = false;
    bool m_hasHead = false;
    bool m_complete = false;
    bool m_noTable = false;
    bool m_done = false; // an end, error or no-table frame came
};

} // namespace rowframes
