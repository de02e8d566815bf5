#include "core/store/recordset.h"

#include "core/messages/catalogue.h"
#include "core/messages/messages.h"
#include "core/store/bulkstep.h"
#include "core/store/enginetext.h"
#include "core/store/loader.h"
#include "core/store/sqlrow.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace store {
namespace {

namespace text = messages::text;

// The engine's numbers for faults the copy detects itself.
constexpr int ErrNoCurrentRecord = 3021;
constexpr int ErrNoSuchField = 3265;
constexpr int ErrNotOpen = 3420;
constexpr int ErrNoEdit = 3020;
constexpr int ErrRecordDeleted = 3167;
constexpr int ErrChangedMeanwhile = 3197;

} // namespace

Recordset& rs()
{
    // Never destroyed: the SQL driver's own globals may be gone by then. The
    // file is closed when the application object goes.
    static Recordset* shared = [] {
        auto* r = new Recordset;
        if (QCoreApplication::instance())
            qAddPostRoutine([] { rs().close(); });
        return r;
    }();
    return *shared;
}

Recordset::~Recordset()
{
    close();
}

bool Recordset::attach(const QSqlDatabase& db)
{
    close();
    m_db = db;
    QVector<Kundensatz> rows;
    LoadDetail detail;
    EngineError error;
    if (!loadAll(m_db, rows, error, &detail)) {
        m_error = {error.number, germanEngineText(error.number, error.description)};
        m_db = QSqlDatabase();
        return false;
    }
    m_rows = std::move(rows);
    m_rows.squeeze();
    m_stored = std::move(detail.stored);
    m_misfits = std::move(detail.misfits);
    m_open = true;
    m_pos = m_rows.isEmpty() ? -1 : 0;
    m_currentDeleted = false;
    m_mode = EditMode::None;
    ++m_generation;
    return true;
}

