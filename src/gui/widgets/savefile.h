#pragma once

#include <QString>

class QWidget;

// Choosing where a file is saved: through the file dialog service, with its
// suffix, and asking before an existing file is replaced.
namespace savefile {

// The folder a kind of file was last saved in during this run (not in the
// settings store); the home folder before the first, or when that folder has
// gone since.
class Folder
{
public:
    QString path() const;
    // Takes the folder of a file just saved.
    void remember(const QString& savedFile);

private:
    QString m_folder;
};

// The name to save under: the dialog at proposal, the suffix (".pdf") added
// when the name chosen does not end so in any case; an existing file only
// once the user agreed to replace it, otherwise the dialog again at the name
// chosen. Empty when the user cancelled.
QString askName(QWidget* parent, const QString& caption, const QString& proposal,
                const QString& filter, const QString& suffix);

} // namespace savefile
