#pragma once

#include <QString>
#include <QStringView>

// The account numbers of a bank transfer: IBAN and BIC, as typed, checked
// and shown. A refusal is a German sentence for the box's message; empty
// means the text is good.
namespace bank {

// The IBAN as it is stored and checked: without blanks of any kind, its
// letters a-z in upper case.
QString normalizedIban(const QString& text);
// Why the normalised IBAN is refused: its characters (letters and digits
// only, two letters for the country and two check digits first), a country
// outside the SEPA area, the wrong length for its country, or check digits
// that fail ISO 7064 mod 97-10. Empty for a good IBAN.
QString ibanRefusal(const QString& text);
// The length of an IBAN of this SEPA country ("DE"); 0 for any other code.
int sepaIbanLength(QStringView country);
// The normalised IBAN in groups of four: "DE89 3704 0044 0532 0130 00".
QString groupedIban(const QString& iban);
// The IBAN as shown anywhere but its own edit box: the country and the last
// four characters, the rest starred and grouped as groupedIban does:
// "DE** **** **** **** **30 00". A text of fewer than 8 characters is
// starred whole.
QString maskedIban(const QString& iban);

// The BIC as normalizedIban makes an IBAN: no blanks, a-z in upper case.
QString normalizedBic(const QString& text);
// Why the normalised BIC is refused: letters and digits only, 8 or 11
// characters, a bank code of four letters and a country of two. Empty for a
// good BIC. An empty text is refused like any other wrong length: whether a
// BIC may be left out is the caller's to decide.
QString bicRefusal(const QString& text);

} // namespace bank