void Recordset::close()
{
    if (m_open)
        tellChange(Change::Whole);
    m_open = false;
    m_rows.clear();
    m_stored.clear();
    m_misfits = Misfits();
    m_pos = -1;
    m_mode = EditMode::None;
    ++m_generation;
    if (m_db.isValid()) {
        const QString name = m_db.connectionName();
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
}

QString Recordset::fileName() const
{
    return m_db.isValid() ? m_db.databaseName() : QString();
}

bool Recordset::fail(int number, const QString& description) const
{
    m_error = {number, description};
    return false;
}

bool Recordset::MoveFirst()
{
    if (!m_open)
        return fail(ErrNotOpen, text::notOpen());
    m_currentDeleted = false;
    if (m_rows.isEmpty())
        return fail(ErrNoCurrentRecord, text::noCurrentRecord());
    m_pos = 0;
    return true;
}

bool Recordset::MoveLast()
{
    if (!m_open)
        return fail(ErrNotOpen, text::notOpen());
    m_currentDeleted = false;
    if (m_rows.isEmpty())
        return fail(ErrNoCurrentRecord, text::noCurrentRecord());
    m_pos = int(m_rows.size()) - 1;
    return true;
}

bool Recordset::MoveNext()
{
    if (!m_open)
        return fail(ErrNotOpen, text::notOpen());
    if (Eof())
        return fail(ErrNoCurrentRecord, text::noCurrentRecord());
    // After a delete the record that followed the deleted one is already at
    // the position; moving on reaches it rather than skipping it.
    if (m_currentDeleted)
        m_currentDeleted = false;
    else
        ++m_pos;
    return true;
}

int Recordset::AbsolutePosition() const
{
    return current() ? m_pos : -1;
}

bool Recordset::setAbsolutePosition(int position)
{
    if (!m_open)
        return fail(ErrNotOpen, text::notOpen());
    if (position < 0 || position >= RecordCount())
        return fail(ErrNoCurrentRecord, text::noCurrentRecord());
    m_pos = position;
    m_currentDeleted = false;
    return true;
}

qint64 Recordset::Bookmark() const
{
    const Kundensatz* k = current();
    return k ? k->ID : 0;
}

bool Recordset::setBookmark(qint64 bookmark)
{
    const int index = indexOfId(qint32(bookmark));
    if (index < 0)
        return fail(ErrNoCurrentRecord, QStringLiteral("Ungültiges Lesezeichen."));
    m_pos = index;
    m_currentDeleted = false;
    return true;
}

int Recordset::addChangeHook(ChangeHook hook)
{
    m_hooks.emplace_back(++m_nextHook, std::move(hook));
    return m_nextHook;
}

void Recordset::removeChangeHook(int key)
{
    std::erase_if(m_hooks, [key](const auto& hook) { return hook.first == key; });
}

void Recordset::tellChange(Change change, int index)
{
    for (const auto& hook : m_hooks)
        hook.second(change, index);
}

int Recordset::indexOfId(qint32 id) const
{
    auto it = std::lower_bound(m_rows.cbegin(), m_rows.cend(), id,
                               [](const Kundensatz& k, qint32 v) { return k.ID < v; });
    if (it == m_rows.cend() || it->ID != id)
        return -1;
    return int(it - m_rows.cbegin());
}

const Kundensatz* Recordset::current() const
{
    if (!m_open || m_currentDeleted || m_pos < 0 || m_pos >= int(m_rows.size()))
        return nullptr;
    return &m_rows[m_pos];
}

bool Recordset::field(int column, QVariant& value) const
{
    value = QVariant();
    if (!m_open)
        return fail(ErrNotOpen, text::notOpen());
    if (column < 0 || column >= kunden::FieldCount)
        return fail(ErrNoSuchField, text::noSuchField());
    if (m_currentDeleted)
        return fail(ErrRecordDeleted, QStringLiteral("Datensatz ist gelöscht."));
    const Kundensatz* k = current();
    if (!k)
        return fail(ErrNoCurrentRecord, text::noCurrentRecord());
    switch (column) {
    case kunden::ID:
        value = k->ID;
        break;
    case kunden::Active:
        value = k->Active;
        break;
    case kunden::Anrede:
        value = k->Anrede;
        break;
    case kunden::Vorname:
        value = k->Vorname;
        break;
    case kunden::Nachname:
        value = k->Nachname;
        break;
    case kunden::KundenNummer:
        value = k->KundenNummer;
        break;
    case kunden::Preis:
        value = k->Preis;
        break;
    case kunden::Bemerkung:
        value = k->Bemerkung;
        break;
    case kunden::Am:
        value = k->Am.isValid() ? QVariant(k->Am) : QVariant();
        break;
    case kunden::Von:
        value = k->Von;
        break;
    }
    return true;
}

bool Recordset::storedValue(int column, QVariant& value) const
{
    const Kundensatz* k = current();
    if (!k || m_stored.isEmpty())
        return false;
    const auto it = m_stored.constFind(k->ID);
    if (it == m_stored.constEnd() || column < 0 || column >= kunden::FieldCount || !it->has(column))
        return false;
    value = it->values[size_t(column)];
    return true;
}

bool Recordset::field(const QString& name, QVariant& value) const
{
    const int column = kunden::columnOf(name);
    if (column < 0) {
        value = QVariant();
        return fail(ErrNoSuchField, text::noSuchField());
    }
    return field(column, value);
}

bool Recordset::Edit()
{
    const Kundensatz* k = current();
    if (!k)
        return fail(ErrNoCurrentRecord, text::noCurrentRecord());
    m_buffer = *k;
    m_editId = k->ID;
    m_setFields = 0;
    m_mode = EditMode::Edit;
    return true;
}

bool Recordset::AddNew()
{
    if (!m_open)
        return fail(ErrNotOpen, text::notOpen());
    m_buffer = Kundensatz();
    m_setFields = 0;
    m_mode = EditMode::AddNew;
    return true;
}

bool Recordset::setField(const QString& name, const QVariant& value)
{
    if (m_mode == EditMode::None)
        return fail(ErrNoEdit, text::noEdit());
    const int column = kunden::columnOf(name);
    if (column < 0)
        return fail(ErrNoSuchField, text::noSuchField());
    bool ok = true;
    Kundensatz& k = m_buffer;
    switch (column) {
    case kunden::ID:
        k.ID = value.toInt(&ok);
        break;
    case kunden::Active:
        k.Active = value.toBool();
        break;
    case kunden::Anrede:
        k.Anrede = value.toString();
        break;
    case kunden::Vorname:
        k.Vorname = value.toString();
        break;
    case kunden::Nachname:
        k.Nachname = value.toString();
        break;
    case kunden::KundenNummer:
        k.KundenNummer = value.toString();
        break;
    case kunden::Preis:
        k.Preis = value.toDouble(&ok);
        break;
    case kunden::Bemerkung:
        k.Bemerkung = value.toString();
        break;
    case kunden::Am:
        k.Am = value.isNull() ? QDate() : value.toDate();
        ok = value.isNull() || k.Am.isValid();
        break;
    case kunden::Von:
        k.Von = value.toInt(&ok);
        break;
    }
    if (!ok)
        return fail(ConversionError, QStringLiteral("Datentypkonvertierungsfehler."));
    m_setFields |= quint16(1u << column);
    return true;
}

void Recordset::CancelUpdate()
{
    m_mode = EditMode::None;
}

bool Recordset::writeFailed(const QSqlError& sqlError)
{
    m_error = {sqlError.nativeErrorCode().toInt(), germanEngineText(sqlError)};
    if (m_error.number == 0)
        m_error.number = -1;
    messages::show(text::writeError(m_error.numberText()), messages::Icon::Warning, messages::Buttons::Ok,
                   m_error.description);
    return false;
}

bool Recordset::write(const QString& sql, const QVariantList& values, Rows rows)
{
    const auto reach = [rows](BulkStep step) {
        if (rows == Rows::Bulk)
            reachBulkStep(step);
    };
    reach(BulkStep::BeforeTransaction);
    if (!m_db.transaction())
        return writeFailed(m_db.lastError());
    QSqlQuery q(m_db);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        reach(BulkStep::BeforeStatement);
        ok = q.exec();
    }
    if (!ok) {
        const QSqlError e = q.lastError();
        q.finish();
        m_db.rollback();
        return writeFailed(e);
    }
    // No row, or one that a trigger let pass untouched: the row no longer
    // holds what was read.
    if (rows == Rows::One && q.numRowsAffected() != 1) {
        q.finish();
        m_db.rollback();
        return refuseChangedMeanwhile();
    }
    q.finish();
    reach(BulkStep::BeforeCommit);
    if (!m_db.commit()) {
        const QSqlError e = m_db.lastError();
        m_db.rollback();
        return writeFailed(e);
    }
    reach(BulkStep::AfterCommit);
    return true;
}

