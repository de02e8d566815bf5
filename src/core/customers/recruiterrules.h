#pragma once

#include "core/store/kundensatz.h"
#include "core/store/result.h"

#include <QVector>

#include <optional>

// The recruiter rules, in one place for the customer window and the stores:
// a customer who has recruits gets no other recruiter (nor none) and cannot
// be deleted, nobody recruits himself, and a recruiter whose own recruiters
// lead back to the customer is refused. Each check tells which rule a write
// would break; it shows nothing, the callers turn it into their messages.
namespace recruiters {

// What the rules need to know of the customers, wherever they are kept: the
// copy in memory, or a server's table inside the write's own transaction.
// An answer the store could not give is nullopt, and the lookup keeps the
// engine's error.
class Lookup
{
public:
    virtual ~Lookup() = default;
    // The recruiter (Von) of the customer of this ID; 0 when he has none or
    // there is no such customer.
    virtual std::optional<qint32> recruiterOf(qint32 id) const = 0;
    // Whether any customer names this ID as his recruiter.
    virtual std::optional<bool> hasRecruits(qint32 id) const = 0;
};

// Each check is Done when the write breaks no rule, and Failed when the
// lookup could not answer.

// Deleting the customer of this ID: HasRecruits when he has recruits.
store::Outcome checkDelete(const Lookup& lookup, qint32 id);
// Giving the customer of this ID the recruiter von (0 for none) in place of
// his own: HasRecruits when he has recruits, else SelfRecruit when von is he.
store::Outcome checkReassign(const Lookup& lookup, qint32 id, qint32 von);
// Giving a new customer, who is to have this ID, the recruiter von:
// LeadsBack when von or the recruiters above it are that ID (records may
// name an ID not given yet, left from a customer of that ID). A circle of
// recruiters already stored ends the walk too.
store::Outcome checkCreate(const Lookup& lookup, qint32 id, qint32 von);

// The records of a copy in memory, in ascending ID as the store keeps them.
class RecordLookup final : public Lookup
{
public:
    explicit RecordLookup(const QVector<Kundensatz>& records) : m_records(records) {}

    std::optional<qint32> recruiterOf(qint32 id) const override;
    std::optional<bool> hasRecruits(qint32 id) const override;

private:
    const QVector<Kundensatz>& m_records;
};

} // namespace recruiters
