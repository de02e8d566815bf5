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
    EngineError error;
    if (!loadAll(m_db, rows, error)) {
        m_error = {error.number, germanEngineText(error.number, error.description)};
        m_db = QSqlDatabase();
        return false;
    }
    m_rows = std::move(rows);
    m_rows.squeeze();
    m_open = true;
    m_pos = m_rows.isEmpty() ? -1 : 0;
    m_currentDeleted = false;
    m_mode = EditMode::None;
    ++m_generation;
    return true;
}

void Recordset::close()
{
    m_open = false;
    m_rows.clear();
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
    m_mode = EditMode::Edit;
    return true;
}

bool Recordset::AddNew()
{
    if (!m_open)
        return fail(ErrNotOpen, text::notOpen());
    m_buffer = Kundensatz();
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
    messages::show(text::writeError(m_error.number), messages::Icon::Warning, messages::Buttons::Ok,
                   m_error.description);
    return false;
}

bool Recordset::write(const QString& sql, const QVariantList& values, bool bulk)
{
    const auto reach = [bulk](BulkStep step) {
        if (bulk)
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

bool Recordset::Update()
{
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

    QVariantList values = sqlrow::values(k);
    bool ok;
    if (mode == EditMode::AddNew) {
        ok = write(sqlrow::insertSql(), values);
    } else {
        values.append(m_editId);
        ok = write(sqlrow::updateSql(), values);
    }
    if (!ok)
        return false;
    if (mode == EditMode::AddNew) {
        auto it = std::lower_bound(m_rows.begin(), m_rows.end(), k.ID,
                                   [](const Kundensatz& r, qint32 v) { return r.ID < v; });
        const int at = int(it - m_rows.begin());
        m_rows.insert(at, k);
        // The cursor stays with its record; after a delete, with the record
        // that followed the deleted one.
        if (m_pos > at || (m_pos == at && !m_currentDeleted))
            ++m_pos;
    } else {
        m_rows[edited] = k;
    }
    ++m_generation;
    return true;
}

bool Recordset::Delete()
{
    const Kundensatz* k = current();
    if (!k)
        return fail(ErrNoCurrentRecord, text::noCurrentRecord());
    if (!write(QStringLiteral("DELETE FROM Kunden WHERE ID = ?"), {k->ID}))
        return false;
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
    if (!write(QStringLiteral("DELETE FROM Kunden"), {}, true))
        return false;
    m_rows.clear();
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
    if (!write(QStringLiteral("UPDATE Kunden SET Von = 0 WHERE Von IS NOT 0"), {}, true))
        return false;
    for (Kundensatz& k : m_rows)
        k.Von = 0;
    m_mode = EditMode::None;
    ++m_generation;
    return true;
}

} // namespace store
