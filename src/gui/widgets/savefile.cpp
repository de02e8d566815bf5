#include "gui/widgets/savefile.h"

#include "core/messages/messages.h"
#include "gui/widgets/guiservices.h"

#include <QDir>
#include <QFileInfo>

namespace savefile {

QString Folder::path() const
{
    if (!m_folder.isEmpty() && QDir(m_folder).exists())
        return m_folder;
    return QDir::homePath();
}

void Folder::remember(const QString& savedFile)
{
    m_folder = QFileInfo(savedFile).absolutePath();
}

QString askName(QWidget* parent, const QString& caption, const QString& proposal,
                const QString& filter, const QString& suffix)
{
    QString at = proposal;
    for (;;) {
        QString chosen = guiservices::fileDialogs().saveFileName(parent, caption, at, filter);
        if (chosen.isEmpty())
            return QString();
        if (!chosen.endsWith(suffix, Qt::CaseInsensitive))
            chosen += suffix;
        if (!QFileInfo::exists(chosen))
            return chosen;
        if (messages::show(QStringLiteral("Die Datei \"%1\" ist bereits vorhanden.\n"
                                          "Soll sie ersetzt werden ?")
                               .arg(QDir::toNativeSeparators(chosen)),
                           messages::Icon::Question,
                           messages::Buttons::YesNo) == messages::Answer::Yes)
            return chosen;
        // No: the dialog again, at the name just chosen.
        at = chosen;
    }
}

} // namespace savefile
