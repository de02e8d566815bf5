#pragma once

#include <QDate>
#include <QString>

// The texts of a bank transfer, in the characters German banks accept in
// it: letters a-z and A-Z, digits, / - ? : ( ) . , ' + and the blank.
namespace bank {

// The longest texts a transfer carries: a name, the remittance text and an
// id (message, payment block, end to end).
inline constexpr int MaxNameLength = 70;
inline constexpr int MaxRemittanceLength = 140;
inline constexpr int MaxIdLength = 35;

// The text in those characters: ä, ö, ü, Ä, Ö, Ü and ß as ae, oe, ue, Ae, Oe,
// Ue and ss; any other letter in its plain Latin form (é as e, ł as l, ø as
// o, æ as ae), typographic quotes and dashes as ' and -; whatever has no
// such form is left out. Blanks of any kind become one blank, none at either
// end, and the text is cut to maxLength characters.
QString sepaText(const QString& text, int maxLength);

// True when the text can be an id of a transfer: 1 to MaxIdLength
// characters, each a letter, a digit or one of - ? : ( ) . , ' + (no blank,
// no slash, which the banks' rules restrict in ids).
bool isSepaId(const QString& text);

// The end-to-end id of the transfer of run `run` to the customer with this
// number: "R<run>-<Kundennummer>" while the number is made of id characters
// alone and the id fits. Otherwise the id characters of that text, cut to
// leave room, then "-" and ten hex digits of a SHA-256 hash of the whole
// text: two long or unusual numbers still give two different ids.
QString endToEndId(int run, const QString& kundenNummer);

// "Rückvergütung Abrechnung Nr. <run> vom <dd.MM.yyyy> Kd <Kundennummer>",
// as sepaText writes it, at most MaxRemittanceLength characters.
QString remittanceText(int run, const QDate& date, const QString& kundenNummer);

} // namespace bank
