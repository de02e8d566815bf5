#include "gui/conversion/busywindow.h"

#include "core/import/oldfileread.h"
#include "core/messages/messages.h"
#include "gui/widgets/twips.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

ConversionBusyDialog::ConversionBusyDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConversionBusyDialog"));
    setWindowTitle(messages::programTitle() + QStringLiteral(" - Umwandlung"));
    setFont(fonts::sansSerif());
    setModal(true);

    auto* heading = twips::label(this, "", "Die alte Datei Daten.mdb wird gelesen ...", {});
    Label_Zeilen = twips::label(this, "Label_Zeilen", "", {});
    Cmd_Abbrechen = twips::button(this, "Cmd_Abbrechen", "Abbrechen", {});
    Cmd_Abbrechen->setAutoDefault(true);
    Cmd_Abbrechen->setDefault(true);
    connect(Cmd_Abbrechen, &QPushButton::clicked, this, &ConversionBusyDialog::Cmd_Abbrechen_Click);
    connect(this, &QDialog::rejected, this, &ConversionBusyDialog::cancelRequested);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Cmd_Abbrechen);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(Label_Zeilen);
    layout->addLayout(buttons);
    resize(twips::size(4500, 1500));
}

void ConversionBusyDialog::showRows(qint64 rows)
{
    Label_Zeilen->setText(QStringLiteral("%1 Zeilen gelesen").arg(rows));
}

void ConversionBusyDialog::Cmd_Abbrechen_Click()
{
    emit cancelRequested();
}

namespace busywindow {
namespace {

int& delay()
{
    static int milliseconds = 1000;
    return milliseconds;
}

ShownHook& shownHook()
{
    static ShownHook hook;
    return hook;
}

} // namespace

bool wait(import::OldFileRead& read)
{
    if (read.isFinished())
        return false;
    ConversionBusyDialog dialog;
    bool cancelled = false;
    const auto cancel = [&] {
        if (read.isFinished())
            return;
        cancelled = true;
        read.cancel();
    };
    QEventLoop loop;
    QObject::connect(&read, &import::OldFileRead::finished, &loop, &QEventLoop::quit);
    QObject::connect(&read, &import::OldFileRead::progress, &dialog,
                     &ConversionBusyDialog::showRows);
    QObject::connect(&dialog, &ConversionBusyDialog::cancelRequested, &dialog, cancel);

    QTimer show;
    show.setSingleShot(true);
    QObject::connect(&show, &QTimer::timeout, &dialog, [&] {
        dialog.showRows(read.rowsRead());
        dialog.show();
        if (shownHook())
            shownHook()(dialog);
    });
    show.start(delay());
    if (!read.isFinished())
        loop.exec();
    return cancelled;
}

int setDelay(int milliseconds)
{
    const int previous = delay();
    delay() = milliseconds;
    return previous;
}

ShownHook installShownHook(ShownHook hook)
{
    ShownHook previous = shownHook();
    shownHook() = std::move(hook);
    return previous;
}

} // namespace busywindow
