#pragma once

#include <QByteArray>
#include <QString>

// CSV as a spreadsheet with German settings reads it: UTF-8 with a byte order
// mark (so that umlauts survive), semicolons between fields, CR LF after
// every line, RFC 4180 quoting where a field holds a semicolon, a quote or a
// line break.
namespace csv {

// What a file starts with.
QByteArray start();
QByteArray lineEnd();
// Appends one field given as UTF-8, quoted when it must be.
void appendField(QByteArray& line, const char* utf8, qsizetype size);
// One field, quoted when it must be.
QString field(const QString& text);

} // namespace csv
