#include "core/csv/csv.h"

namespace csv {

QByteArray start()
{
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

QByteArray lineEnd()
{
    return QByteArrayLiteral("\r\n");
}

void appendField(QByteArray& line, const char* utf8, qsizetype size)
{
    bool quote = false;
    for (qsizetype i = 0; i < size && !quote; ++i)
        quote = utf8[i] == ';' || utf8[i] == '"' || utf8[i] == '\n' || utf8[i] == '\r';
    if (!quote) {
        line.append(utf8, size);
        return;
    }
    line.append('"');
    for (qsizetype i = 0; i < size; ++i) {
        if (utf8[i] == '"')
            line.append('"');
        line.append(utf8[i]);
    }
    line.append('"');
}

QString field(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    appendField(out, utf8.constData(), utf8.size());
    return QString::fromUtf8(out);
}

} // namespace csv
