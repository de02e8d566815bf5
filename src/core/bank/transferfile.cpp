#include "core/bank/transferfile.h"

#include "core/bank/iban.h"
#include "core/bank/sepatext.h"
#include "core/files/fileops.h"
#include "core/messages/catalogue.h"
#include "core/numbers/numbertext.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <cerrno>

namespace bank {

namespace {

const QString Namespace = QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.001.09");

store::Result refused(const QString& reason)
{
    return store::Result::failed(0, reason);
}

// Cents as the message writes an amount: 12.34.
QString amountText(qint64 cents)
{
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

QString euroLimitText()
{
    return QStringLiteral("%1,%2 €")
        .arg(numbertext::grouped(MaxTransferCents / 100))
        .arg(MaxTransferCents % 100, 2, 10, QLatin1Char('0'));
}

QString nameFaultText()
{
    return QStringLiteral("Der Name fehlt oder hat kein Zeichen, das eine Überweisung tragen "
                          "kann.");
}

// Why the account of a party is refused, the party named first; empty when
// it is good.
QString accountRefusal(const QString& party, const QString& name, const QString& iban,
                       const QString& bic)
{
    QString reason;
    if (sepaText(name, MaxNameLength).isEmpty())
        reason = nameFaultText();
    else if (const QString ibanFault = ibanRefusal(iban); !ibanFault.isEmpty())
        reason = ibanFault;
    else if (!bic.trimmed().isEmpty())
        reason = bicRefusal(bic);
    return reason.isEmpty() ? QString() : party + QStringLiteral(": ") + reason;
}

// Why the message cannot be written; empty when it can.
QString messageRefusal(const TransferMessage& message)
{
    if (!isSepaId(message.messageId))
        return QStringLiteral("Die Kennung der Nachricht ist ungültig.");
    if (!message.created.isValid())
        return QStringLiteral("Der Zeitpunkt der Erstellung fehlt.");
    if (!message.executionDate.isValid())
        return QStringLiteral("Das Ausführungsdatum fehlt.");
    if (message.transfers.isEmpty())
        return QStringLiteral("Es gibt keine Überweisung für die Datei.");
    if (const QString fault = accountRefusal(QStringLiteral("Auftraggeber"), message.debtorName,
                                             message.debtorIban, message.debtorBic);
        !fault.isEmpty())
        return fault;
    for (qsizetype i = 0; i < message.transfers.size(); ++i) {
        const Transfer& t = message.transfers[i];
        const QString shown = t.creditorName.trimmed();
        const QString party = shown.isEmpty() ? QStringLiteral("Überweisung %1").arg(i + 1)
                                              : QStringLiteral("Überweisung an %1").arg(shown);
        if (t.cents <= 0)
            return party + QStringLiteral(": Der Betrag muss größer als 0 € sein.");
        if (t.cents > MaxTransferCents)
            return party +
                   QStringLiteral(": Der Betrag darf höchstens %1 sein.").arg(euroLimitText());
        if (!isSepaId(t.endToEndId))
            return party + QStringLiteral(": Die Referenz ist keine gültige Kennung.");
        if (const QString fault = accountRefusal(party, t.creditorName, t.iban, t.bic);
            !fault.isEmpty())
            return fault;
    }
    return QString();
}

// The bank of a party: its BIC, or the mark that it is not known.
void writeAgent(QXmlStreamWriter& xml, const QString& element, const QString& bic)
{
    xml.writeStartElement(element);
    xml.writeStartElement(QStringLiteral("FinInstnId"));
    const QString normal = normalizedBic(bic);
    if (!normal.isEmpty()) {
        xml.writeTextElement(QStringLiteral("BICFI"), normal);
    } else {
        xml.writeStartElement(QStringLiteral("Othr"));
        xml.writeTextElement(QStringLiteral("Id"), QStringLiteral("NOTPROVIDED"));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
}

void writeParty(QXmlStreamWriter& xml, const QString& element, const QString& name)
{
    xml.writeStartElement(element);
    xml.writeTextElement(QStringLiteral("Nm"), sepaText(name, MaxNameLength));
    xml.writeEndElement();
}

void writeAccount(QXmlStreamWriter& xml, const QString& element, const QString& iban)
{
    xml.writeStartElement(element);
    xml.writeStartElement(QStringLiteral("Id"));
    xml.writeTextElement(QStringLiteral("IBAN"), normalizedIban(iban));
    xml.writeEndElement();
    xml.writeEndElement();
}

void writeTransfer(QXmlStreamWriter& xml, const Transfer& t)
{
    xml.writeStartElement(QStringLiteral("CdtTrfTxInf"));
    xml.writeStartElement(QStringLiteral("PmtId"));
    xml.writeTextElement(QStringLiteral("EndToEndId"), t.endToEndId);
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("Amt"));
    xml.writeStartElement(QStringLiteral("InstdAmt"));
    xml.writeAttribute(QStringLiteral("Ccy"), QStringLiteral("EUR"));
    xml.writeCharacters(amountText(t.cents));
    xml.writeEndElement();
    xml.writeEndElement();
    writeAgent(xml, QStringLiteral("CdtrAgt"), t.bic);
    writeParty(xml, QStringLiteral("Cdtr"), t.creditorName);
    writeAccount(xml, QStringLiteral("CdtrAcct"), t.iban);
    const QString remittance = sepaText(t.remittance, MaxRemittanceLength);
    if (!remittance.isEmpty()) {
        xml.writeStartElement(QStringLiteral("RmtInf"));
        xml.writeTextElement(QStringLiteral("Ustrd"), remittance);
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

} // namespace

TransferXml transferXml(const TransferMessage& message)
{
    if (const QString reason = messageRefusal(message); !reason.isEmpty())
        return {refused(reason), {}};

    qint64 total = 0;
    for (const Transfer& t : message.transfers)
        total += t.cents;
    const QString count = QString::number(message.transfers.size());

    TransferXml out;
    QXmlStreamWriter xml(&out.xml);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Document"));
    xml.writeDefaultNamespace(Namespace);
    xml.writeStartElement(QStringLiteral("CstmrCdtTrfInitn"));

    xml.writeStartElement(QStringLiteral("GrpHdr"));
    xml.writeTextElement(QStringLiteral("MsgId"), message.messageId);
    xml.writeTextElement(QStringLiteral("CreDtTm"),
                         message.created.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")));
    xml.writeTextElement(QStringLiteral("NbOfTxs"), count);
    xml.writeTextElement(QStringLiteral("CtrlSum"), amountText(total));
    writeParty(xml, QStringLiteral("InitgPty"), message.debtorName);
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("PmtInf"));
    xml.writeTextElement(QStringLiteral("PmtInfId"), message.messageId);
    xml.writeTextElement(QStringLiteral("PmtMtd"), QStringLiteral("TRF"));
    xml.writeTextElement(QStringLiteral("BtchBookg"),
                         message.batchBooking ? QStringLiteral("true") : QStringLiteral("false"));
    xml.writeTextElement(QStringLiteral("NbOfTxs"), count);
    xml.writeTextElement(QStringLiteral("CtrlSum"), amountText(total));
    xml.writeStartElement(QStringLiteral("PmtTpInf"));
    xml.writeStartElement(QStringLiteral("SvcLvl"));
    xml.writeTextElement(QStringLiteral("Cd"), QStringLiteral("SEPA"));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("ReqdExctnDt"));
    xml.writeTextElement(QStringLiteral("Dt"), message.executionDate.toString(Qt::ISODate));
    xml.writeEndElement();
    writeParty(xml, QStringLiteral("Dbtr"), message.debtorName);
    writeAccount(xml, QStringLiteral("DbtrAcct"), message.debtorIban);
    writeAgent(xml, QStringLiteral("DbtrAgt"), message.debtorBic);
    xml.writeTextElement(QStringLiteral("ChrgBr"), QStringLiteral("SLEV"));
    for (const Transfer& t : message.transfers)
        writeTransfer(xml, t);
    xml.writeEndElement();

    xml.writeEndDocument();
    return out;
}

WrittenFile writeTransferFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // errno is cleared first, so that a reason is taken from it only when a
    // step below set it; Qt's kind of failure tells the reason otherwise.
    errno = 0;
    bool written = file.open(QIODevice::WriteOnly);
    // Made private before anything is in it: the file tells accounts and
    // amounts.
    if (written)
        written = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                  file.write(bytes) == bytes.size() && file.commit();
    if (!written) {
        const int systemError = errno;
        file.cancelWriting();
        return {refused(messages::text::cannotCreate(QDir::toNativeSeparators(path),
                                                     fileops::reasonOf(file, systemError))),
                {}};
    }
    fileops::syncFolder(QFileInfo(path).absolutePath());
    return {
        store::Result::done(),
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())};
}

} // namespace bank
