#pragma once

namespace store {

// How long every connection to a store file waits for another program's
// lock before it gives up, in milliseconds (5000 unless set). Tests that
// hold a lock on purpose make it short; it is not a user setting.
int busyTimeoutMs();
void setBusyTimeoutMs(int ms);

} // namespace store
