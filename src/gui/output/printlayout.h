#pragma once

#include <QString>
#include <QStringList>

class QPrinter;

// The printed form of the preview text, shared by the printer and the PDF
// file so that both give the same sheets.
namespace printlayout {

// The text's lines: CR LF, a lone CR or LF, and the text box's own paragraph
// and line separators each end a line. A text that ends with a line break
// ends with an empty line, as it prints.
QStringList lines(const QString& text);

// Prints the text on the printer: every sheet begins with six empty lines of
// the 10-point font, then as many lines of the text as fit, in the given font
// name at 10 points, neither bold nor italic; the rest continues on the next
// sheet. A form feed ends the sheet there: the text after it begins the
// next one, unless nothing has been printed on the sheet yet. A line wider
// than the sheet is cut at its edge. An empty text gives one sheet with
// nothing on it. False when the printer or file refused the document.
bool printText(QPrinter& printer, const QString& text, const QString& fontName);

} // namespace printlayout
