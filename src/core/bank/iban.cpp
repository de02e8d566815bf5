#include "core/bank/iban.h"

#include <algorithm>
#include <iterator>

namespace bank {

namespace {

struct CountryLength
{
    char code[3];
    int length;
};

// The countries of the SEPA area that have IBANs of their own, with the
// length of their IBANs, sorted by code. Territories that use another
// country's IBANs (Åland, Guadeloupe, Jersey, ...) need no row.
constexpr CountryLength sepaCountries[] = {
    {"AD", 24}, {"AT", 20}, {"BE", 16}, {"BG", 22}, {"CH", 21}, {"CY", 28}, {"CZ", 24}, {"DE", 22},
    {"DK", 18}, {"EE", 20}, {"ES", 24}, {"FI", 18}, {"FR", 27}, {"GB", 22}, {"GI", 23}, {"GR", 27},
    {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IS", 26}, {"IT", 27}, {"LI", 21}, {"LT", 20}, {"LU", 20},
    {"LV", 21}, {"MC", 27}, {"MT", 31}, {"NL", 18}, {"NO", 15}, {"PL", 28}, {"PT", 25}, {"RO", 24},
    {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27}, {"VA", 22},
};

bool isUpperLetter(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allLettersOrDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return isUpperLetter(c) || isDigit(c); });
}

bool allLetters(QStringView text)
{
    return std::all_of(text.begin(), text.end(), isUpperLetter);
}

// Without blanks, a-z in upper case; other characters stay as they are, so
// that the check refuses them rather than what their upper case spells (ß
// as SS).
QString withoutBlanks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            out.append(QChar(c.unicode() - 'a' + 'A'));
        else if (!c.isSpace())
            out.append(c);
    }
    return out;
}

// The IBAN's remainder modulo 97, its first four characters moved to the
// end and each letter read as the two digits of 10 to 35. 1 for a good IBAN.
int mod97(QStringView iban)
{
    int remainder = 0;
    const auto add = [&remainder](QChar c) {
        const int value = isDigit(c) ? c.unicode() - '0' : c.unicode() - 'A' + 10;
        remainder = (remainder * (value < 10 ? 10 : 100) + value) % 97;
    };
    for (const QChar c : iban.mid(4))
        add(c);
    for (const QChar c : iban.left(4))
        add(c);
    return remainder;
}

// In groups of four, separated by one blank.
QString inGroups(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); i += 4) {
        if (i > 0)
            out.append(QLatin1Char(' '));
        out.append(QStringView(text).mid(i, 4));
    }
    return out;
}

} // namespace

QString normalizedIban(const QString& text)
{
    return withoutBlanks(text);
}

int sepaIbanLength(QStringView country)
{
    const auto found = std::find_if(
        std::begin(sepaCountries), std::end(sepaCountries),
        [country](const CountryLength& row) { return country == QLatin1StringView(row.code); });
    return found == std::end(sepaCountries) ? 0 : found->length;
}

QString ibanRefusal(const QString& text)
{
    const QString iban = normalizedIban(text);
    if (iban.isEmpty())
        return QStringLiteral("Die IBAN fehlt.");
    if (!allLettersOrDigits(iban))
        return QStringLiteral("Eine IBAN besteht nur aus Buchstaben und Ziffern.");
    if (iban.size() < 4 || !allLetters(QStringView(iban).left(2)) || !isDigit(iban[2]) ||
        !isDigit(iban[3]))
        return QStringLiteral("Eine IBAN beginnt mit zwei Buchstaben für das Land und zwei "
                              "Ziffern, den Prüfziffern.");
    const QString country = iban.left(2);
    const int length = sepaIbanLength(country);
    if (length == 0)
        return QStringLiteral("%1 ist kein Land des SEPA-Zahlungsraums.").arg(country);
    if (iban.size() != length)
        return QStringLiteral("Eine IBAN aus %1 hat %2 Zeichen, diese hat %3.")
            .arg(country)
            .arg(length)
            .arg(iban.size());
    // Check digits are 02 to 98: 00, 01 and 99 pass the remainder as 97, 98
    // and 02 would, but no IBAN carries them.
    const int checkDigits = QStringView(iban).mid(2, 2).toInt();
    if (checkDigits < 2 || checkDigits > 98 || mod97(iban) != 1)
        return QStringLiteral("Die Prüfziffern der IBAN stimmen nicht.");
    return QString();
}

QString groupedIban(const QString& iban)
{
    return inGroups(normalizedIban(iban));
}

QString maskedIban(const QString& iban)
{
    QString masked = normalizedIban(iban);
    const qsizetype shownEnd = masked.size() < 8 ? masked.size() : masked.size() - 4;
    for (qsizetype i = masked.size() < 8 ? 0 : 2; i < shownEnd; ++i)
        masked[i] = QLatin1Char('*');
    return inGroups(masked);
}

QString normalizedBic(const QString& text)
{
    return withoutBlanks(text);
}

QString bicRefusal(const QString& text)
{
    const QString bic = normalizedBic(text);
    if (!allLettersOrDigits(bic))
        return QStringLiteral("Eine BIC besteht nur aus Buchstaben und Ziffern.");
    if (bic.size() != 8 && bic.size() != 11)
        return QStringLiteral("Eine BIC hat 8 oder 11 Zeichen, diese hat %1.").arg(bic.size());
    if (!allLetters(QStringView(bic).left(4)))
        return QStringLiteral("Die ersten vier Zeichen einer BIC, die Bank, sind Buchstaben.");
    if (!allLetters(QStringView(bic).mid(4, 2)))
        return QStringLiteral("Das fünfte und sechste Zeichen einer BIC, das Land, sind "
                              "Buchstaben.");
    return QString();
}

} // namespace bank
