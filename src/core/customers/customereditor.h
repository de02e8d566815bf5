#pragma once

#include "core/store/backend.h"

#include <QChar>
#include <QDate>
#include <QString>

#include <optional>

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

// The editing rules of the customer window on the shared recordset: the ID of
// a new customer, the checks before a record is written, the protection of
// recruiters and the writes themselves. It keeps the window's pending
// recruiter, GeworbenID, so that the rules and the value they guard stay
// together. Every refusal is shown here with its message; the callers decide
// only what the window does next.
class CustomerEditor
{
public:
    // The recruiter's ID as text, "0" for none, empty before any display.
    QString geworbenId() const { return m_geworbenId; }
    void setGeworbenId(const QString& id) { m_geworbenId = id; }

    // The ID of a new customer: the last record's ID plus 1, or 1 for an
    // empty table. Beyond MaxId when the last ID is MaxId.
    static qint64 nextId();
    // The largest ID a customer can have (the column is 32 bits).
    static constexpr qint64 MaxId = 2147483647;

    // The price a price text stands for: the empty text is 0; nullopt for a
    // text that is not a number (pasted text is not filtered).
    static std::optional<double> priceValue(const QString& text);

    // Both names given and a price that is a number within bounds::MaxPrice;
    // otherwise the refusal is shown and false returned.
    static bool checkInput(const CustomerInput& input);
    // The same for a save: a price left as it was shown is not written, so
    // it is not checked either.
    bool checkSave(const CustomerInput& input) const;

    // What the display put into the fields and the record it showed them
    // from, with the pending recruiter as it stands now: a save writes only
    // the fields changed since, and only while the store still holds the
    // record's values in them. Changes that reach the copy later leave
    // both as they are.
    void setShown(const CustomerInput& shown, const store::KeptRecord& kept);
    // The columns whose fields (or the pending recruiter) differ from what
    // was shown.
    quint16 changedColumns(const CustomerInput& input) const;
    // The text the window shows for a column from Anrede to Am of the
    // current record: the stored value where the field cannot give it back.
    static QString fieldText(int column);

    // Whether any record names this customer as its recruiter.
    static bool hasRecruits(qint32 id);
    // Refuses, with its message, to give a recruiter to or take one from a
    // customer who has recruited somebody.
    static bool mayReassign(qint32 id);
    // The message of that refusal.
    static void refuseReassign();
    // Refuses, with its message, to delete a customer who has recruited somebody.
    static bool mayDelete(qint32 id);
    // Asks whether the customer is to be deleted.
    static bool confirmDelete();
    // Puts the pending recruiter back to the one shown with the customer,
    // his stored Von.
    void restoreRecruiter();
    // Whether the pending recruiter is the shown customer himself.
    bool recruitsHimself(qint32 shownId) const;
    // The message that refuses a customer as his own recruiter.
    static void refuseSelfRecruit();

    // The record index of the customer whose ID reads as the pending
    // recruiter's text, -1 when there is none.
    int recruiterIndex() const;
    // "Vorname Nachname" of the pending recruiter, empty when there is none.
    QString recruiterName() const;

    // The writes (save and remove to the customer of this ID). Each returns
    // false, with the store's message shown, when the file refuses, and then
    // nothing has changed. The input must have passed checkInput. A saved
    // change is confirmed by its message. A save writes only the fields that
    // differ from what was shown, and is refused when another program
    // changed one of them since the customer was shown; a remove is refused
    // when another program changed any of his fields. The refusal names
    // the fields with both values, and the copy holds his row as it now is
    // (store::rs().refusedColumns() tells which). A customer deleted
    // meanwhile is refused too, and the store then holds the rows anew.
    //
    // Both writes hold the recruiter rules once more, since the picker is not
    // modal and its choice may have been made for another customer or in the
    // other mode: save refuses a changed recruiter for a customer who has
    // recruits (and puts the pending recruiter back to the stored one) or who
    // would recruit himself; create refuses when no ID is left, and a
    // recruiter whose own recruiters lead back to the new ID (records that
    // name an ID not yet given).
    bool create(const CustomerInput& input, const QDate& today);
    bool save(qint32 id, const CustomerInput& input);
    bool remove(qint32 id);

private:
    // Copies the fields of these columns into the edit buffer of the
    // current record.
    bool SatzSchreiben(const CustomerInput& input, quint16 columns);
    // The message that names the fields another program changed since the
    // customer was shown (those of refusedColumns), with the values now
    // stored and, for a save, the ones typed.
    void refuseChanged(const CustomerInput* typed) const;
    // "Vorname Nachname" of the customer of this ID, his ID when there is
    // none, empty for 0.
    static QString customerName(qint32 id);
    // GeworbenID as the number SatzSchreiben writes into Von.
    qint32 pendingVon() const;
    // Whether von or the recruiters above it, followed through Von, are id.
    static bool leadsTo(qint32 von, qint32 id);
    static bool bufferRefused();
    static void refuseDelete();
    // Shows the refusal of a recruiter rule that the store found inside the
    // last write; false when the write failed for another reason.
    static bool ruleRefused(bool deleting);

    QString m_geworbenId;
    CustomerInput m_shown;
    QString m_shownGeworbenId;
    store::KeptRecord m_kept;
};
