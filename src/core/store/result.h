#pragma once

#include "core/store/kundensatz.h"

#include <QString>

#include <utility>

namespace store {

struct EngineError
{
    EngineError() = default;
    EngineError(int n, QString text, QString sqlState = {})
        : number(n), description(std::move(text)), code(std::move(sqlState))
    {
    }

    int number = 0;
    QString description;
    // The server's five-character error code (SQLSTATE); empty on the file,
    // whose errors are numbers.
    QString code;

    // The error's number as messages show it: the server's code when there
    // is one, else the number.
    QString numberText() const { return code.isEmpty() ? QString::number(number) : code; }
};

// The engine's numbers for the faults the store's copy detects itself.
inline constexpr int ErrNoCurrentRecord = 3021;
inline constexpr int ErrNoSuchField = 3265;
inline constexpr int ErrNotOpen = 3420;
inline constexpr int ErrChangedMeanwhile = 3197;

// How a write came out.
enum class Outcome
{
    Done,
    // The engine refused or failed; the EngineError tells why. Nothing was
    // written.
    Failed,
    // The row no longer holds the values it was held to (or is gone).
    ChangedMeanwhile,
    // A recruiter rule, checked inside the write's own transaction: the
    // customer has recruits (no new recruiter, no delete), or would recruit
    // himself, or his recruiter's recruiters lead back to him.
    HasRecruits,
    SelfRecruit,
    LeadsBack,
    // A copy into a store that already holds customers.
    NotEmpty
};

// What an operation on the store came to: its outcome and, when the engine
// refused or failed, the engine's error. The one result every store
// operation returns; the windows turn it into their messages.
struct Result
{
    Outcome outcome = Outcome::Done;
    EngineError error;
    // A guarded write refused as ChangedMeanwhile with the row still there:
    // the columns written (or, for a delete, any) that another program
    // changed since the record was kept. Empty when the row is gone or
    // differs in none of them; the copy has been read anew then.
    kunden::Columns refused;

    static Result done() { return {}; }
    static Result failed(EngineError e) { return {Outcome::Failed, std::move(e), {}}; }
    static Result failed(int number, QString description)
    {
        return failed(EngineError(number, std::move(description)));
    }

    static Result changedMeanwhile(kunden::Columns refused = {})
    {
        return {Outcome::ChangedMeanwhile, {}, refused};
    }

    bool ok() const { return outcome == Outcome::Done; }
    explicit operator bool() const { return ok(); }
};

} // namespace store
