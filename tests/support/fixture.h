#pragma once

#include "support/messagerecorder.h"
#include "support/testenv.h"

#include <QObject>

#include <memory>

// The base of every test class that works on a store or a window. Before each
// test function it makes a fresh TestEnv (a settings store that holds the
// default rates) and a MessageRecorder; after it, it fails the test when a
// prompt came that was not expected or an expected one never came, and then
// removes both. What the tests write goes to memory where the machine has
// room there (preferMemoryForTemporaryFiles).
class Fixture : public QObject
{
    Q_OBJECT
public:
    Fixture();

    TestEnv& env() { return *m_env; }
    MessageRecorder& rec() { return *m_rec; }

    // Starts the test over with a new folder and these settings, for the
    // cases that need an empty settings store. Messages recorded so far
    // are checked first.
    TestEnv& freshEnv(TestEnv::Settings settings);

protected slots:
    // A test class with its own init() or cleanup() calls these from it.
    void init();
    void cleanup();

private:
    void checkMessages();

    std::unique_ptr<MessageRecorder> m_rec;
    std::unique_ptr<TestEnv> m_env;
};
