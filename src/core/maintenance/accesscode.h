#pragma once

#include "core/settings/appsettings.h"

#include <QByteArray>
#include <QString>

// The access code of the maintenance entry. It is kept only as a salted
// SHA-256 hash, in the settings store under "Wartung"/"Zugangscode":
//
//     sha256:<salt, hex>:<SHA-256 of salt bytes followed by the code's UTF-8, hex>
//
// The salt is 16 random bytes, written as 32 lower-case hex digits; the hash
// is 64 hex digits. Without that key the code is the default one, whose hash
// alone is built into the program. A key that does not have this form admits
// no code at all (remove the key to return to the default).
namespace accesscode {

// The stored form of code, with a fresh random salt.
QString hashFor(const QString& code);

// True when code hashes to stored: the whole text, case-sensitive, nothing
// trimmed. The hashes are compared in constant time. False for a stored text
// that does not have the form above.
bool matchesHash(const QString& code, const QString& stored);

// True when code is the maintenance access code (the stored one, or the
// default when none is stored). The empty text never is.
bool matches(const QString& code);

// Stores a new access code (only its hash). The empty code is refused
// (not stored, no warning), so that a prompt closed without input never
// opens the maintenance window; when the settings store could not keep it,
// the result carries the store's warning.
appsettings::WriteResult setCode(const QString& code);

// Overwrites the characters of a text that holds a typed code and empties
// it. Only a buffer that no other copy shares can be overwritten.
void wipe(QString& text);
void wipe(QByteArray& bytes);

} // namespace accesscode
