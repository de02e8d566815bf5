#include "gui/conversion/jetstart.h"

#include "core/import/conversion.h"
#include "core/import/oldfileread.h"
#include "core/messages/messages.h"
#include "gui/conversion/busywindow.h"
#include "gui/conversion/importreport.h"

namespace {

constexpr int ShownReasons = 20;

QString refusalText(const QStringList& problems)
{
    QStringList lines = problems.mid(0, ShownReasons);
    if (problems.size() > ShownReasons)
        lines << QStringLiteral("... und %1 weitere.").arg(problems.size() - ShownReasons);
    return QStringLiteral("Die Datei Daten.mdb kann nicht umgewandelt werden:\n") +
           lines.join(QLatin1Char('\n'));
}

} // namespace

store::OpenResult offerJetConversion(const store::OpenResult& jet, const QString& folder)
{
    const messages::Answer answer = messages::show(
        QStringLiteral(
            "Die Datei Daten.mdb hat das alte Format. Soll sie jetzt umgewandelt werden ?"),
        messages::Icon::Question, messages::Buttons::YesNo);
    if (answer != messages::Answer::Yes)
        return jet;
    // The old file is read in a child process; meanwhile the busy window keeps
    // the program answering and lets the user cancel, which ends the program
    // with the old file untouched, as "Nein" does.
    bool cancelled = false;
    const import::ReadWaiter previous = import::installReadWaiter(
        [&](import::OldFileRead& read) { cancelled = busywindow::wait(read); });
    const import::Outcome outcome = import::convertInPlace(jet.path);
    import::installReadWaiter(previous);
    if (cancelled)
        return jet;
    if (!outcome.ok) {
        messages::show(refusalText(outcome.problems), messages::Icon::Warning);
        return jet;
    }
    importreport::show(outcome.report);
    return OpenDatenbank(folder);
}
