#pragma once

namespace store {
struct Result;
}

namespace payoutmessage {

// Shows what a refused or failed ledger or bank operation comes to: a
// refusal its reason, a failed reading the reason it cannot be read, a
// failed write the store's write error.
void tell(const store::Result& result, bool reading = false);

} // namespace payoutmessage
