#include "gui/conversion/importreport.h"

#include "core/messages/messages.h"
#include "gui/widgets/twips.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ImportReportDialog::ImportReportDialog(const QString& report, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportReportDialog"));
    setWindowTitle(messages::programTitle() + QStringLiteral(" - Prüfbericht der Umwandlung"));
    setFont(fonts::sansSerif());
    setModal(true);

    // The layout below places the controls.
    auto* heading = twips::label(this, "", "Die Kunden wurden übernommen. &Prüfbericht:", {});
    Text_Bericht = twips::control<QPlainTextEdit>(this, "Text_Bericht", nullptr, {},
                                                  {.font = fonts::courier()});
    Cmd_Kopieren = twips::button(this, "Cmd_Kopieren", "&Kopieren", {});
    Cmd_OK = twips::button(this, "Cmd_OK", "OK", {});

    Text_Bericht->setReadOnly(true);
    Text_Bericht->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Text_Bericht->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text_Bericht->setPlainText(report);
    heading->setBuddy(Text_Bericht);
    Cmd_OK->setAutoDefault(true);
    Cmd_OK->setDefault(true);
    connect(Cmd_Kopieren, &QPushButton::clicked, this, &ImportReportDialog::Cmd_Kopieren_Click);
    connect(Cmd_OK, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Cmd_Kopieren);
    buttons->addWidget(Cmd_OK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(Text_Bericht, 1);
    layout->addLayout(buttons);
    resize(twips::size(9000, 6000));
}

void ImportReportDialog::Cmd_Kopieren_Click()
{
    QGuiApplication::clipboard()->setText(Text_Bericht->toPlainText());
}

namespace importreport {
namespace {

Viewer& installed()
{
    static Viewer viewer;
    return viewer;
}

} // namespace

void show(const QString& report)
{
    if (installed()) {
        installed()(report);
        return;
    }
    ImportReportDialog dialog(report);
    dialog.exec();
}

Viewer install(Viewer viewer)
{
    Viewer previous = installed();
    installed() = std::move(viewer);
    return previous;
}

} // namespace importreport
