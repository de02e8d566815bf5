#include "support/messagerecorder.h"

MessageRecorder::MessageRecorder()
{
    m_previous = messages::install(this);
    guiservices::installFileDialogs(this);
}

MessageRecorder::~MessageRecorder()
{
    messages::install(m_previous);
    guiservices::installFileDialogs(nullptr);
}

void MessageRecorder::expect(const QString& text, messages::Answer answer, Action whileShown)
{
    m_expected.append({Expected::Exact, text, answer, std::move(whileShown)});
}

void MessageRecorder::expectStartingWith(const QString& prefix, messages::Answer answer,
                                         Action whileShown)
{
    m_expected.append({Expected::Prefix, prefix, answer, std::move(whileShown)});
}

void MessageRecorder::expectSaveFile(const QString& fileName)
{
    m_expected.append({Expected::SaveFile, fileName, messages::Answer::Ok, {}});
}

QString MessageRecorder::problems() const
{
    QStringList all = m_problems;
    for (const Expected& e : m_expected)
        all << QStringLiteral("expected but not shown: \"%1\"").arg(e.text);
    return all.join(QLatin1Char('\n'));
}

void MessageRecorder::reset()
{
    m_expected.clear();
    m_shown.clear();
    m_saveProposals.clear();
    m_problems.clear();
}

messages::Answer MessageRecorder::show(const messages::Message& message)
{
    m_shown.append(message);
    const messages::Answer fallback = messages::cautiousAnswer(message.buttons);
    if (m_expected.isEmpty() || m_expected.first().kind == Expected::SaveFile) {
        m_problems << QStringLiteral("unexpected message: \"%1\"").arg(message.text);
        return fallback;
    }
    const Expected e = m_expected.takeFirst();
    const bool matches =
        e.kind == Expected::Exact ? message.text == e.text : message.text.startsWith(e.text);
    if (!matches) {
        m_problems << QStringLiteral("expected \"%1\", shown \"%2\"").arg(e.text, message.text);
        return fallback;
    }
    // "Wiederholen" and "Beenden" answer only the message that offers them.
    const bool retryOrQuit =
        e.answer == messages::Answer::Retry || e.answer == messages::Answer::Quit;
    if (retryOrQuit != (message.buttons == messages::Buttons::RetryQuit)) {
        m_problems << QStringLiteral("answer does not fit the buttons of \"%1\"").arg(message.text);
        return fallback;
    }
    if (e.whileShown)
        e.whileShown();
    return e.answer;
}

QString MessageRecorder::saveFileName(QWidget*, const QString& caption, const QString& proposal,
                                      const QString&)
{
    m_saveProposals.append(proposal);
    if (m_expected.isEmpty() || m_expected.first().kind != Expected::SaveFile) {
        m_problems << QStringLiteral("unexpected file dialog: \"%1\"").arg(caption);
        return QString();
    }
    return m_expected.takeFirst().text;
}
