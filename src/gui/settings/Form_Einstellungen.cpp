#include "gui/settings/Form_Einstellungen.h"

#include "core/messages/catalogue.h"
#include "core/messages/messages.h"
#include "core/numbers/bounds.h"
#include "core/numbers/numbertext.h"
#include "core/settings/appsettings.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/accounting/ratesload.h"
#include "gui/widgets/keyascii.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <map>

namespace {

constexpr int TypedLength = 3;

} // namespace

Form_Einstellungen::Form_Einstellungen() : TopForm(QStringLiteral("Einstellungen"), 4710, 3450)
{
    setObjectName(QStringLiteral("Form_Einstellungen"));

    const twips::Style rate{.maxLength = TypedLength};
    using twips::button, twips::groupBox, twips::label, twips::lineEdit, twips::radioButton;

    Frame_FarbeStruktur =
        groupBox(this, "Frame_FarbeStruktur", "Farbe für Struktur:", {240, 240, 1935, 2175});
    QWidget* f = Frame_FarbeStruktur;
    OptionFarbeStruktur[1] =
        radioButton(f, "OptionFarbeStruktur_1", "Farbe", {240, 600, 1455, 255});
    OptionFarbeStruktur[0] =
        radioButton(f, "OptionFarbeStruktur_0", "Schwarz", {240, 1080, 1455, 255});
    Frame_Rabatt = groupBox(this, "Frame_Rabatt", "Rabatt:", {2400, 240, 2175, 2175});
    QWidget* r = Frame_Rabatt;
    Label_[0] = label(r, "Label_1", "Erste Linie:", {360, 480, 1095, 255});
    Text_[0] = lineEdit(r, "Text_1", nullptr, {1320, 480, 615, 285}, rate);
    Label_[1] = label(r, "Label_2", "Zweite Linie:", {240, 840, 1095, 255});
    Text_[1] = lineEdit(r, "Text_2", nullptr, {1320, 840, 615, 285}, rate);
    Label_[2] = label(r, "Label_3", "Dritte Linie:", {360, 1200, 1095, 255});
    Text_[2] = lineEdit(r, "Text_3", nullptr, {1320, 1200, 615, 285}, rate);
    Label_[3] = label(r, "Label_4", "Vierte Linie:", {360, 1560, 1095, 255});
    Text_[3] = lineEdit(r, "Text_4", nullptr, {1320, 1560, 615, 285}, rate);
    Cmd_Ok = button(this, "Cmd_Ok", "&OK", {3360, 2640, 1095, 615});

    m_optionGroup = new QButtonGroup(this);
    m_optionGroup->addButton(OptionFarbeStruktur[1], 1);
    m_optionGroup->addButton(OptionFarbeStruktur[0], 0);
    for (int i = 0; i < 4; ++i) {
        Text_[i]->setAlignment(Qt::AlignCenter);
        Text_[i]->installEventFilter(this);
        Label_[i]->setBuddy(Text_[i]);
    }

    setTabOrder(OptionFarbeStruktur[1], OptionFarbeStruktur[0]);
    setTabOrder(OptionFarbeStruktur[0], Text_[0]);
    for (int i = 0; i < 3; ++i)
        setTabOrder(Text_[i], Text_[i + 1]);
    setTabOrder(Text_[3], Cmd_Ok);

    connect(m_optionGroup, &QButtonGroup::idClicked, this,
            &Form_Einstellungen::OptionFarbeStruktur_Click);
    connect(Cmd_Ok, &QPushButton::clicked, this, &Form_Einstellungen::Cmd_Ok_Click);
    Form_Load();
}

void Form_Einstellungen::Form_Load()
{
    OptionFarbeStruktur[1]->setChecked(true);
    ShowSettings();
}

void Form_Einstellungen::ShowSettings()
{
    const QStringList keys = appsettings::configKeys();
    for (int line = 1; line <= 4; ++line) {
        if (!keys.contains(QStringLiteral("Rabatt%1").arg(line)))
            continue;
        const QString text = appsettings::rateText(line).value_or(QString());
        QLineEdit* box = Text_[line - 1];
        // The limit is for typing; a longer stored text is shown whole.
        box->setMaxLength(std::max(TypedLength, int(text.size())));
        box->setText(text);
    }
    settingsview::showNotice();
}

int Form_Einstellungen::FilterKey(int keyCode, const QString& text)
{
    return numbertext::decimalKey(keyCode, text);
}

bool Form_Einstellungen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        for (int i = 0; i < 4; ++i) {
            if (watched == Text_[i])
                return keyascii::filter(Text_[i], static_cast<QKeyEvent*>(event),
                                        [this, i](int& keyAscii) { Text_KeyPress(i, keyAscii); });
        }
    }
    return TopForm::eventFilter(watched, event);
}

void Form_Einstellungen::Text_KeyPress(int index, int& keyAscii)
{
    keyAscii = FilterKey(keyAscii, Text_[index]->text());
}

void Form_Einstellungen::OptionFarbeStruktur_Click(int index)
{
    Form_Abrechnung::SetFarbeStruktur(index);
    Form_Abrechnung* accounting = Windows::instance().loaded<Form_Abrechnung>();
    if (accounting && accounting->isVisible())
        accounting->StrukturZeichnen(0);
}

std::optional<QString> Form_Einstellungen::refusal(int index) const
{
    const QString text = Text_[index]->text();
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<double> value = numbertext::toDouble(text);
    if (!value)
        return QStringLiteral("Ungültiger Rabatt !");
    // Pasted text is not filtered: "-5" reads as a number but is no rate.
    if (!bounds::isRate(*value))
        return messages::text::rateOutOfRange(numbertext::grouped(qint64(bounds::MaxRate)));
    return std::nullopt;
}

bool Form_Einstellungen::SaveSettings()
{
    std::map<int, QString> texts;
    for (int line = 1; line <= 4; ++line) {
        const QString text = Text_[line - 1]->text();
        texts[line] = text.isEmpty() ? QStringLiteral("0") : text;
    }
    return settingsview::stored(appsettings::setRateTexts(texts));
}

void Form_Einstellungen::Cmd_Ok_Click()
{
    // A text the rate loader cannot take would be replaced by its default.
    for (int i = 0; i < 4; ++i) {
        if (const std::optional<QString> text = refusal(i)) {
            messages::show(*text, messages::Icon::Warning);
            Text_[i]->setFocus(Qt::OtherFocusReason);
            Text_[i]->selectAll();
            return;
        }
    }
    // Nothing was stored (SaveSettings has said why): the typed rates stay in
    // the open window, and the rates in force stay as they are.
    if (!SaveSettings())
        return;
    LoadSettings();
    Windows::instance().get<Form_Abrechnung>()->StrukturZeichnen(0);
    close();
}
