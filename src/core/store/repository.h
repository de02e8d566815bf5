#pragma once

#include "core/store/backend.h"
#include "core/store/kundensatz.h"
#include "core/store/result.h"
#include "core/store/storedvalues.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

namespace store {

// The customers of one store: the back end, an in-memory copy of every row
// of Kunden in ascending ID, the values the file holds where a record cannot
// give them back, and the values that do not fit their column. Windows,
// reports and commands read the records by index or ID and write through
// the guarded writes; each window keeps its own selection.
//
// Every write goes through to the store at once, in a transaction of its
// own; the copy changes only after the store has accepted the change. An
// update goes through only while the row still holds, in the columns it
// writes, the values it was kept with; a remove only while it still holds
// them in every column. Otherwise nothing is written and the row is read
// anew. Nothing here is shown: every operation returns a Result that the
// windows turn into their messages.
class CustomerRepository : public QObject
{
    Q_OBJECT
public:
    explicit CustomerRepository(QObject* parent = nullptr);
    ~CustomerRepository() override;

    // Takes the store and reads every row. On failure the repository stays
    // closed, the store is let go and the result tells why, in German.
    Result open(std::unique_ptr<Backend> backend);
    // Takes the store with every row already read from it.
    void attach(std::unique_ptr<Backend> backend, QVector<Kundensatz> rows, LoadDetail detail);
    void close();
    bool isOpen() const { return m_open; }
    // The file's path, or the server's name for messages.
    QString fileName() const;
    // Where another connection finds the store (Backend::location()).
    QString location() const;
    bool isServer() const { return m_backend && m_backend->isServer(); }
    // Whether the store can be reached now (a server's connection may be
    // away for a while). True when no store is open.
    bool isConnected() const { return !m_backend || m_backend->isConnected(); }

    // The whole copy, for lists and computations.
    const QVector<Kundensatz>& records() const { return m_rows; }
    int count() const { return m_open ? int(m_rows.size()) : 0; }
    // The record at this index, which must be one.
    const Kundensatz& record(int index) const { return m_rows.at(index); }
    // Index of the record with this ID, -1 if none.
    int indexOfId(qint32 id) const;
    // The record at this index as it is now, with its stored values: what a
    // window keeps of the customer it shows. Empty for no such index.
    KeptRecord kept(int index) const;
    // The value of the column of the record at this index as the file holds
    // it, when the field does not give it back as stored (a Preis '12,5' the
    // field reads as 12); false for every other column.
    bool storedValue(int index, int column, QVariant& value) const;
    // The values of the last open that do not fit their column.
    const Misfits& misfits() const { return m_misfits; }
    // Counts every change of the copy, so that derived indexes know when to rebuild.
    quint64 generation() const { return m_generation; }

    // The largest ID a new customer must stay above: the largest in the
    // copy, or a larger one the payout ledger names (read with the copy,
    // raised by noteLedgerId), so that an ID never comes back once the
    // ledger names it, even after its customer is gone.
    qint64 largestId() const;
    // The ledger now names this ID: a run booked through this store.
    void noteLedgerId(qint32 id);

    // A new customer. The file takes record.ID as given; the server gives
    // the next free ID itself.
    Result insert(Kundensatz record);
    // Writes these columns of typed into the row of kept.record.ID, guarded
    // against the values kept in them (the customer as a window showed him);
    // the other columns stay as the store holds them. With no columns, only
    // whether the row still holds is asked. Refused as ChangedMeanwhile with
    // the columns that differ (the copy then holds the row as it now is),
    // or with none when the row is gone (the copy read anew).
    Result update(const KeptRecord& kept, const Kundensatz& typed, kunden::Columns columns);
    // Deletes the row of kept.record.ID while it holds the values kept in
    // every column; refused the same way.
    Result remove(const KeptRecord& kept);
    // Refuses a write to a customer that another program removed while he
    // was shown: the copy is read anew.
    Result refuseRemovedMeanwhile();

    // Bulk operations, each in one transaction: all rows or none.
    Result deleteAll();
    Result clearAllLinks();

    // Every customer as the store holds them now, read afresh from it, the
    // copy left as it is: on a server also what other desks changed that the
    // copy has not taken yet.
    Result readStored(QVector<Kundensatz>& rows) const;

    // Applies the changes other programs made to the store (told by a server
    // only, through outsideChangesWaiting) to the copy, with the signals of
    // each record added, replaced or removed. Call it only between handlers.
    // True when the copy changed.
    bool takeOutsideChanges();

signals:
    // Before the record at this index is replaced or removed, and after one
    // was added at it.
    void aboutToReplace(int index);
    void aboutToRemove(int index);
    void added(int index);
    // Before the copy is replaced or emptied as a whole, and after. Clearing
    // every recruiter, which changes the records in place in Von alone, is
    // not told.
    void aboutToReset();
    void reset();
    // Other programs' changes may be waiting for takeOutsideChanges.
    void outsideChangesWaiting();
    // Another program booked runs in the payout ledger (told by a server
    // only): latest is the number of the latest run told, 0 when runs may
    // have been booked unseen while the connection was away. The customers
    // stay as they are.
    void ledgerChanged(int latest);
    // The server's connection went away or came back.
    void connectionLost();
    void connectionBack();

private:
    // Takes what a write came to; a failure without the engine's number
    // gets -1.
    static Result settled(const Result& written);
    // Runs a bulk operation of the back end on an open store.
    Result bulk(Result (Backend::*operation)());
    // Refuses a write to a row that changed meanwhile: the copy read anew.
    Result refuseChangedMeanwhile();
    // Refuses a guarded write that the store found changed in these columns:
    // the row is read anew and the columns that differ from the kept values
    // are told; a row gone, or one that differs in none of them, is refused
    // as changed meanwhile.
    Result refuseChanged(const KeptRecord& kept, kunden::Columns columns);
    // Takes the row of this ID as the store now holds it into the copy.
    bool readRowAnew(qint32 id);
    // After a save on the file: reads the copy anew when the file's row
    // holds another program's change in a field not written.
    void followFileRow(int index);
    // Reads the whole copy anew, with the signals; false, with the copy as
    // it was, when the store cannot be read.
    bool reload();
    HeldRow held(int index) const;
    // Puts a new record into the copy at its place by ID.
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
    // The back end's call that changes may be waiting, or that the
    // connection went or came back.
    void outsideCall();

    std::unique_ptr<Backend> m_backend;
    bool m_open = false;
    bool m_connected = true;
    QVector<Kundensatz> m_rows;
    StoredTable m_stored;
    Misfits m_misfits;
    quint64 m_generation = 0;
    qint32 m_ledgerId = 0;
};

// The application's repository: the one installed, else one made on first
// use for programs that install none.
CustomerRepository& repository();
// Installs a repository (not owned); nullptr, or the installed one's end,
// goes back to the one made on first use. Returns the one installed before.
CustomerRepository* installRepository(CustomerRepository* repository);

} // namespace store
