#pragma once

#include "core/store/backend.h"
#include "core/store/kundensatz.h"
#include "core/store/storedvalues.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace store {

// The shared recordset: an in-memory copy of every row of Kunden in ascending
// ID with one current-record position. Every Update and Delete goes through to
// the file at once, in a transaction of its own; the copy changes only after
// the file has accepted the change. An Update goes through only while the
// row still holds, in the columns it writes, the values the edit started
// from; a Delete only while it still holds them in every column. Otherwise
// nothing is written and the row is read anew.
class Recordset
{
public:
    enum class EditMode
    {
        None,
        Edit,
        AddNew
    };

    Recordset() = default;
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Takes the store and reads every row. On failure the recordset stays
    // closed, the store is let go and error() tells why, in German.
    bool attach(std::unique_ptr<Backend> backend);
    // Takes the store with every row already read from it.
    void attach(std::unique_ptr<Backend> backend, QVector<Kundensatz> rows, LoadDetail detail);
    void close();
    bool isOpen() const { return m_open; }
    // The file's path, or the server's name for messages.
    QString fileName() const;
    bool isServer() const { return m_backend && m_backend->isServer(); }

    int RecordCount() const { return m_open ? int(m_rows.size()) : 0; }
    bool Bof() const { return m_pos < 0; }
    bool Eof() const { return m_pos >= RecordCount(); }
    bool MoveFirst();
    bool MoveLast();
    bool MoveNext();
    // -1 when there is no current record.
    int AbsolutePosition() const;
    bool setAbsolutePosition(int position);
    // A bookmark stays with its record when others are added or deleted.
    qint64 Bookmark() const;
    bool setBookmark(qint64 bookmark);

    // The current record, nullptr when there is none (or it was deleted).
    const Kundensatz* current() const;
    bool field(int column, QVariant& value) const;
    bool field(const QString& name, QVariant& value) const;
    // The value of the current record's column as the file holds it, when
    // the field does not give it back as stored (a Preis '12,5' the field
    // reads as 12); false for every other column.
    bool storedValue(int column, QVariant& value) const;
    // The values of the last open that do not fit their column.
    const Misfits& misfits() const { return m_misfits; }

    // The record at this index as it is now, with its stored values: what
    // a window keeps of the customer it shows.
    KeptRecord kept(int index) const;

    // Takes the current record into the edit buffer. The update is guarded
    // against the values kept (the customer as a window showed him, which
    // must be the current record), else against the current record as the
    // copy holds it now.
    bool Edit();
    bool Edit(const KeptRecord& kept);
    bool AddNew();
    // Writes a field of the edit buffer by name.
    bool setField(const QString& name, const QVariant& value);
    void CancelUpdate();
    EditMode editMode() const { return m_mode; }
    // Writes the buffer: a new record, or the record Edit took it from even
    // when the cursor has moved since; of an edited record only the fields
    // set since Edit. Write errors are shown through the message service.
    bool Update();
    // Deletes the current record while its row holds the values kept in
    // every column (else those of the copy).
    bool Delete();
    bool Delete(const KeptRecord& kept);
    // Whether the last Update or Delete was refused because the row had
    // been changed or deleted meanwhile; the copy has been read anew then.
    bool changedMeanwhile() const { return m_changedMeanwhile; }
    // The columns whose values differ from the kept ones when the last
    // Update or Delete was refused with the row still there: the guarded
    // ones that another program changed. Then no message was shown, the
    // caller names them; the copy holds the row as it now is and the
    // cursor stays on it. 0 otherwise.
    quint16 refusedColumns() const { return m_refused; }
    // What the last Update or Delete came to: a recruiter rule that the
    // server refused inside the write's transaction is not shown here, the
    // caller says which rule it was.
    Outcome lastOutcome() const { return m_outcome; }

    // The changes other programs made to the store (told by a server only):
    // the callback runs when some may be waiting, takeOutsideChanges then
    // applies them to the copy, telling the change hooks of each record
    // added, replaced or removed, the cursor staying with its record. Call
    // it only between handlers, never while a record is being edited.
    // True when the copy changed. The callback stays for later stores.
    // Refuses a save or delete of a customer that another program removed
    // while he was shown: the message, and the copy read anew.
    bool refuseRemovedMeanwhile() { return refuseChangedMeanwhile(); }
    void setOutsideChangeCallback(std::function<void()> callback);
    bool takeOutsideChanges();
    // Whether the store can be reached now (a server's connection may be
    // away for a while; the outside-change callback runs when it goes or
    // comes back). True when no store is open.
    bool isConnected() const { return !m_backend || m_backend->isConnected(); }

