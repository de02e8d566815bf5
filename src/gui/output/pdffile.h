#pragma once

#include "gui/widgets/savefile.h"

#include <QDate>
#include <QString>

class QPageLayout;

// Naming and placing the preview's PDF files.
namespace pdffile {

// The name proposed for a report of that day, "Struktur K-1001 24.12.2026.pdf":
// the report's name, a blank and the day. A character that file names must
// not hold (a path separator, a control character, one of : * ? " < > |)
// becomes "-".
QString proposedName(const QString& report, const QDate& day);
// A whole file name as a report writer proposes it, with the same characters
// replaced.
QString safeName(QString name);

// The folder of the last PDF file saved in this run.
savefile::Folder& folder();

// Writes the text into the PDF file on sheets of the given layout, as
// printlayout::printText prints it in that font, the title as the document's
// name. The file is the user's alone before the first page is in it. False
// when it cannot be written; a file this call made is removed again then.
bool write(const QString& fileName, const QString& text, const QString& fontName,
           const QPageLayout& layout, const QString& title);

} // namespace pdffile
