#pragma once

#include "core/messages/messages.h"
#include "gui/widgets/guiservices.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Stands in for the message boxes, file dialogs and printers of a test. The
// test queues every prompt it expects with its answer; a prompt that was not
// expected, or a different one, is a failure, and so is an expected prompt
// that never came (checked by verify()).
class MessageRecorder : public messages::Service, public guiservices::FileDialogService
{
public:
    MessageRecorder();
    ~MessageRecorder() override;

    // What the test does while an expected message is shown, before it is
    // answered (a server started again before "Wiederholen").
    using Action = std::function<void()>;

    // Expects a message whose text is exactly this one.
    void expect(const QString& text, messages::Answer answer = messages::Answer::Ok,
                Action whileShown = {});
    // Expects a message whose text starts with this one.
    void expectStartingWith(const QString& prefix, messages::Answer answer = messages::Answer::Ok,
                            Action whileShown = {});
    // Expects a save-file dialog; the empty text cancels it.
    void expectSaveFile(const QString& fileName);

    // Every message shown, in order.
    const QList<messages::Message>& shown() const { return m_shown; }
    // The path every save-file dialog proposed, in order.
    const QStringList& saveProposals() const { return m_saveProposals; }
    // Empty when every prompt came as expected; otherwise what went wrong.
    QString problems() const;
    // For QVERIFY2: no unexpected prompt and none still pending.
    bool verify() const { return problems().isEmpty(); }
    void reset();

    messages::Answer show(const messages::Message& message) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& proposal,
                         const QString& filter) override;

private:
    struct Expected
    {
        enum Kind
        {
            Exact,
            Prefix,
            SaveFile
        } kind;
        QString text;
        messages::Answer answer;
        Action whileShown;
    };
    QList<Expected> m_expected;
    QList<messages::Message> m_shown;
    QStringList m_saveProposals;
    QStringList m_problems;
    messages::Service* m_previous;
};
