#pragma once

#include "gui/widgets/childform.h"

#include <optional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The settings window: the four line rates, stored on OK, and the colour
// scheme of the structure tree, which takes effect at once and is not stored.
class Form_Einstellungen : public TopForm
{
    Q_OBJECT
public:
    Form_Einstellungen();

    // The key code to let through for the typed character code and the box's
    // text before the key; 0 swallows the key. The price box of the customer
    // window filters the same way (numbertext::decimalKey).
    static int FilterKey(int keyCode, const QString& text);

    void ShowSettings();
    // Stores the four boxes in one write; false when the store refused it.
    bool SaveSettings();
    void OptionFarbeStruktur_Click(int index);
    void Cmd_Ok_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    // Key filter of the rate boxes 0 to 3; keyAscii 0 discards the key.
    void Text_KeyPress(int index, int& keyAscii);
    // The message that refuses the text of box 0 to 3, nullopt when the rate
    // loader can take it (an empty box is stored as "0").
    std::optional<QString> refusal(int index) const;

    QGroupBox* Frame_FarbeStruktur = nullptr;
    QRadioButton* OptionFarbeStruktur[2] = {};
    QButtonGroup* m_optionGroup = nullptr;
    QGroupBox* Frame_Rabatt = nullptr;
    QLabel* Label_[4] = {};
    QLineEdit* Text_[4] = {};
    QPushButton* Cmd_Ok = nullptr;
};
