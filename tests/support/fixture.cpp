#include "support/fixture.h"

#include "support/files.h"

#include <QTest>

Fixture::Fixture()
{
    // The stores and settings are synced to the disk at every write, and the
    // private server writes some 40 MB when it is made and 8 MB for each
    // database: a busy disk held each of them up for longer than the tests
    // take. Before any member of a test class makes a folder.
    preferMemoryForTemporaryFiles();
}

void Fixture::init()
{
    m_rec = std::make_unique<MessageRecorder>();
    m_env = std::make_unique<TestEnv>();
}

void Fixture::cleanup()
{
    checkMessages();
    m_env.reset();
    m_rec.reset();
}

TestEnv& Fixture::freshEnv(TestEnv::Settings settings)
{
    checkMessages();
    m_env.reset();
    m_env = std::make_unique<TestEnv>(settings);
    return *m_env;
}

void Fixture::checkMessages()
{
    // A test that failed already has its reason; the pending prompts are
    // only its consequence.
    if (!QTest::currentTestFailed())
        QVERIFY2(m_rec->verify(), qPrintable(m_rec->problems()));
}