QString Recordset::heldCondition(int index, QVariantList& values) const
{
    const Kundensatz& k = m_rows[index];
    const QVariantList held = sqlrow::values(k);
    const auto stored = m_stored.constFind(k.ID);
    const bool hasStored = stored != m_stored.constEnd();
    QString condition;
    for (int column = 0; column < kunden::FieldCount; ++column) {
        if (column > 0)
            condition += QStringLiteral(" AND ");
        condition += kunden::columnName(column);
        if (hasStored && stored->has(column)) {
            values.append(stored->values[size_t(column)]);
            condition += stored->isTextBytes(column) ? QStringLiteral(" IS CAST(? AS TEXT)")
                                                     : QStringLiteral(" IS ?");
        } else {
            values.append(held[column]);
            condition += QStringLiteral(" IS ?");
        }
    }
    return condition;
}

bool Recordset::stillHeld(int index)
{
    QVariantList values;
    QSqlQuery q(m_db);
    const QString sql =
        QStringLiteral("SELECT count(*) FROM Kunden WHERE ") + heldCondition(index, values);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = q.exec() && q.next();
    }
    if (!ok) {
        const QSqlError e = q.lastError();
        q.finish();
        return writeFailed(e);
    }
    const bool held = q.value(0).toLongLong() == 1;
    q.finish();
    return held || refuseChangedMeanwhile();
}

bool Recordset::refuseChangedMeanwhile()
{
    m_changedMeanwhile = true;
    m_error = {ErrChangedMeanwhile, text::changedMeanwhile()};
    // The copy is read anew; if even that fails it stays as it was.
    QVector<Kundensatz> rows;
    LoadDetail detail;
    EngineError error;
    if (loadAll(m_db, rows, error, &detail)) {
        tellChange(Change::Whole);
        m_rows = std::move(rows);
        m_rows.squeeze();
        m_stored = std::move(detail.stored);
        m_pos = m_rows.isEmpty() ? -1 : 0;
        m_currentDeleted = false;
        ++m_generation;
    }
    messages::show(text::changedMeanwhile(), messages::Icon::Warning);
    return false;
}

