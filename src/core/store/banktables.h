#pragma once

#include "core/store/ledgertables.h"

// The bank details of the recruiters and the record of the transfer files,
// beside the ledger and in its terms: the same names and meanings in the
// file and on the server.
namespace store::bank {

using ledger::Column;
using ledger::Table;

namespace detail {

inline constexpr std::array<Column, 5> bankverbindungen{{
    {"Kunde", "INTEGER NOT NULL CHECK (Kunde >= 1)", "integer NOT NULL CHECK (Kunde >= 1)"},
    {"Kontoinhaber", "TEXT NOT NULL CHECK (length(Kontoinhaber) BETWEEN 1 AND 70)",
     "text NOT NULL CHECK (char_length(Kontoinhaber) BETWEEN 1 AND 70)"},
    {"IBAN", "TEXT NOT NULL CHECK (length(IBAN) BETWEEN 15 AND 34)",
     "text NOT NULL CHECK (char_length(IBAN) BETWEEN 15 AND 34)"},
    {"BIC", "TEXT CHECK (BIC IS NULL OR length(BIC) IN (8, 11))",
     "text CHECK (BIC IS NULL OR char_length(BIC) IN (8, 11))"},
    {"Geaendert", "TEXT NOT NULL", "text NOT NULL"},
}};

// Every change of a customer's bank details: the values before and after
// (none where there were or are none), when and at which desk.
inline constexpr std::array<Column, 10> verlauf{{
    {"Nr", "INTEGER NOT NULL CHECK (Nr >= 1)", "integer NOT NULL CHECK (Nr >= 1)"},
    {"Kunde", "INTEGER NOT NULL CHECK (Kunde >= 1)", "integer NOT NULL CHECK (Kunde >= 1)"},
    {"Geaendert", "TEXT NOT NULL", "text NOT NULL"},
    {"Platz", "TEXT NOT NULL", "text NOT NULL"},
    {"KontoinhaberAlt", "TEXT", "text"},
    {"IBANAlt", "TEXT", "text"},
    {"BICAlt", "TEXT", "text"},
    {"KontoinhaberNeu", "TEXT", "text"},
    {"IBANNeu", "TEXT", "text"},
    {"BICNeu", "TEXT", "text"},
}};

// Every making of a run's transfer file.
inline constexpr std::array<Column, 9> dateien{{
    {"Nr", "INTEGER NOT NULL CHECK (Nr >= 1)", "integer NOT NULL CHECK (Nr >= 1)"},
    {"Lauf", "INTEGER NOT NULL REFERENCES Laeufe (Nr)", "integer NOT NULL REFERENCES Laeufe (Nr)"},
    {"Erstellt", "TEXT NOT NULL", "text NOT NULL"},
    {"Ausfuehrung", "TEXT NOT NULL CHECK (Ausfuehrung IS date(Ausfuehrung))", "date NOT NULL"},
    {"Nachricht", "TEXT NOT NULL", "text NOT NULL"},
    {"Anzahl", "INTEGER NOT NULL CHECK (Anzahl >= 1)", "integer NOT NULL CHECK (Anzahl >= 1)"},
    {"Summe", "INTEGER NOT NULL CHECK (Summe >= 1)", "bigint NOT NULL CHECK (Summe >= 1)"},
    {"SHA256", "TEXT NOT NULL CHECK (length(SHA256) = 64)",
     "text NOT NULL CHECK (char_length(SHA256) = 64)"},
    {"Platz", "TEXT NOT NULL", "text NOT NULL"},
}};

} // namespace detail

inline constexpr Table Bankverbindungen{"Bankverbindungen", detail::bankverbindungen, "Kunde",
                                        false};
inline constexpr Table Verlauf{"Bankverbindungen_Verlauf", detail::verlauf, "Nr", true};
inline constexpr Table Dateien{"Ueberweisungsdateien", detail::dateien, "Nr", true};

inline constexpr std::array<const Table*, 3> All{&Bankverbindungen, &Verlauf, &Dateien};

// Every statement that makes the three tables on an engine (the ledger's
// must be there), the triggers of the two rows are only added to with them.
QStringList createStatements(kunden::Engine engine);
// Whether the engine's catalogue has the tables: one row of one value, the
// number of them it has.
QString countSql(kunden::Engine engine);
// What the upgrade says when it made them.
QString createdText();
// Why a store with only some of them cannot be used.
QString incompleteText(int missing);

} // namespace store::bank
