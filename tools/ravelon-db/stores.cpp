#include "stores.h"

#include "core/files/fileops.h"
#include "core/messages/catalogue.h"
#include "core/server/server.h"
#include "core/store/database.h"
#include "core/store/enginetext.h"
#include "core/store/sqlite.h"
#include "core/store/sqlitebackend.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace stores {

bool isServer(const QString& name)
{
    return server::isServerUri(name);
}

QString shown(const QString& name)
{
    return isServer(name) ? server::displayName(name) : QDir::toNativeSeparators(name);
}

bool refuseFolder(const QString& path, CommandIo& io)
{
    if (!QFileInfo(path).isDir())
        return false;
    io.err << QStringLiteral("%1 ist ein Ordner, keine Datei.").arg(shown(path)) << '\n';
    return true;
}

bool openFile(const QString& path, const QString& connection, QSqlDatabase& db, CommandIo& io)
{
    const store::OpenResult result = store::openStoreFile(path, connection, db);
    if (result.status == store::OpenStatus::Ok)
        return true;
    sayWhyNotOpened(result, path, io);
    return false;
}

bool openFile(const QString& path, store::ScopedDatabase& db, CommandIo& io)
{
    const store::OpenResult result = store::openStoreFile(path, db);
    if (result.status == store::OpenStatus::Ok)
        return true;
    sayWhyNotOpened(result, path, io);
    return false;
}

bool refuseNoStore(const QString& path, CommandIo& io)
{
    const store::OpenResult looked = store::lookAtStoreFile(path);
    switch (looked.status) {
    case store::OpenStatus::Missing:
    case store::OpenStatus::NotDatabase:
    case store::OpenStatus::JetFormat:
        sayWhyNotOpened(looked, path, io);
        return true;
    default:
        return false;
    }
}

void sayWhyNotOpened(const store::OpenResult& result, const QString& path, CommandIo& io)
{
    if (refuseFolder(path, io))
        return;
    switch (result.status) {
    case store::OpenStatus::Ok:
        break;
    case store::OpenStatus::Missing:
        io.err << messages::text::fileMissing(shown(path)) << '\n';
        break;
    case store::OpenStatus::JetFormat:
        io.err << QStringLiteral("Die Datei %1 hat das alte Format; \"ravelon-db import\" "
                                 "wandelt sie um.")
                      .arg(shown(path))
               << '\n';
        break;
    case store::OpenStatus::Newer:
        io.err << QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2")
                      .arg(shown(path), result.reason)
               << '\n';
        break;
    default:
        io.err << QStringLiteral("Die Datei %1 ist kein brauchbarer Kundenbestand: %2")
                      .arg(shown(path), result.reason)
               << '\n';
        break;
    }
}

std::unique_ptr<store::Backend> open(const QString& name, const QString& connection, CommandIo& io)
{
    if (isServer(name)) {
        store::OpenResult result;
        std::unique_ptr<store::Backend> backend = server::openServer(name, result);
        if (!backend)
            io.err << result.reason << '\n';
        return backend;
    }
    QSqlDatabase db;
    if (!openFile(name, connection, db, io))
        return nullptr;
    return std::make_unique<store::SqliteBackend>(db);
}

bool loadAll(store::Backend& backend, const QString& name, QVector<Kundensatz>& rows,
             store::LoadDetail& detail, CommandIo& io)
{
    const store::Result loaded = backend.loadAll(rows, detail);
    if (loaded)
        return true;
    if (backend.isServer())
        io.err << QStringLiteral("Die Kunden auf dem Server %1 können nicht gelesen werden: %2")
                      .arg(shown(name), loaded.error.description)
               << '\n';
    else
        io.err << messages::text::cannotRead(shown(name), loaded.error.description) << '\n';
    return false;
}

QString addVonIndex(const QString& path)
{
    store::ScopedDatabase db(QStringLiteral("ravelon-db-index"));
    if (!db.open(path))
        return store::germanEngineText(db.db().lastError());
    QSqlQuery q(db.db());
    return q.exec(store::vonIndexSql()) ? QString() : store::germanEngineText(q.lastError());
}

bool indexNewFile(const QString& path, CommandIo& io)
{
    const QString failure = addVonIndex(path);
    if (failure.isEmpty())
        return true;
    fileops::removeStore(path);
    io.err << messages::text::cannotCreate(shown(path), failure) << '\n';
    return false;
}

int refuseServer(const QString& why, CommandIo& io)
{
    io.err << why << '\n';
    return 1;
}

bool readAll(const QString& name, const QString& connection, QVector<Kundensatz>& rows,
             store::LoadDetail& detail, CommandIo& io)
{
    const std::unique_ptr<store::Backend> backend = open(name, connection, io);
    return backend && loadAll(*backend, name, rows, detail, io);
}

} // namespace stores
