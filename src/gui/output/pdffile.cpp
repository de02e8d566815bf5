#include "gui/output/pdffile.h"

#include <QDir>

namespace pdffile {
namespace {

// For the rest of the run only; the settings store does not keep it.
QString g_folder;

bool forbidden(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"\\/:*?\"<>|").contains(c);
}

} // namespace

QString proposedName(const QString& report, const QDate& day)
{
    QString name = report + QLatin1Char(' ') + day.toString(QStringLiteral("dd.MM.yyyy"));
    for (QChar& c : name) {
        if (forbidden(c))
            c = QLatin1Char('-');
    }
    return name + QStringLiteral(".pdf");
}

QString withSuffix(const QString& path)
{
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        return path;
    return path + QStringLiteral(".pdf");
}

QString folder()
{
    if (!g_folder.isEmpty() && QDir(g_folder).exists())
        return g_folder;
    return QDir::homePath();
}

void rememberFolder(const QString& folder)
{
    g_folder = folder;
}

} // namespace pdffile
