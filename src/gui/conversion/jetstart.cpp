#include "gui/conversion/jetstart.h"

#include "core/import/conversion.h"
#include "core/messages/messages.h"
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
    const import::Outcome outcome = import::convertInPlace(jet.path);
    if (!outcome.ok) {
        messages::show(refusalText(outcome.problems), messages::Icon::Warning);
        return jet;
    }
    importreport::show(outcome.report);
    return OpenDatenbank(folder);
}
