#include "core/customers/customereditor.h"

#include "core/customers/recruiterrules.h"
#include "core/messages/catalogue.h"
#include "core/numbers/bounds.h"
#include "core/numbers/numbertext.h"
#include "core/store/fieldaccess.h"
#include "core/store/loader.h"
#include "core/store/repository.h"

namespace {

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

EditorResult refusal(EditorOutcome outcome, store::Result store = {})
{
    return {outcome, std::move(store), {}, {}, {}};
}

// A write the store refused or failed for a reason of its own.
EditorResult storeRefused(store::Result result)
{
    return refusal(EditorOutcome::StoreRefused, std::move(result));
}

// A field that does not convert to its column's kind.
EditorResult conversionFailed()
{
    return storeRefused(store::Result::failed(store::ConversionError,
                                              QStringLiteral("Datentypkonvertierungsfehler.")));
}

// The customer of a write is not among the records.
EditorResult notAmongRecords()
{
    return storeRefused(
        store::Result::failed(store::ErrNoCurrentRecord, messages::text::noCurrentRecord()));
}

} // namespace

std::optional<qint32> CustomerEditor::nextId() const
{
    return store::nextFreeId(m_customers.largestId());
}

std::optional<double> CustomerEditor::priceValue(const QString& text)
{
    if (text.isEmpty())
        return 0.0;
    return numbertext::toDouble(text);
}

EditorResult CustomerEditor::checkInput(const CustomerInput& input)
{
    if (input.vorname.isEmpty() || input.nachname.isEmpty())
        return refusal(EditorOutcome::NoInput);
    const std::optional<double> preis = priceValue(input.preis);
    if (!preis)
        return refusal(EditorOutcome::InvalidPrice);
    // Pasted text is not filtered: 1e308 reads as a number, and its refunds
    // would not.
    if (!bounds::isPrice(*preis))
        return refusal(EditorOutcome::PriceOutOfRange);
    return {};
}

EditorResult CustomerEditor::checkSave(const CustomerInput& input) const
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

QString CustomerEditor::fieldText(int index, int column) const
{
    // A value the field cannot give back as stored is shown as stored.
    if (QVariant stored; m_customers.storedValue(index, column, stored))
        return stored.toString();
    const QVariant value = GetFeld(m_customers, index, QString(), column).value;
    if (value.typeId() == QMetaType::Double)
        return numbertext::fromDouble(value.toDouble());
    if (value.typeId() == QMetaType::QDate)
        return numbertext::fromDate(value.toDate());
    return value.toString();
}

QString CustomerEditor::customerName(qint32 id) const
{
    if (id == 0)
        return QString();
    const int index = m_customers.indexOfId(id);
    if (index < 0)
        return QString::number(id);
    const Kundensatz& k = m_customers.record(index);
    return k.Vorname + QLatin1Char(' ') + k.Nachname;
}

