#include "core/bank/sepatext.h"

#include "core/numbers/numbertext.h"

#include <QCryptographicHash>

#include <algorithm>
#include <string_view>

namespace bank {

namespace {

// The hex digits of the hash that stands for a shortened id's lost part.
constexpr int HashLength = 10;

bool isAsciiLetterOrDigit(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isIdCharacter(char32_t c)
{
    static constexpr std::u32string_view marks = U"-?:().,'+";
    return isAsciiLetterOrDigit(c) || marks.find(c) != std::u32string_view::npos;
}

bool isSepaCharacter(char32_t c)
{
    return isIdCharacter(c) || c == '/' || c == ' ';
}

// The letters that their Unicode decomposition would lose or spell the
// wrong way in a German text, and the marks typed for ' and -.
struct Replacement
{
    char32_t from;
    const char* to;
};
constexpr Replacement replacements[] = {
    {U'ä', "ae"}, {U'ö', "oe"}, {U'ü', "ue"}, {U'Ä', "Ae"}, {U'Ö', "Oe"}, {U'Ü', "Ue"},
    {U'ß', "ss"}, {U'ẞ', "SS"}, {U'æ', "ae"}, {U'Æ', "Ae"}, {U'œ', "oe"}, {U'Œ', "Oe"},
    {U'ø', "o"},  {U'Ø', "O"},  {U'ł', "l"},  {U'Ł', "L"},  {U'đ', "d"},  {U'Đ', "D"},
    {U'ð', "d"},  {U'Ð', "D"},  {U'þ', "th"}, {U'Þ', "Th"}, {U'ı', "i"},  {U'ħ', "h"},
    {U'Ħ', "H"},  {U'ŧ', "t"},  {U'Ŧ', "T"},  {U'‘', "'"},  {U'’', "'"},  {U'‚', "'"},
    {U'‛', "'"},  {U'′', "'"},  {U'´', "'"},  {U'`', "'"},  {U'‐', "-"},  {U'‑', "-"},
    {U'‒', "-"},  {U'–', "-"},  {U'—', "-"},  {U'―', "-"},  {U'−', "-"},
};

const char* replacementOf(char32_t c)
{
    for (const Replacement& r : replacements) {
        if (r.from == c)
            return r.to;
    }
    return nullptr;
}

// The text in the SEPA characters, each blank of any kind a blank, nothing
// collapsed or cut. Composed first, so that a letter typed with a separate
// mark (a + ¨) is read as the letter it makes.
QString plainLatin(const QString& text)
{
    // Most texts are in the characters already.
    if (std::all_of(text.cbegin(), text.cend(),
                    [](QChar c) { return isSepaCharacter(c.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.normalized(QString::NormalizationForm_C).toUcs4()) {
        if (isSepaCharacter(c)) {
            out.append(QChar(c));
        } else if (QChar::isSpace(c)) {
            out.append(QLatin1Char(' '));
        } else if (const char* to = replacementOf(c)) {
            out.append(QLatin1StringView(to));
        } else {
            // The compatibility decomposition without its marks: é as e, Ç as
            // C, ﬁ as fi; what has none is left out.
            const QString parts =
                QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
            for (const QChar part : parts) {
                if (part != QLatin1Char(' ') && isSepaCharacter(part.unicode()))
                    out.append(part);
            }
        }
    }
    return out;
}

} // namespace

QString sepaText(const QString& text, int maxLength)
{
    return plainLatin(text).simplified().left(qMax(maxLength, 0)).trimmed();
}

bool isSepaId(const QString& text)
{
    if (text.isEmpty() || text.size() > MaxIdLength)
        return false;
    for (const QChar c : text) {
        if (!isIdCharacter(c.unicode()))
            return false;
    }
    return true;
}

QString endToEndId(int run, const QString& kundenNummer)
{
    const QString whole =
        QStringLiteral("R%1-%2").arg(QString::number(run), kundenNummer.trimmed());
    QString id;
    for (const QChar c : plainLatin(whole)) {
        if (isIdCharacter(c.unicode()))
            id.append(c);
    }
    if (id == whole && id.size() <= MaxIdLength)
        return id;
    const QByteArray hash = QCryptographicHash::hash(whole.toUtf8(), QCryptographicHash::Sha256)
                                .toHex()
                                .left(HashLength);
    return id.left(MaxIdLength - 1 - HashLength) + QLatin1Char('-') +
           QString::fromLatin1(hash).toUpper();
}

QString remittanceText(int run, const QDate& date, const QString& kundenNummer)
{
    return sepaText(QStringLiteral("Rückvergütung Abrechnung Nr. %1 vom %2 Kd %3")
                        .arg(QString::number(run), numbertext::fromDate(date), kundenNummer),
                    MaxRemittanceLength);
}

} // namespace bank
