#pragma once

// Loads the four line rates from the settings store (called at start-up).
void LoadSettings();
