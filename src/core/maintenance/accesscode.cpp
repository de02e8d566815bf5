#include "core/maintenance/accesscode.h"

#include "core/settings/appsettings.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

namespace accesscode {
namespace {

constexpr int SaltBytes = 16;
constexpr int DigestBytes = 32;

const QLatin1String Scheme("sha256");

// The default code, as its stored form.
const QLatin1String DefaultHash("sha256:67c3de8c4768964e550aa8921c5bb4e9:"
                                "1898b821a15312c5dacaa2ad24f5db83413193de058592105b360fa226f0b238");

QByteArray digest(const QByteArray& salt, const QString& code)
{
    QByteArray bytes = code.toUtf8();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(bytes);
    wipe(bytes);
    return hash.result();
}

bool isHex(const QString& text)
{
    for (QChar c : text) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                            (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!digit && !letter)
            return false;
    }
    return text.size() % 2 == 0;
}

// Every byte is looked at whatever the first difference is.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

QString hashFor(const QString& code)
{
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()),
                                          SaltBytes / int(sizeof(quint32)));
    return Scheme + QLatin1Char(':') + QString::fromLatin1(salt.toHex()) + QLatin1Char(':') +
           QString::fromLatin1(digest(salt, code).toHex());
}

bool matchesHash(const QString& code, const QString& stored)
{
    const QStringList parts = stored.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 3 || parts[0] != Scheme || parts[1].isEmpty() || !isHex(parts[1]) ||
        parts[2].size() != 2 * DigestBytes || !isHex(parts[2]))
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[1].toLatin1());
    const QByteArray expected = QByteArray::fromHex(parts[2].toLatin1());
    return equalInConstantTime(digest(salt, code), expected);
}

bool matches(const QString& code)
{
    if (code.isEmpty())
        return false;
    const std::optional<QString> stored = appsettings::accessCodeHash();
    return matchesHash(code, stored ? *stored : QString(DefaultHash));
}

appsettings::WriteResult setCode(const QString& code)
{
    if (code.isEmpty())
        return {false, QString()};
    return appsettings::setAccessCodeHash(hashFor(code));
}

void wipe(QString& text)
{
    if (text.isDetached() && !text.isEmpty()) {
        volatile char16_t* c = reinterpret_cast<char16_t*>(text.data());
        for (qsizetype i = 0; i < text.size(); ++i)
            c[i] = 0;
    }
    text = QString();
}

void wipe(QByteArray& bytes)
{
    if (bytes.isDetached() && !bytes.isEmpty()) {
        volatile char* c = bytes.data();
        for (qsizetype i = 0; i < bytes.size(); ++i)
            c[i] = 0;
    }
    bytes = QByteArray();
}

} // namespace accesscode
