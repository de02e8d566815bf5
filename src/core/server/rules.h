#pragma once

#include "core/store/backend.h"

#include <QString>

// The recruiter rules on the server, for every writer: a trigger refuses a
// new self-recruit, a new recruiter whose recruiters lead back to the
// customer, and a new recruiter (or none) for a customer with recruits.
// Rows that already break the rules stay as they are: only a change of ID
// or Von is checked, and the bulk loads skip the check.
namespace server {

// The key of the advisory lock (per database, held until the transaction
// ends) on which the desks' writes and the trigger's checks serialise: the
// ASCII bytes of "Ravelon" read as one number.
inline constexpr qint64 WriterLockKey = 23188109225914222;

// The statements that make (or make anew) the trigger and its function;
// they can run again on a table that has them.
QString recruiterRulesSql();

// The statement a bulk load runs inside its transaction, before it writes,
// so that the trigger lets old rows through unchanged.
const char* bulkLoadSql();

// The outcome a refusal by the trigger stands for, by its SQLSTATE;
// Outcome::Failed for any other state.
store::Outcome ruleOutcome(const QString& sqlState);

} // namespace server
