#pragma once

#include "core/store/backend.h"
#include "core/store/nextid.h"
#include "core/store/result.h"

#include <QChar>
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace store {
class CustomerRepository;
}

// The customer window's fields as they stand when a record is written.
struct CustomerInput
{
    bool deaktiviert = false;
    QString anrede;
    QString vorname;
    QString nachname;
    QString kundenNummer;
    QString preis;
    QString bemerkung;
};

// What a check or write of the customer editor came to; the window shows
// the refusal's message.
enum class EditorOutcome
{
    Done,
    // A name is missing.
    NoInput,
    // The price is no number, or beyond bounds::MaxPrice.
    InvalidPrice,
    PriceOutOfRange,
    // The customer has recruits: no new recruiter for him, no delete; or a
    // recruiter whose recruiters lead back to him.
    CannotReassign,
    CannotDelete,
    // He would recruit himself.
    SelfRecruit,
    // No ID is left for a new customer.
    NoIdLeft,
    // Another program changed fields of his since he was shown: fields
    // names them, with the values now stored and, for a save, the ones typed.
    FieldsChanged,
    // The store refused or failed otherwise: store tells how.
    StoreRefused
};

struct EditorResult
{
    EditorOutcome outcome = EditorOutcome::Done;
    // What the store's write came to (also for the refusals it found).
    store::Result store;
    QStringList fields;
    QStringList nowTexts;
    QStringList typedTexts;

    bool ok() const { return outcome == EditorOutcome::Done; }
    explicit operator bool() const { return ok(); }
};

// The editing rules of the customer window on the repository's records: the
// ID of a new customer, the checks before a record is written, the
// protection of recruiters and the writes themselves. It keeps the window's
// pending recruiter, GeworbenID, so that the rules and the value they guard
// stay together. Every refusal is returned; the window shows its message
// and decides what it does next.
class CustomerEditor
{
public:
    explicit CustomerEditor(store::CustomerRepository& customers) : m_customers(customers) {}

    // The recruiter's ID as text, "0" for none, empty before any display.
    QString geworbenId() const { return m_geworbenId; }
    void setGeworbenId(const QString& id) { m_geworbenId = id; }

    // The ID of a new customer: the largest ID plus 1, or 1 for an empty
    // table; nothing when the largest ID is MaxId.
    std::optional<qint32> nextId() const;
    // The largest ID a customer can have (the column is 32 bits).
    static constexpr qint64 MaxId = store::MaxId;

    // The price a price text stands for: the empty text is 0; nullopt for a
    // text that is not a number (pasted text is not filtered).
    static std::optional<double> priceValue(const QString& text);

    // Both names given and a price that is a number within bounds::MaxPrice;
    // otherwise the refusal.
    static EditorResult checkInput(const CustomerInput& input);
    // The same for a save: a price left as it was shown is not written, so
    // it is not checked either.
    EditorResult checkSave(const CustomerInput& input) const;

    // What the display put into the fields and the record it showed them
    // from, with the pending recruiter as it stands now: a save writes only
    // the fields changed since, and only while the store still holds the
    // record's values in them. Changes that reach the copy later leave
    // both as they are.
    void setShown(const CustomerInput& shown, const store::KeptRecord& kept);
    // The columns whose fields (or the pending recruiter) differ from what
    // was shown.
    kunden::Columns changedColumns(const CustomerInput& input) const;
    // The text the window shows for a column from Anrede to Am of the
    // record at this index: the stored value where the field cannot give
    // it back.
    QString fieldText(int index, int column) const;

    // Whether any record names this customer as its recruiter.
    bool hasRecruits(qint32 id) const;
    // Refuses to give a recruiter to or take one from a customer who has
    // recruited somebody.
    EditorResult mayReassign(qint32 id) const;
    // Refuses to delete a customer who has recruited somebody.
    EditorResult mayDelete(qint32 id) const;
    // Puts the pending recruiter back to the one shown with the customer,
    // his stored Von.
    void restoreRecruiter();
    // Whether the pending recruiter is the shown customer himself.
    bool recruitsHimself(qint32 shownId) const;

    // The record index of the customer whose ID reads as the pending
    // recruiter's text, -1 when there is none.
    int recruiterIndex() const;
    // "Vorname Nachname" of the pending recruiter, empty when there is none.
    QString recruiterName() const;

    // The writes (save and remove to the customer of this ID). Each returns
    // the refusal when the store refuses, and then nothing has changed. The
    // input must have passed checkInput. A saved change is confirmed by the
    // window's message. A save writes only the fields that differ from what
    // was shown, and is refused when another program changed one of them
    // since the customer was shown; a remove is refused when another program
    // changed any of his fields. The refusal names the fields with both
    // values, and the copy holds his row as it now is (the result's
    // store.refused tells which). A customer deleted meanwhile is refused
    // too, and the store then holds the rows anew.
    //
    // Both writes hold the recruiter rules once more, since the picker is not
    // modal and its choice may have been made for another customer or in the
    // other mode: save refuses a changed recruiter for a customer who has
    // recruits (and puts the pending recruiter back to the stored one) or who
    // would recruit himself; create refuses when no ID is left, and a
    // recruiter whose own recruiters lead back to the new ID (records that
    // name an ID not yet given).
    EditorResult create(const CustomerInput& input, const QDate& today);
    EditorResult save(qint32 id, const CustomerInput& input);
    EditorResult remove(qint32 id);

private:
    // Copies the fields of these columns into a record.
    bool SatzSchreiben(const CustomerInput& input, kunden::Columns columns, Kundensatz& k) const;
    // The refusal that names the fields another program changed since the
    // customer was shown (those refused), with the values now stored and,
    // for a save, the ones typed.
    EditorResult refuseChanged(const store::Result& refused, qint32 id,
                               const CustomerInput* typed) const;
    // "Vorname Nachname" of the customer of this ID, his ID when there is
    // none, empty for 0.
    QString customerName(qint32 id) const;
    // GeworbenID as the number SatzSchreiben writes into Von.
    qint32 pendingVon() const;
    // Whether von or the recruiters above it, followed through Von, are id.
    bool leadsTo(qint32 von, qint32 id) const;
    // The refusal of a recruiter rule that the store found inside the
    // write, or the store's refusal as it is for any other reason.
    static EditorResult refusedWrite(const store::Result& result, bool deleting);

    store::CustomerRepository& m_customers;

    QString m_geworbenId;
    CustomerInput m_shown;
    QString m_shownGeworbenId;
    store::KeptRecord m_kept;
};
