#include "core/customers/customereditor.h"

#include "core/customers/recruiterrules.h"
#include "core/messages/catalogue.h"
#include "core/messages/messages.h"
#include "core/numbers/bounds.h"
#include "core/numbers/numbertext.h"
#include "core/store/fieldaccess.h"
#include "core/store/recordset.h"

using messages::Buttons;
using messages::Icon;

namespace {

using store::AllColumns;

// A column's name as the window's label shows it.
QString fieldLabel(int column)
{
    switch (column) {
    case kunden::ID:
        return QStringLiteral("Interne ID");
    case kunden::Active:
        return QStringLiteral("Deaktiviert");
    case kunden::KundenNummer:
        return QStringLiteral("Kundennummer");
    case kunden::Am:
        return QStringLiteral("Geworben am");
    case kunden::Von:
        return QStringLiteral("Geworben von");
    default:
        return kunden::columnName(column);
    }
}

} // namespace

qint64 CustomerEditor::nextId()
{
    if (GetAnzahl() > 0 && store::rs().MoveLast())
        return qint64(GetFeld(QStringLiteral("ID"), 0).toInt()) + 1;
    return 1;
}

std::optional<double> CustomerEditor::priceValue(const QString& text)
{
    if (text.isEmpty())
        return 0.0;
    return numbertext::toDouble(text);
}

bool CustomerEditor::checkInput(const CustomerInput& input)
{
    if (input.vorname.isEmpty() || input.nachname.isEmpty()) {
        messages::show(QStringLiteral("Zuerst Daten eingeben !"), Icon::None);
        return false;
    }
    const std::optional<double> preis = priceValue(input.preis);
    if (!preis) {
        messages::show(QStringLiteral("Ungültiger Preis !"), Icon::Warning);
        return false;
    }
    // Pasted text is not filtered: 1e308 reads as a number, and its refunds
    // would not.
    if (!bounds::isPrice(*preis)) {
        messages::show(
            messages::text::priceOutOfRange(numbertext::grouped(qint64(bounds::MaxPrice))),
            Icon::Warning);
        return false;
    }
    return true;
}

bool CustomerEditor::checkSave(const CustomerInput& input) const
{
    CustomerInput checked = input;
    if (input.preis == m_shown.preis)
        checked.preis.clear();
    return checkInput(checked);
}

void CustomerEditor::setShown(const CustomerInput& shown, const store::KeptRecord& kept)
{
    m_shown = shown;
    m_shownGeworbenId = m_geworbenId;
    m_kept = kept;
}

QString CustomerEditor::fieldText(int column)
{
    // A value the field cannot give back as stored is shown as stored.
    if (QVariant stored; store::rs().storedValue(column, stored))
        return stored.toString();
    const QVariant value = GetFeld(QString(), column);
    if (value.typeId() == QMetaType::Double)
        return numbertext::fromDouble(value.toDouble());
    if (value.typeId() == QMetaType::QDate)
        return numbertext::fromDate(value.toDate());
    return value.toString();
}

QString CustomerEditor::customerName(qint32 id)
{
    if (id == 0)
        return QString();
    const int index = store::rs().indexOfId(id);
    if (index < 0)
        return QString::number(id);
    const Kundensatz& k = store::rs().records().at(index);
    return k.Vorname + QLatin1Char(' ') + k.Nachname;
}

void CustomerEditor::refuseChanged(const CustomerInput* typed) const
{
    // The cursor is on the customer as the store now holds him.
    const Kundensatz* now = store::rs().current();
    if (!now)
        return;
    const auto nowText = [now](int column) {
        switch (column) {
        case kunden::ID:
            return QString::number(now->ID);
        case kunden::Active:
            return messages::text::yesNo(!now->Active);
        case kunden::Von:
            return customerName(now->Von);
        default:
            return fieldText(column);
        }
    };
    const auto typedText = [this, typed](int column) {
        switch (column) {
        case kunden::Active:
            return messages::text::yesNo(typed->deaktiviert);
        case kunden::Anrede:
            return typed->anrede;
        case kunden::Vorname:
            return typed->vorname;
        case kunden::Nachname:
            return typed->nachname;
        case kunden::KundenNummer:
            return typed->kundenNummer;
        case kunden::Preis:
            return typed->preis;
        case kunden::Bemerkung:
            return typed->bemerkung;
        case kunden::Von:
            return customerName(pendingVon());
        default:
            return QString();
        }
    };
    const quint16 columns = store::rs().refusedColumns();
    QStringList fields, nowTexts, typedTexts;
    for (int column = 0; column < kunden::FieldCount; ++column) {
        if (!((columns >> column) & 1u))
            continue;
        fields << fieldLabel(column);
        nowTexts << nowText(column);
        if (typed)
            typedTexts << typedText(column);
    }
    messages::show(messages::text::fieldsChangedMeanwhile(fields, nowTexts, typedTexts),
                   Icon::Warning);
}

