#pragma once

#include <QString>

// The ISO 20022 schema of a credit transfer initiation (pain.001.001.09),
// against which the tests check the transfer files they write.
namespace sepaschema {

// Why the file at path does not validate against the schema, xmllint's
// words; empty when it does. Says so when xmllint is not installed, which
// the project's install script installs.
QString validationErrors(const QString& path);

} // namespace sepaschema
