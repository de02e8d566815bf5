#include "gui/settings/Form_Einstellungen.h"

#include "core/messages/messages.h"
#include "core/numbers/numbertext.h"
#include "core/rates/rates.h"
#include "core/settings/appsettings.h"
#include "gui/accounting/Form_Abrechnung.h"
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

namespace {

constexpr int TypedLength = 3;

struct RateRow
{
    const char* label;
    const char* text;
    const char* box;
    int labelLeft;
    int top;
};

const RateRow rateRows[4] = {
    {"Label_1", "Erste Linie:", "Text_1", 360, 480},
    {"Label_2", "Zweite Linie:", "Text_2", 240, 840},
    {"Label_3", "Dritte Linie:", "Text_3", 360, 1200},
    {"Label_4", "Vierte Linie:", "Text_4", 360, 1560},
};

} // namespace

Form_Einstellungen::Form_Einstellungen() : TopForm(QStringLiteral("Einstellungen"), 4710, 3450)
{
    setObjectName(QStringLiteral("Form_Einstellungen"));

    Frame_FarbeStruktur = new QGroupBox(QStringLiteral("Farbe für Struktur:"), this);
    twips::setUp(Frame_FarbeStruktur, "Frame_FarbeStruktur", {240, 240, 1935, 2175});
    m_optionGroup = new QButtonGroup(this);
    const struct
    {
        int index;
        const char* name;
        const char* text;
        int top;
    } options[] = {{1, "OptionFarbeStruktur_1", "Farbe", 600},
                   {0, "OptionFarbeStruktur_0", "Schwarz", 1080}};
    for (const auto& o : options) {
        auto* b = new QRadioButton(QString::fromUtf8(o.text), Frame_FarbeStruktur);
        twips::setUp(b, o.name, {240, o.top, 1455, 255});
        m_optionGroup->addButton(b, o.index);
        OptionFarbeStruktur[o.index] = b;
    }

    Frame_Rabatt = new QGroupBox(QStringLiteral("Rabatt:"), this);
    twips::setUp(Frame_Rabatt, "Frame_Rabatt", {2400, 240, 2175, 2175});
    for (int i = 0; i < 4; ++i) {
        const RateRow& r = rateRows[i];
        Label_[i] = twips::label(Frame_Rabatt, r.label, QString::fromUtf8(r.text),
                                 {r.labelLeft, r.top, 1095, 255});
        Text_[i] =
            twips::lineEdit(Frame_Rabatt, r.box, {1320, r.top, 615, 285}, QString(), TypedLength);
        Text_[i]->setAlignment(Qt::AlignCenter);
        Text_[i]->installEventFilter(this);
        Label_[i]->setBuddy(Text_[i]);
    }
    Cmd_Ok = twips::button(this, "Cmd_Ok", QStringLiteral("&OK"), {3360, 2640, 1095, 615});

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

int Form_Einstellungen::invalidBox() const
{
    for (int i = 0; i < 4; ++i) {
        const QString text = Text_[i]->text();
        if (!text.isEmpty() && !numbertext::toDouble(text))
            return i;
    }
    return -1;
}

void Form_Einstellungen::SaveSettings()
{
    for (int line = 1; line <= 4; ++line) {
        const QString text = Text_[line - 1]->text();
        appsettings::setRateText(line, text.isEmpty() ? QStringLiteral("0") : text);
    }
}

void Form_Einstellungen::Cmd_Ok_Click()
{
    // A text the rate loader cannot read would be replaced by its default.
    const int bad = invalidBox();
    if (bad >= 0) {
        messages::show(QStringLiteral("Ungültiger Rabatt !"), messages::Icon::Warning);
        Text_[bad]->setFocus(Qt::OtherFocusReason);
        Text_[bad]->selectAll();
        return;
    }
    SaveSettings();
    LoadSettings();
    Windows::instance().get<Form_Abrechnung>()->StrukturZeichnen(0);
    close();
}