bool Recordset::Update()
{
    m_changedMeanwhile = false;
    if (m_mode == EditMode::None)
        return fail(ErrNoEdit, text::noEdit());
    const EditMode mode = m_mode;
    m_mode = EditMode::None;
    Kundensatz k = m_buffer;
    if (mode == EditMode::AddNew && k.ID <= 0)
        k.ID = m_rows.isEmpty() ? 1 : m_rows.constLast().ID + 1;

    // The buffer belongs to the record it was taken from, wherever the
    // cursor went since.
    const int edited = mode == EditMode::Edit ? indexOfId(m_editId) : -1;
    if (mode == EditMode::Edit && edited < 0)
        return fail(ErrNoCurrentRecord, text::noCurrentRecord());

    bool ok;
    if (mode == EditMode::AddNew) {
        ok = write(sqlrow::insertSql(), sqlrow::values(k));
    } else if (m_setFields == 0) {
        // Nothing to write; the row must still be there as it was read.
        return stillHeld(edited);
    } else {
        // Only the fields set since Edit: every other column keeps its bytes.
        const QVariantList all = sqlrow::values(k);
        QVariantList values;
        QString sql = QStringLiteral("UPDATE Kunden SET ");
        for (int column = 0; column < kunden::FieldCount; ++column) {
            if (!((m_setFields >> column) & 1u))
                continue;
            if (!values.isEmpty())
                sql += QStringLiteral(", ");
            sql += kunden::columnName(column) + QStringLiteral(" = ?");
            values.append(all[column]);
        }
        sql += QStringLiteral(" WHERE ") + heldCondition(edited, values);
        ok = write(sql, values, Rows::One);
    }
    if (!ok)
        return false;
    if (mode == EditMode::AddNew) {
        auto it = std::lower_bound(m_rows.begin(), m_rows.end(), k.ID,
                                   [](const Kundensatz& r, qint32 v) { return r.ID < v; });
        const int at = int(it - m_rows.begin());
        m_rows.insert(at, k);
        tellChange(Change::Added, at);
        // The cursor stays with its record; after a delete, with the record
        // that followed the deleted one.
        if (m_pos > at || (m_pos == at && !m_currentDeleted))
            ++m_pos;
    } else {
        tellChange(Change::Replacing, edited);
        m_rows[edited] = k;
        // A written column now holds what the record holds.
        const auto stored = m_stored.find(m_editId);
        if (stored != m_stored.end()) {
            for (int column = 0; column < kunden::FieldCount; ++column) {
                if ((m_setFields >> column) & 1u)
                    stored->drop(column);
            }
            if (stored->columns == 0)
                m_stored.erase(stored);
        }
    }
    ++m_generation;
    return true;
}

bool Recordset::Delete()
{
    m_changedMeanwhile = false;
    const Kundensatz* k = current();
    if (!k)
        return fail(ErrNoCurrentRecord, text::noCurrentRecord());
    QVariantList values;
    const QString condition = heldCondition(m_pos, values);
    if (!write(QStringLiteral("DELETE FROM Kunden WHERE ") + condition, values, Rows::One))
        return false;
    tellChange(Change::Removing, m_pos);
    m_stored.remove(k->ID);
    m_rows.removeAt(m_pos);
    m_currentDeleted = true;
    m_mode = EditMode::None;
    ++m_generation;
    return true;
}

bool Recordset::deleteAll()
{
    if (!m_open)
        return fail(ErrNotOpen, text::notOpen());
    if (!write(QStringLiteral("DELETE FROM Kunden"), {}, Rows::Bulk))
        return false;
    tellChange(Change::Whole);
    m_rows.clear();
    m_stored.clear();
    m_pos = -1;
    m_currentDeleted = false;
    m_mode = EditMode::None;
    ++m_generation;
    return true;
}

bool Recordset::clearAllLinks()
{
    if (!m_open)
        return fail(ErrNotOpen, text::notOpen());
    if (!write(QStringLiteral("UPDATE Kunden SET Von = 0 WHERE Von IS NOT 0"), {}, Rows::Bulk))
        return false;
    for (Kundensatz& k : m_rows)
        k.Von = 0;
    for (auto it = m_stored.begin(); it != m_stored.end();) {
        it->drop(kunden::Von);
        it = it->columns == 0 ? m_stored.erase(it) : std::next(it);
    }
    m_mode = EditMode::None;
    ++m_generation;
    return true;
}

} // namespace store
