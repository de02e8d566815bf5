#include "core/messages/messages.h"

#include <QTextStream>

namespace messages {
namespace {

// Without a window system the messages go to standard error.
class StderrService : public Service
{
public:
    Answer show(const Message& message) override
    {
        QTextStream err(stderr);
        err << message.text << Qt::endl;
        return cautiousAnswer(message.buttons);
    }
};

StderrService g_fallback;
Service* g_service = &g_fallback;

} // namespace

Answer cautiousAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::YesNo:
        return Answer::No;
    case Buttons::RetryQuit:
        return Answer::Quit;
    case Buttons::Ok:
        break;
    }
    return Answer::Ok;
}

QString programTitle()
{
    return QStringLiteral("Ravelon");
}

Service* install(Service* service)
{
    Service* previous = g_service;
    g_service = service ? service : &g_fallback;
    return previous;
}

Answer show(const Message& message)
{
    return g_service->show(message);
}

Answer show(const QString& text, Icon icon, Buttons buttons, const QString& caption)
{
    return show(Message{text, caption, icon, buttons});
}

} // namespace messages
