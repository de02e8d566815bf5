// The file operations the store's writers share: what they refuse and what
// they remove.
#include "support/files.h"

#include "core/files/fileops.h"
#include "core/store/database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

namespace {

enum class Taken
{
    Free,
    File,
    Folder,
    DanglingLink
};

// Puts something under the name, as the row asks.
void occupy(const QString& path, Taken taken)
{
    switch (taken) {
    case Taken::Free:
        break;
    case Taken::File:
        QVERIFY(writeFile(path, "old"));
        break;
    case Taken::Folder:
        QVERIFY(QDir().mkdir(path));
        break;
    case Taken::DanglingLink:
        QVERIFY(QFile::link(path + QStringLiteral(".nowhere"), path));
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Taken)

class TestFiles : public QObject
{
    Q_OBJECT

private slots:
    void takenNamesAreRefusedAndNeverReplaced_data();
    void takenNamesAreRefusedAndNeverReplaced();
    void removeStoreTakesTheJournalAndNothingElse();
};

void TestFiles::takenNamesAreRefusedAndNeverReplaced_data()
{
    QTest::addColumn<Taken>("taken");
    QTest::newRow("free") << Taken::Free;
    QTest::newRow("file") << Taken::File;
    QTest::newRow("folder") << Taken::Folder;
    QTest::newRow("dangling link") << Taken::DanglingLink;
}

void TestFiles::takenNamesAreRefusedAndNeverReplaced()
{
    QFETCH(Taken, taken);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("neu.tmp"));
    const QString target = dir.filePath(QStringLiteral("Daten.mdb"));
    QVERIFY(writeFile(source, "new"));
    occupy(target, taken);
    const bool free = taken == Taken::Free;

    const store::Result refused = store::refuseExisting(target);
    QCOMPARE(refused.ok(), free);
    QCOMPARE(refused.error.description,
             free ? QString()
                  : QStringLiteral("Die Datei %1 gibt es schon; sie wird nicht "
                                   "überschrieben.")
                        .arg(QDir::toNativeSeparators(target)));

    errno = 0;
    QCOMPARE(fileops::renameNoReplace(source, target), free);
    if (free) {
        QVERIFY(!QFile::exists(source));
        QCOMPARE(fileContents(target), QByteArray("new"));
    } else {
        QCOMPARE(errno, EEXIST);
        QCOMPARE(fileContents(source), QByteArray("new"));
        if (taken == Taken::File)
            QCOMPARE(fileContents(target), QByteArray("old"));
        else if (taken == Taken::DanglingLink)
            QVERIFY(!QFile::exists(target + QStringLiteral(".nowhere")));
    }
}

void TestFiles::removeStoreTakesTheJournalAndNothingElse()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString store = dir.filePath(QStringLiteral("Daten.mdb"));
    const QString neighbour = dir.filePath(QStringLiteral("Daten.mdb.bak"));
    QVERIFY(writeFile(store, "store"));
    QVERIFY(writeFile(fileops::journalOf(store), "journal"));
    QVERIFY(writeFile(neighbour, "kept"));

    fileops::removeStore(store);
    QVERIFY(!QFile::exists(store));
    QVERIFY(!QFile::exists(store + QStringLiteral("-journal")));
    QCOMPARE(fileContents(neighbour), QByteArray("kept"));

    // A store without a journal goes too.
    QVERIFY(writeFile(store, "store"));
    fileops::removeStore(store);
    QVERIFY(!QFile::exists(store));
}

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
