#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <vector>

// CSV as a spreadsheet with German settings reads it: UTF-8 with a byte order
// mark (so that umlauts survive), semicolons between fields, CR LF after
// every line, RFC 4180 quoting where a field holds a semicolon, a quote or a
// line break.
//
// A text field must reach the spreadsheet as text, never as a formula: its
// control characters other than CR, LF and tab are removed first (C0, DEL
// and C1), then a field that begins with "=", "+", "-", "@", a tab or a CR
// gets a leading apostrophe. A number field is written as it is, so that a
// negative number stays a number.
namespace csv {

enum class Kind
{
    Number,
    Text
};

// What a file starts with.
QByteArray start();
QByteArray lineEnd();

// Appends one field given as UTF-8, made safe as its kind asks and quoted
// when it must be.
void appendField(QByteArray& line, Kind kind, QByteArrayView utf8);

// The lines of one file whose columns have fixed kinds. The fields of a line
// are given in column order; the separators come by themselves.
class Writer
{
public:
    explicit Writer(std::vector<Kind> columns);

    // A line of column names, each written as a text.
    void headings(const QStringList& names);
    // The next column's field (a column past the given kinds counts as a
    // text); empty() leaves it empty.
    void field(QByteArrayView utf8);
    void field(const QByteArray& utf8) { field(QByteArrayView(utf8)); }
    void field(const QString& text) { field(QByteArrayView(text.toUtf8())); }
    void empty();
    // Ends the line; the next field is that of the first column again.
    void endLine();

    // What was written so far; the byte order mark of a file is the caller's.
    QByteArray& bytes() { return m_bytes; }

private:
    void separate();

    std::vector<Kind> m_columns;
    QByteArray m_bytes;
    size_t m_column = 0;
};

} // namespace csv
