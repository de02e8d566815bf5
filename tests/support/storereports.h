#pragma once

#include "core/store/kundensatz.h"

#include <QByteArrayList>
#include <QString>
#include <QVector>

#include <limits>

inline constexpr qint32 LargestId = std::numeric_limits<qint32>::max();

// A store with what a copy can get wrong: umlauts (also a name of twenty
// letters, forty bytes), empty and missing texts, no date, prices with
// fractions and below zero, and the largest ID as a recruiter and recruit.
QVector<Kundensatz> awkwardCustomers();

// Everything ravelon-db reports of a store (file or server), each a byte
// string of its own: the overview as text and CSV, two structures, the
// export; "failed: " and the tool's error where it failed.
QByteArrayList reportsOf(const QString& store);
