#include "core/settings/appsettings.h"

#include <QSettings>

#include <memory>

namespace appsettings {
namespace {

QString g_folder;

std::unique_ptr<QSettings> store()
{
    if (g_folder.isEmpty())
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                           QStringLiteral("Ravelon"), QStringLiteral("Ravelon"));
    return std::make_unique<QSettings>(g_folder + QStringLiteral("/Ravelon/Ravelon.ini"),
                                       QSettings::IniFormat);
}

QString rateKey(int line)
{
    return QStringLiteral("Config/Rabatt%1").arg(line);
}

QString accessCodeKey()
{
    return QStringLiteral("Wartung/Zugangscode");
}

} // namespace

void setLocation(const QString& folder)
{
    g_folder = folder;
}

QString fileName()
{
    return store()->fileName();
}

QStringList configKeys()
{
    auto s = store();
    s->beginGroup(QStringLiteral("Config"));
    return s->childKeys();
}

std::optional<QString> rateText(int line)
{
    auto s = store();
    const QVariant v = s->value(rateKey(line));
    if (!v.isValid())
        return std::nullopt;
    // An unquoted 2,5 written by hand reads as the list ("2", "5").
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

void setRateText(int line, const QString& text)
{
    auto s = store();
    s->setValue(rateKey(line), text);
}

std::optional<QString> accessCodeHash()
{
    auto s = store();
    const QVariant v = s->value(accessCodeKey());
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void setAccessCodeHash(const QString& hash)
{
    auto s = store();
    s->setValue(accessCodeKey(), hash);
}

} // namespace appsettings
