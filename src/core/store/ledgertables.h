#pragma once

#include "core/store/kundensatz.h"

#include <QString>
#include <QStringList>

#include <array>
#include <span>

// The ledger's four tables, the same names and meanings in the file and on
// the server: each column's name and its type and constraints on each engine,
// from which the schema text, the readers and the writers are made.
namespace store::ledger {

struct Column
{
    const char* name;      // ASCII
    const char* fileSql;   // UTF-8: the reasons' umlauts
    const char* serverSql; // UTF-8
};

struct Table
{
    const char* name;
    std::span<const Column> columns;
    const char* key; // the primary key's columns, comma-separated
    // Rows are only ever added: the engine refuses every UPDATE and DELETE.
    bool appendOnly;
};

namespace detail {

inline constexpr std::array<Column, 10> laeufe{{
    {"Nr", "INTEGER NOT NULL CHECK (Nr >= 1)", "integer NOT NULL CHECK (Nr >= 1)"},
    {"Datum", "TEXT NOT NULL CHECK (Datum IS date(Datum))", "date NOT NULL"},
    {"Erstellt", "TEXT NOT NULL", "text NOT NULL"},
    {"Rabatt1", "REAL NOT NULL CHECK (Rabatt1 >= 0)",
     "double precision NOT NULL CHECK (Rabatt1 >= 0)"},
    {"Rabatt2", "REAL NOT NULL CHECK (Rabatt2 >= 0)",
     "double precision NOT NULL CHECK (Rabatt2 >= 0)"},
    {"Rabatt3", "REAL NOT NULL CHECK (Rabatt3 >= 0)",
     "double precision NOT NULL CHECK (Rabatt3 >= 0)"},
    {"Rabatt4", "REAL NOT NULL CHECK (Rabatt4 >= 0)",
     "double precision NOT NULL CHECK (Rabatt4 >= 0)"},
    {"Mindestbetrag", "INTEGER NOT NULL CHECK (Mindestbetrag >= 1)",
     "bigint NOT NULL CHECK (Mindestbetrag >= 1)"},
    {"Storno", "INTEGER UNIQUE CHECK (Storno IS NULL OR (Storno >= 1 AND Storno < Nr))",
     "integer UNIQUE CHECK (Storno IS NULL OR (Storno >= 1 AND Storno < Nr))"},
    {"Platz", "TEXT NOT NULL", "text NOT NULL"},
}};

inline constexpr std::array<Column, 11> posten{{
    {"Lauf", "INTEGER NOT NULL REFERENCES Laeufe (Nr)", "integer NOT NULL REFERENCES Laeufe (Nr)"},
    {"Empfaenger", "INTEGER NOT NULL CHECK (Empfaenger >= 1)",
     "integer NOT NULL CHECK (Empfaenger >= 1)"},
    {"Kunde", "INTEGER NOT NULL CHECK (Kunde >= 1)", "integer NOT NULL CHECK (Kunde >= 1)"},
    {"Linie", "INTEGER NOT NULL CHECK (Linie BETWEEN 1 AND 4)",
     "integer NOT NULL CHECK (Linie BETWEEN 1 AND 4)"},
    {"Preis", "INTEGER NOT NULL", "bigint NOT NULL"},
    {"Satz", "REAL NOT NULL CHECK (Satz >= 0)", "double precision NOT NULL CHECK (Satz >= 0)"},
    {"Betrag", "INTEGER NOT NULL CHECK (Betrag <> 0)", "bigint NOT NULL CHECK (Betrag <> 0)"},
    {"Grund", "TEXT NOT NULL CHECK (Grund IN ('neu', 'geändert', 'entfällt', 'Storno'))",
     "text NOT NULL CHECK (Grund IN ('neu', 'geändert', 'entfällt', 'Storno'))"},
    {"KundenNummer", "TEXT", "text"},
    {"Vorname", "TEXT", "text"},
    {"Nachname", "TEXT", "text"},
}};

inline constexpr std::array<Column, 7> auszahlungen{{
    {"Lauf", "INTEGER NOT NULL REFERENCES Laeufe (Nr)", "integer NOT NULL REFERENCES Laeufe (Nr)"},
    {"Empfaenger", "INTEGER NOT NULL CHECK (Empfaenger >= 1)",
     "integer NOT NULL CHECK (Empfaenger >= 1)"},
    {"Betrag", "INTEGER NOT NULL CHECK (Betrag <> 0)", "bigint NOT NULL CHECK (Betrag <> 0)"},
    {"Anrede", "TEXT", "text"},
    {"Vorname", "TEXT", "text"},
    {"Nachname", "TEXT", "text"},
    {"KundenNummer", "TEXT", "text"},
}};

inline constexpr std::array<Column, 2> vorgaben{{
    {"Schluessel", "TEXT NOT NULL", "text NOT NULL"},
    {"Wert", "TEXT", "text"},
}};

} // namespace detail

inline constexpr Table Laeufe{"Laeufe", detail::laeufe, "Nr", true};
inline constexpr Table Posten{"Posten", detail::posten, "Lauf, Empfaenger, Kunde, Linie", true};
inline constexpr Table Auszahlungen{"Auszahlungen", detail::auszahlungen, "Lauf, Empfaenger", true};
inline constexpr Table Vorgaben{"Vorgaben", detail::vorgaben, "Schluessel", false};

inline constexpr std::array<const Table*, 4> All{&Laeufe, &Posten, &Auszahlungen, &Vorgaben};

// CREATE TABLE of one table on an engine, its primary key last.
QString createTable(const Table& table, kunden::Engine engine);
// The triggers that refuse every change and every delete of a table rows are
// only added to (none for another table); on the server they call the
// function of appendOnlyFunction(), which must be there.
QStringList appendOnlyTriggers(const Table& table, kunden::Engine engine);
QString appendOnlyFunction();

// The column names in order, joined by ", ".
QString columnList(const Table& table);
// INSERT INTO the table with one "?" per column.
QString insertSql(const Table& table);
// SELECT every column in the order of the key.
QString selectSql(const Table& table);
// SELECT every column in the order the file keeps the rows, which is the
// order they were added in.
QString scanSql(const Table& table);

// One row of one value: the largest customer ID that the ledger's rows name
// (Posten.Empfaenger, Posten.Kunde, Auszahlungen.Empfaenger), 0 when they
// name none, read from those of the two tables the store has; the same on
// both engines.
QString largestIdSql(bool posten, bool auszahlungen);

// Every statement that makes the ledger on an engine: the tables, and, for
// the tables rows are only added to, the triggers that refuse every change
// and every delete; the file also numbers its runs without gaps through a
// trigger, the server through the same check in its trigger function. On
// the server the runs' notice (noticeStatements()) comes with them.
QStringList createStatements(kunden::Engine engine);
// The names of the triggers that keep the ledger append-only and its runs
// numbered on an engine, as its catalogue holds them.
QStringList triggerNames(kunden::Engine engine);

// The server's trigger that tells the desks of new runs: after every
// statement that adds runs, a notification on the channel NoticeChannel
// whose payload is the number of the latest run added. A ledger without it
// works all the same; the desks then see another desk's run only when they
// read the ledger anew.
inline constexpr const char* NoticeTrigger = "laeufe_notify";
inline constexpr const char* NoticeChannel = "laeufe";
// Its function and the trigger, each statement idempotent but the trigger's.
QStringList noticeStatements();
// What the upgrade says when it made the trigger.
QString noticeCreatedText();

// One row of one value: how many of these tables the engine's catalogue
// has, their names compared without regard to case.
QString countSql(kunden::Engine engine, std::span<const Table* const> tables);
// The tables' names, "Laeufe, Posten, ...", as the messages list them.
QString namesOf(std::span<const Table* const> tables);
// What the upgrade says when it made the tables of a group (the ledger, or
// another beside it), named as "des Auszahlungsbuchs"; and why a store with
// only some of them cannot be used.
QString createdText(const QString& group, std::span<const Table* const> tables);
QString incompleteText(const QString& group, std::span<const Table* const> tables, int missing);

// What the upgrade says when it made the ledger.
QString createdText();
// Why a store with only some of the ledger's tables cannot be used.
QString incompleteText(int missing);

// The keys of Vorgaben.
inline constexpr const char* MindestbetragKey = "Mindestbetrag";
// Firma1 to Firma4.
QString firmaKey(int line);
// The business's own account, which the bank transfers are paid from.
inline constexpr const char* AuftraggeberKey = "Auftraggeber";
inline constexpr const char* AuftraggeberIbanKey = "AuftraggeberIBAN";
inline constexpr const char* AuftraggeberBicKey = "AuftraggeberBIC";

} // namespace store::ledger
