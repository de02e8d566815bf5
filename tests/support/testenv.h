#pragma once

#include "app/windowregistry.h"
#include "core/store/kundensatz.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class MDIForm_Main;
class Form_Abrechnung;
class Form_KV;

// A fresh folder for Daten.mdb and the settings store, made for one test case.
class TestEnv
{
public:
    // A settings store that already holds the default rates, as after the
    // program's first run; FirstRun leaves it empty.
    enum class Settings
    {
        AlreadyUsed,
        FirstRun
    };
    explicit TestEnv(Settings settings = Settings::AlreadyUsed);
    ~TestEnv();

    // Stores the four rates, given as "7;4;3;2,5".
    static void storeRates(const QString& rates);

    QString folder() const { return m_dir.path(); }
    QString dbPath() const;
    QString path(const QString& name) const;

    // Creates Daten.mdb with these customers (or none) and opens it as the
    // shared store. Fails the test when it cannot.
    bool createStore(const QList<Kundensatz>& customers = {});
    // The same with the demonstration data.
    bool createDemo();
    bool open();

    // The main window, built on first use.
    MDIForm_Main* mainWindow();

private:
    unsigned m_umask; // the process's before, given back at the end
    QTemporaryDir m_dir;
    WindowRegistry m_windows;
    std::unique_ptr<MDIForm_Main> m_main;
};

// A customer for a table of cases.
Kundensatz customer(qint32 id, const QString& vorname, const QString& nachname, qint32 von = 0,
                    double preis = 0.0, bool active = true);

// The same customer with another customer number.
Kundensatz numbered(Kundensatz k, const QString& nummer);

// Builds the main window if need be, then the window W, and shows it with
// the focus.
template <class W> W* showWindow(TestEnv& env)
{
    env.mainWindow();
    W* form = Windows::instance().get<W>();
    Windows::instance().show(form, true);
    return form;
}

// Opens the accounting window as its menu entry does.
Form_Abrechnung* openAccounting(TestEnv& env);
// Opens the customer window as its menu entry does.
Form_KV* openKv(TestEnv& env);

// Reads every row straight from a store file, in ascending ID.
QList<Kundensatz> readRows(const QString& path);

// A customer as one line, its fields separated by "|" (a null remark as
// "<null>"), for comparing rows with every field.
QString customerLine(const Kundensatz& k);
QStringList customerLines(const QList<Kundensatz>& customers);