quint16 CustomerEditor::changedColumns(const CustomerInput& input) const
{
    const std::pair<int, bool> fields[] = {
        {kunden::Active, input.deaktiviert != m_shown.deaktiviert},
        {kunden::Anrede, input.anrede != m_shown.anrede},
        {kunden::Vorname, input.vorname != m_shown.vorname},
        {kunden::Nachname, input.nachname != m_shown.nachname},
        {kunden::KundenNummer, input.kundenNummer != m_shown.kundenNummer},
        {kunden::Preis, input.preis != m_shown.preis},
        {kunden::Bemerkung, input.bemerkung != m_shown.bemerkung},
        {kunden::Von, m_geworbenId != m_shownGeworbenId}};
    quint16 columns = 0;
    for (const auto& [column, changed] : fields) {
        if (changed)
            columns |= quint16(1u << column);
    }
    return columns;
}

bool CustomerEditor::hasRecruits(qint32 id)
{
    return recruiters::checkDelete(recruiters::RecordLookup(store::rs().records()), id) ==
           store::Outcome::HasRecruits;
}

bool CustomerEditor::mayReassign(qint32 id)
{
    if (!hasRecruits(id))
        return true;
    refuseReassign();
    return false;
}

void CustomerEditor::refuseReassign()
{
    messages::show(messages::text::cannotReassign(), Icon::Information);
}

bool CustomerEditor::mayDelete(qint32 id)
{
    if (!hasRecruits(id))
        return true;
    refuseDelete();
    return false;
}

void CustomerEditor::refuseDelete()
{
    messages::show(
        QStringLiteral("Kunde kann nicht geöscht werden ! Er hat bereits Kunden geworben ..."),
        Icon::Information);
}

bool CustomerEditor::ruleRefused(bool deleting)
{
    // A server checks the rules once more inside the write, against what
    // other programs wrote since this copy was read.
    switch (store::rs().lastOutcome()) {
    case store::Outcome::HasRecruits:
        if (deleting)
            refuseDelete();
        else
            refuseReassign();
        return true;
    case store::Outcome::LeadsBack:
        refuseReassign();
        return true;
    case store::Outcome::SelfRecruit:
        refuseSelfRecruit();
        return true;
    default:
        return false;
    }
}

bool CustomerEditor::confirmDelete()
{
    return messages::show(QStringLiteral("Soll nun wirklich Kunde gelöscht werden ?"),
                          Icon::Question, Buttons::YesNo) == messages::Answer::Yes;
}

void CustomerEditor::restoreRecruiter()
{
    m_geworbenId = m_shownGeworbenId;
}

bool CustomerEditor::recruitsHimself(qint32 shownId) const
{
    return QString::number(shownId) == m_geworbenId;
}

void CustomerEditor::refuseSelfRecruit()
{
    messages::show(messages::text::selfRecruit(), Icon::Warning);
}

int CustomerEditor::recruiterIndex() const
{
    // The same record a walk comparing the ID texts would find: only the
    // plain decimal text of a number equals an ID's text.
    bool ok = false;
    const qint32 id = m_geworbenId.toInt(&ok);
    if (!ok || QString::number(id) != m_geworbenId)
        return -1;
    return store::rs().indexOfId(id);
}

QString CustomerEditor::recruiterName() const
{
    const int index = recruiterIndex();
    if (index < 0)
        return QString();
    const Kundensatz& k = store::rs().records().at(index);
    return k.Vorname + QLatin1Char(' ') + k.Nachname;
}

