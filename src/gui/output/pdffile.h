#pragma once

#include <QDate>
#include <QString>

// Naming and placing the preview's PDF files.
namespace pdffile {

// The name proposed for a report of that day, "Struktur K-1001 24.12.2026.pdf":
// the report's name, a blank and the day. A character that file names must
// not hold (a path separator, a control character, one of : * ? " < > |)
// becomes "-".
QString proposedName(const QString& report, const QDate& day);

// The path with ".pdf" at its end; one that already ends so, in any case,
// stays as it is.
QString withSuffix(const QString& path);

// The folder of the last PDF file saved in this run; the home folder before
// the first one, or when that folder has gone since.
QString folder();
void rememberFolder(const QString& folder);

} // namespace pdffile
