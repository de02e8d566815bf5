#pragma once

#include <QString>

// Every message the program shows goes through this service. The windows
// install a message-box implementation; tests install a recorder that
// checks each expected prompt and answers it; ravelon-db writes to stderr.
namespace messages {

enum class Icon
{
    None,
    Information,
    Warning,
    Question,
    Critical
};
enum class Buttons
{
    Ok,
    YesNo,
    // "Wiederholen" and "Beenden": something the program cannot do without
    // failed, and trying again may help.
    RetryQuit
};
enum class Answer
{
    Ok,
    Yes,
    No,
    Retry,
    Quit
};

struct Message
{
    QString text;
    QString caption;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
};

class Service
{
public:
    virtual ~Service() = default;
    virtual Answer show(const Message& message) = 0;
};

// The answer of a message that is not asked: No, Quit or Ok, whichever
// leaves everything as it is.
Answer cautiousAnswer(Buttons buttons);

// The caption every message carries unless it names another.
QString programTitle();

// Installs the service; returns the previous one. Not owned.
Service* install(Service* service);

Answer show(const Message& message);
Answer show(const QString& text, Icon icon, Buttons buttons = Buttons::Ok,
            const QString& caption = programTitle());

} // namespace messages