bool CustomerEditor::bufferRefused()
{
    store::rs().CancelUpdate();
    const store::EngineError e = store::rs().error();
    messages::show(messages::text::writeError(e.numberText(), e.description), Icon::Warning,
                   Buttons::Ok, e.description);
    return false;
}

qint32 CustomerEditor::pendingVon() const
{
    return m_geworbenId.isEmpty() ? 0 : m_geworbenId.toInt();
}

bool CustomerEditor::leadsTo(qint32 von, qint32 id)
{
    return recruiters::checkCreate(recruiters::RecordLookup(store::rs().records()), id, von) ==
           store::Outcome::LeadsBack;
}

bool CustomerEditor::SatzSchreiben(const CustomerInput& input, quint16 columns)
{
    store::Recordset& r = store::rs();
    const auto wanted = [columns](int column) { return ((columns >> column) & 1u) != 0; };
    std::optional<double> preis = 0.0;
    if (wanted(kunden::Preis))
        preis = priceValue(input.preis);
    const qint32 von = pendingVon();
    bool ok = preis.has_value();
    const auto set = [&](int column, const QString& name, const QVariant& value) {
        if (ok && wanted(column))
            ok = r.setField(name, value);
    };
    set(kunden::Active, QStringLiteral("Active"), !input.deaktiviert);
    set(kunden::Anrede, QStringLiteral("Anrede"), input.anrede);
    set(kunden::Vorname, QStringLiteral("Vorname"), input.vorname);
    set(kunden::Nachname, QStringLiteral("Nachname"), input.nachname);
    set(kunden::KundenNummer, QStringLiteral("Kundennummer"), input.kundenNummer);
    set(kunden::Preis, QStringLiteral("Preis"), *preis);
    set(kunden::Bemerkung, QStringLiteral("Bemerkung"), input.bemerkung);
    set(kunden::Von, QStringLiteral("Von"), von);
    return ok;
}

bool CustomerEditor::create(const CustomerInput& input, const QDate& today)
{
    store::Recordset& r = store::rs();
    if (GetAnzahl() == 0)
        m_geworbenId = QStringLiteral("0"); // the first customer has no recruiter
    const qint64 id = nextId();
    if (id > MaxId) {
        messages::show(messages::text::noIdLeft(MaxId), Icon::Warning);
        return false;
    }
    // A new customer has no recruits, unless records name his ID already
    // (left from a customer of that ID): his recruiter must not be one of them.
    if (leadsTo(pendingVon(), qint32(id))) {
        refuseReassign();
        return false;
    }
    if (!r.AddNew())
        return bufferRefused();
    if (!r.setField(QStringLiteral("ID"), id) || !SatzSchreiben(input, AllColumns) ||
        !r.setField(QStringLiteral("Am"), today))
        return bufferRefused();
    if (r.Update())
        return true;
    ruleRefused(false);
    return false;
}

bool CustomerEditor::save(qint32 id, const CustomerInput& input)
{
    store::Recordset& r = store::rs();
    if (m_geworbenId != m_shownGeworbenId) {
        // A customer with recruits keeps his recruiter, and nobody recruits
        // himself: the change is refused and the stored recruiter pending again.
        const bool recruits = hasRecruits(id);
        if (recruits || pendingVon() == id) {
            if (recruits)
                refuseReassign();
            else
                refuseSelfRecruit();
            restoreRecruiter();
            return false;
        }
    }
    if (!r.setAbsolutePosition(r.indexOfId(id)) ||
        !(m_kept.record.ID == id ? r.Edit(m_kept) : r.Edit()))
        return bufferRefused();
    if (!SatzSchreiben(input, changedColumns(input)))
        return bufferRefused();
    if (!r.Update()) {
        if (r.refusedColumns() != 0)
            refuseChanged(&input);
        else if (ruleRefused(false))
            restoreRecruiter();
        return false;
    }
    messages::show(QStringLiteral("Änderungen wurden gespeichert !"), Icon::Information);
    return true;
}

bool CustomerEditor::remove(qint32 id)
{
    store::Recordset& r = store::rs();
    if (!r.setAbsolutePosition(r.indexOfId(id)))
        return bufferRefused();
    if (m_kept.record.ID == id ? r.Delete(m_kept) : r.Delete())
        return true;
    if (r.refusedColumns() != 0)
        refuseChanged(nullptr);
    else
        ruleRefused(true);
    return false;
}
