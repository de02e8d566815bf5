#pragma once

namespace appsettings {
struct WriteResult;
}

// The settings store's and the rates' outcomes as the windows show them.
namespace settingsview {

// Shows the warning that the settings file (or Datenbank.ini) cannot be
// opened, when an access has just left one.
void showNotice();

// True when the write was stored; else shows the store's warning and
// returns false.
bool stored(const appsettings::WriteResult& result);

} // namespace settingsview

// Loads the four line rates from the settings store into currentRates().
// Lines that are missing or hold no rate get their default, which is
// written back, and the reset message is shown once; when the write fails
// the store's message is shown instead, and when the settings file cannot
// be opened at all nothing is written. Called at start-up, by the
// accounting window's load and by the settings window's OK.
void LoadSettings();