EditorResult CustomerEditor::refuseChanged(const store::Result& refused, qint32 id,
                                           const CustomerInput* typed) const
{
    // The copy holds the customer as the store now holds him.
    const int index = m_customers.indexOfId(id);
    if (index < 0)
        return storeRefused(refused);
    EditorResult result = refusal(EditorOutcome::FieldsChanged, refused);
    const Kundensatz& now = m_customers.record(index);
    const auto nowText = [&](int column) {
        switch (column) {
        case kunden::ID:
            return QString::number(now.ID);
        case kunden::Active:
            return messages::text::yesNo(!now.Active);
        case kunden::Von:
            return customerName(now.Von);
        default:
            return fieldText(index, column);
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
    for (int column = 0; column < kunden::FieldCount; ++column) {
        if (!kunden::contains(refused.refused, column))
            continue;
        result.fields << fieldLabel(column);
        result.nowTexts << nowText(column);
        if (typed)
            result.typedTexts << typedText(column);
    }
    return result;
}

kunden::Columns CustomerEditor::changedColumns(const CustomerInput& input) const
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
    kunden::Columns columns;
    for (const auto& [column, changed] : fields) {
        if (changed)
            columns |= kunden::flagOf(column);
    }
    return columns;
}

bool CustomerEditor::hasRecruits(qint32 id) const
{
    return recruiters::checkDelete(recruiters::RecordLookup(m_customers.records()), id) ==
           store::Outcome::HasRecruits;
}

EditorResult CustomerEditor::mayReassign(qint32 id) const
{
    return hasRecruits(id) ? refusal(EditorOutcome::CannotReassign) : EditorResult();
}

EditorResult CustomerEditor::mayDelete(qint32 id) const
{
    return hasRecruits(id) ? refusal(EditorOutcome::CannotDelete) : EditorResult();
}

EditorResult CustomerEditor::refusedWrite(const store::Result& result, bool deleting)
{
    // A server checks the rules once more inside the write, against what
    // other programs wrote since this copy was read.
    switch (result.outcome) {
    case store::Outcome::HasRecruits:
        return refusal(deleting ? EditorOutcome::CannotDelete : EditorOutcome::CannotReassign,
                       result);
    case store::Outcome::LeadsBack:
        return refusal(EditorOutcome::CannotReassign, result);
    case store::Outcome::SelfRecruit:
        return refusal(EditorOutcome::SelfRecruit, result);
    default:
        return storeRefused(result);
    }
}

void CustomerEditor::restoreRecruiter()
{
    m_geworbenId = m_shownGeworbenId;
}

bool CustomerEditor::recruitsHimself(qint32 shownId) const
{
    return QString::number(shownId) == m_geworbenId;
}

int CustomerEditor::recruiterIndex() const
{
    // The same record a walk comparing the ID texts would find: only the
    // plain decimal text of a number equals an ID's text.
    bool ok = false;
    const qint32 id = m_geworbenId.toInt(&ok);
    if (!ok || QString::number(id) != m_geworbenId)
        return -1;
    return m_customers.indexOfId(id);
}

QString CustomerEditor::recruiterName() const
{
    const int index = recruiterIndex();
    if (index < 0)
        return QString();
    const Kundensatz& k = m_customers.record(index);
    return k.Vorname + QLatin1Char(' ') + k.Nachname;
}

qint32 CustomerEditor::pendingVon() const
{
    return m_geworbenId.isEmpty() ? 0 : m_geworbenId.toInt();
}

bool CustomerEditor::leadsTo(qint32 von, qint32 id) const
{
    return recruiters::checkCreate(recruiters::RecordLookup(m_customers.records()), id, von) ==
           store::Outcome::LeadsBack;
}

bool CustomerEditor::SatzSchreiben(const CustomerInput& input, kunden::Columns columns,
                                   Kundensatz& k) const
{
    std::optional<double> preis = 0.0;
    if (kunden::contains(columns, kunden::Preis))
        preis = priceValue(input.preis);
    if (!preis)
        return false;
    Kundensatz typed;
    typed.Active = !input.deaktiviert;
    typed.Anrede = input.anrede;
    typed.Vorname = input.vorname;
    typed.Nachname = input.nachname;
    typed.KundenNummer = input.kundenNummer;
    typed.Preis = *preis;
    typed.Bemerkung = input.bemerkung;
    typed.Von = pendingVon();
    // ID and Am are the store's: the editor writes neither.
    kunden::copyColumns(typed, k,
                        columns & ~(kunden::flagOf(kunden::ID) | kunden::flagOf(kunden::Am)));
    return true;
}

EditorResult CustomerEditor::create(const CustomerInput& input, const QDate& today)
{
    if (GetAnzahl(m_customers) == 0)
        m_geworbenId = QStringLiteral("0"); // the first customer has no recruiter
    const std::optional<qint32> id = nextId();
    if (!id)
        return refusal(EditorOutcome::NoIdLeft);
    // A new customer has no recruits, unless records name his ID already
    // (left from a customer of that ID): his recruiter must not be one of them.
    if (leadsTo(pendingVon(), *id))
        return refusal(EditorOutcome::CannotReassign);
    Kundensatz k;
    k.ID = *id;
    k.Am = today;
    if (!SatzSchreiben(input, kunden::AllColumns, k))
        return conversionFailed();
    const store::Result written = m_customers.insert(k);
    return written ? EditorResult() : refusedWrite(written, false);
}

EditorResult CustomerEditor::save(qint32 id, const CustomerInput& input)
{
    if (m_geworbenId != m_shownGeworbenId) {
        // A customer with recruits keeps his recruiter, and nobody recruits
        // himself: the change is refused and the stored recruiter pending again.
        const bool recruits = hasRecruits(id);
        if (recruits || pendingVon() == id) {
            restoreRecruiter();
            return refusal(recruits ? EditorOutcome::CannotReassign : EditorOutcome::SelfRecruit);
        }
    }
    const int index = m_customers.indexOfId(id);
    if (index < 0)
        return notAmongRecords();
    const store::KeptRecord kept = m_kept.record.ID == id ? m_kept : m_customers.kept(index);
    const kunden::Columns columns = changedColumns(input);
    Kundensatz typed = kept.record;
    if (!SatzSchreiben(input, columns, typed))
        return conversionFailed();
    const store::Result written = m_customers.update(kept, typed, columns);
    if (written)
        return {};
    if (written.refused)
        return refuseChanged(written, id, &input);
    const EditorResult refused = refusedWrite(written, false);
    if (refused.outcome != EditorOutcome::StoreRefused)
        restoreRecruiter();
    return refused;
}

EditorResult CustomerEditor::remove(qint32 id)
{
    const int index = m_customers.indexOfId(id);
    if (index < 0)
        return notAmongRecords();
    const store::Result removed =
        m_customers.remove(m_kept.record.ID == id ? m_kept : m_customers.kept(index));
    if (removed)
        return {};
    if (removed.refused)
        return refuseChanged(removed, id, nullptr);
    return refusedWrite(removed, true);
}
