#include "support/sepaschema.h"

#include <QProcess>
#include <QStandardPaths>

namespace sepaschema {

QString validationErrors(const QString& path)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        return QStringLiteral("xmllint is not installed (Debian: libxml2-utils)");
    QProcess lint;
    lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"),
                         QStringLiteral(RAVELON_TESTDATA "/sepa/pain.001.001.09.xsd"), path});
    if (!lint.waitForFinished(60000))
        return QStringLiteral("xmllint did not finish");
    if (lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0)
        return QString();
    return QString::fromUtf8(lint.readAllStandardError());
}

} // namespace sepaschema
