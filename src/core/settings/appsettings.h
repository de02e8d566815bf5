#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The settings store: an INI file in the user's configuration folder,
// organisation and application "Ravelon". Every key the program keeps is
// reached through here.
namespace appsettings {

// Moves the store to another folder (tests, tools); the empty text restores
// the user's configuration folder.
void setLocation(const QString& folder);
QString fileName();

// Section "Config": the line rates "Rabatt1" to "Rabatt4" as German number texts.
QStringList configKeys();
std::optional<QString> rateText(int line);
void setRateText(int line, const QString& text);

// Section "Wartung": the salted hash of the maintenance access code.
std::optional<QString> accessCodeHash();
void setAccessCodeHash(const QString& hash);

} // namespace appsettings
