#pragma once

#include <QByteArray>
#include <QString>

// A file of tests/data/jet, the old-format files the tests read.
QString jetFixture(const char* name);

// The file's bytes, empty when it cannot be read.
QByteArray fileContents(const QString& path);

// Writes the file anew with these bytes; false when that fails.
bool writeFile(const QString& path, const QByteArray& bytes);

// Points the temporary folder of this process and its children to a
// memory-backed folder when the machine has one with room and the one
// running the tests named none (TMPDIR).
void preferMemoryForTemporaryFiles();