    // Bulk operations, each in one transaction: all rows or none.
    bool deleteAll();
    bool clearAllLinks();

    // Every customer as the store holds them now, read afresh from it, the
    // copy left as it is: on a server also what other desks changed that the
    // copy has not taken yet. False with the engine's error.
    bool readStored(QVector<Kundensatz>& rows, EngineError& error) const;

    // Read access to the whole copy, for lists and computations.
    const QVector<Kundensatz>& records() const { return m_rows; }
    // Counts every change of the copy, so that derived indexes know when to rebuild.
    quint64 generation() const { return m_generation; }
    EngineError error() const { return m_error; }

    // Index of the record with this ID, -1 if none.
    int indexOfId(qint32 id) const;

    // What a change hook is told: before a record is replaced or removed and
    // after one is added, with the record's index; before the copy is
    // replaced or emptied as a whole, with -1. Clearing every recruiter,
    // which changes the records in place in Von alone, is not told.
    enum class Change
    {
        Replacing,
        Removing,
        Added,
        Whole
    };
    using ChangeHook = std::function<void(Change change, int index)>;
    // The key removes the hook again.
    int addChangeHook(ChangeHook hook);
    void removeChangeHook(int key);

private:
    bool fail(int number, const QString& description) const;
    // Takes what a write came to: true when done; a refusal is shown (but
    // for a recruiter rule, which the caller shows).
    bool settle(Outcome outcome, const EngineError& error);
    // Refuses a write to a row that changed meanwhile: the message, and the
    // copy read anew.
    bool refuseChangedMeanwhile();
    // Refuses a guarded write that the store found changed in these
    // columns: the row is read anew, and the columns that differ from the
    // kept values are told by refusedColumns; a row gone, or one that
    // differs in none of them, is refused as changed meanwhile.
    bool refuseChanged(const KeptRecord& kept, quint16 columns);
    // Takes the row of this ID as the store now holds it into the copy.
    bool readRowAnew(qint32 id);
    // After a save on the file: reads the copy anew when the file's row
    // holds another program's change in a field not written.
    void followFileRow(int index);
    // Reads the whole copy anew, telling the hooks; false, with the copy
    // as it was, when the store cannot be read.
    bool reload();
    HeldRow held(int index) const;
    // Puts a new record into the copy at its place by ID, telling the hooks.
    void insertRecord(const Kundensatz& k);
    // Lets go of spare room in the table beyond what the load leaves.
    void keepRoom();
    // Puts a record as the store now holds it into the copy, or removes the
    // one of this ID when row is null.
    void takeRow(qint32 id, const Kundensatz* row);
    // Adds to ids every customer whose row version in the store differs
    // from the copy's, or who is only in one of them; false when the
    // versions cannot be read.
    bool addChangedVersions(QVector<qint32>& ids);
    void tellChange(Change change, int index = -1);

    std::unique_ptr<Backend> m_backend;
    std::function<void()> m_outsideCallback;
    bool m_open = false;
    QVector<Kundensatz> m_rows;
    StoredTable m_stored;
    Misfits m_misfits;
    int m_pos = -1;
    bool m_currentDeleted = false;
    EditMode m_mode = EditMode::None;
    Kundensatz m_buffer;
    qint32 m_editId = 0;     // the record that Edit took into the buffer
    KeptRecord m_kept;       // what the edit started from
    quint16 m_setFields = 0; // the columns setField wrote since Edit or AddNew
    bool m_changedMeanwhile = false;
    quint16 m_refused = 0;
    Outcome m_outcome = Outcome::Done;
    quint64 m_generation = 0;
    std::vector<std::pair<int, ChangeHook>> m_hooks;
    int m_nextHook = 0;
    mutable EngineError m_error;
};

// The one recordset that every window shares.
Recordset& rs();

} // namespace store
