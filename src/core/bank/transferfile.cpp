#include "core/bank/transferfile.h"

#include "core/bank/iban.h"
#include "core/bank/sepatext.h"
#include "core/concurrency/workers.h"
#include "core/files/fileops.h"
#include "core/messages/catalogue.h"
#include "core/numbers/numbertext.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <vector>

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

// The XML written straight into one buffer, laid out as a stream writer
// with automatic formatting lays it out (an element with children ends on a
// line of its own, two blanks a level): the stream writer hands every piece
// to its device on its own, which at 100,000 transfers takes a second.
class Writer
{
public:
    Writer()
    {
        m_out.reserve(4096);
        m_out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    }

    void start(const char* name)
    {
        closeTag();
        if (!m_open.empty())
            m_open.back().children = true;
        m_out += '\n';
        m_out += QByteArray(2 * qsizetype(m_open.size()), ' ');
        m_out += '<';
        m_out += name;
        m_open.push_back({name, false});
        m_tagOpen = true;
    }
    void attribute(const char* name, const QString& value)
    {
        m_out += ' ';
        m_out += name;
        m_out += "=\"";
        escaped(value, true);
        m_out += '"';
    }
    void characters(const QString& value)
    {
        closeTag();
        escaped(value, false);
    }
    void end()
    {
        const Open element = m_open.back();
        m_open.pop_back();
        if (m_tagOpen) {
            m_out += "/>";
            m_tagOpen = false;
            return;
        }
        if (element.children) {
            m_out += '\n';
            m_out += QByteArray(2 * qsizetype(m_open.size()), ' ');
        }
        m_out += "</";
        m_out += element.name;
        m_out += '>';
    }
    void text(const char* name, const QString& value)
    {
        start(name);
        characters(value);
        end();
    }
    QByteArray finish()
    {
        while (!m_open.empty())
            end();
        m_out += '\n';
        return std::move(m_out);
    }

private:
    struct Open
    {
        const char* name;
        bool children;
    };

    void closeTag()
    {
        if (m_tagOpen)
            m_out += '>';
        m_tagOpen = false;
    }
    void escaped(const QString& value, bool inAttribute)
    {
        const QByteArray utf8 = value.toUtf8();
        const char* marks = inAttribute ? "<>&\"" : "<>&";
        if (std::strpbrk(utf8.constData(), marks) == nullptr) {
            m_out += utf8;
            return;
        }
        for (const char c : utf8) {
            switch (c) {
            case '<':
                m_out += "&lt;";
                break;
            case '>':
                m_out += "&gt;";
                break;
            case '&':
                m_out += "&amp;";
                break;
            case '"':
                m_out += inAttribute ? "&quot;" : "\"";
                break;
            default:
                m_out += c;
            }
        }
    }

    QByteArray m_out;
    std::vector<Open> m_open;
    bool m_tagOpen = false;
};

// The bank of a party: its BIC, or the mark that it is not known.
void writeAgent(Writer& xml, const char* element, const QString& bic)
{
    xml.start(element);
    xml.start("FinInstnId");
    const QString normal = normalizedBic(bic);
    if (!normal.isEmpty()) {
        xml.text("BICFI", normal);
    } else {
        xml.start("Othr");
        xml.text("Id", QStringLiteral("NOTPROVIDED"));
        xml.end();
    }
    xml.end();
    xml.end();
}

void writeParty(Writer& xml, const char* element, const QString& name)
{
    xml.start(element);
    xml.text("Nm", sepaText(name, MaxNameLength));
    xml.end();
}

void writeAccount(Writer& xml, const char* element, const QString& iban)
{
    xml.start(element);
    xml.start("Id");
    xml.text("IBAN", normalizedIban(iban));
    xml.end();
    xml.end();
}

void writeTransfer(Writer& xml, const Transfer& t)
{
    xml.start("CdtTrfTxInf");
    xml.start("PmtId");
    xml.text("EndToEndId", t.endToEndId);
    xml.end();
    xml.start("Amt");
    xml.start("InstdAmt");
    xml.attribute("Ccy", QStringLiteral("EUR"));
    xml.characters(amountText(t.cents));
    xml.end();
    xml.end();
    writeAgent(xml, "CdtrAgt", t.bic);
    writeParty(xml, "Cdtr", t.creditorName);
    writeAccount(xml, "CdtrAcct", t.iban);
    const QString remittance = sepaText(t.remittance, MaxRemittanceLength);
    if (!remittance.isEmpty()) {
        xml.start("RmtInf");
        xml.text("Ustrd", remittance);
        xml.end();
    }
    xml.end();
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

    Writer xml;
    xml.start("Document");
    xml.attribute("xmlns", Namespace);
    xml.start("CstmrCdtTrfInitn");

    xml.start("GrpHdr");
    xml.text("MsgId", message.messageId);
    xml.text("CreDtTm", message.created.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")));
    xml.text("NbOfTxs", count);
    xml.text("CtrlSum", amountText(total));
    writeParty(xml, "InitgPty", message.debtorName);
    xml.end();

    xml.start("PmtInf");
    xml.text("PmtInfId", message.messageId);
    xml.text("PmtMtd", QStringLiteral("TRF"));
    xml.text("BtchBookg", message.batchBooking ? QStringLiteral("true") : QStringLiteral("false"));
    xml.text("NbOfTxs", count);
    xml.text("CtrlSum", amountText(total));
    xml.start("PmtTpInf");
    xml.start("SvcLvl");
    xml.text("Cd", QStringLiteral("SEPA"));
    xml.end();
    xml.end();
    xml.start("ReqdExctnDt");
    xml.text("Dt", message.executionDate.toString(Qt::ISODate));
    xml.end();
    writeParty(xml, "Dbtr", message.debtorName);
    writeAccount(xml, "DbtrAcct", message.debtorIban);
    writeAgent(xml, "DbtrAgt", message.debtorBic);
    xml.text("ChrgBr", QStringLiteral("SLEV"));
    for (const Transfer& t : message.transfers)
        writeTransfer(xml, t);
    xml.end();

    TransferXml out;
    out.xml = xml.finish();
    return out;
}

WrittenFile writeTransferFile(const QString& path, const QByteArray& bytes)
{
    // The file's hash is worked out while it is written.
    QByteArray digest;
    concurrency::Workers hashing;
    hashing.start(1, [&] { digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); });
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
    hashing.wait();
    return {store::Result::done(), QString::fromLatin1(digest.toHex())};
}

} // namespace bank
