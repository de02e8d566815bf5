#include "support/fixture.h"

#include "gui/accounting/Form_Abrechnung.h"
#include "gui/customers/Form_KV.h"
#include "gui/customers/Form_KundeAuswahl.h"
#include "gui/maintenance/Form_Info.h"
#include "gui/maintenance/Form_Passwort.h"
#include "gui/maintenance/Form_Spezial.h"
#include "gui/output/Form_Drucken.h"
#include "gui/settings/Form_Einstellungen.h"
#include "gui/widgets/printersetup.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QTest>

#include <memory>

namespace {

QWidget* openWindow(const QString& name)
{
    Windows& w = Windows::instance();
    QWidget* form = nullptr;
    if (name == "Form_KV")
        form = w.get<Form_KV>();
    else if (name == "Form_Abrechnung")
        form = w.get<Form_Abrechnung>();
    else if (name == "Form_Drucken")
        form = w.get<Form_Drucken>();
    else if (name == "Form_Spezial")
        form = w.get<Form_Spezial>();
    else if (name == "Form_Einstellungen")
        form = w.get<Form_Einstellungen>();
    else if (name == "Form_Info")
        form = w.get<Form_Info>();
    else if (name == "Form_KundeAuswahl")
        form = w.get<Form_KundeAuswahl>();
    else if (name == "Form_Passwort")
        form = w.get<Form_Passwort>();
    if (form)
        w.show(form, false);
    return form;
}

// Whether the widget belongs to a window of its own inside the form.
bool inPopup(QWidget* w, QWidget* form)
{
    for (; w && w != form; w = w->parentWidget()) {
        if (w->isWindow())
            return true;
    }
    return false;
}

} // namespace

// The windows' geometry is fixed in twips; a theme's colours and fonts must
// not break it.
class TestThemes : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();

    void windowsKeepTheirDesignFont_data();
    void windowsKeepTheirDesignFont();
    void aboutVersionStaysDarkOnItsPicture();
};

void TestThemes::initTestCase()
{
    fonts::installSubstitutions();
}

void TestThemes::windowsKeepTheirDesignFont_data()
{
    QTest::addColumn<QString>("window");
    for (const char* name :
         {"Form_KV", "Form_Abrechnung", "Form_Drucken", "Form_Spezial", "Form_Einstellungen",
          "Form_Info", "Form_KundeAuswahl", "Form_Passwort", "PrinterSetupDialog"})
        QTest::newRow(name) << QString(name);
}

void TestThemes::windowsKeepTheirDesignFont()
{
    QFETCH(QString, window);
    QVERIFY(env().createDemo());
    env().mainWindow();
    // A theme with a large font of its own, for every widget and for labels.
    const QFont before = QApplication::font();
    const QFont themed(QStringLiteral("DejaVu Serif"), 20);
    QApplication::setFont(themed);
    QApplication::setFont(themed, "QLabel");
    std::unique_ptr<PrinterSetupDialog> dialog;
    QWidget* form = nullptr;
    if (window == "PrinterSetupDialog") {
        dialog = std::make_unique<PrinterSetupDialog>(
            QList<guiservices::PrinterOffer>{{"Testdrucker", {}, QPageSize(QPageSize::A4)}},
            guiservices::PrinterSetup{});
        dialog->show();
        form = dialog.get();
    } else {
        form = openWindow(window);
    }
    QVERIFY(form);
    QApplication::processEvents();

    const QStringList designed{"MS Sans Serif", "Courier"};
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (inPopup(w, form)) // a menu of its own, drawn as the theme says
            continue;
        const QString where = w->objectName() + " " + w->metaObject()->className();
        QVERIFY2(designed.contains(w->font().family()), qPrintable(where + w->font().family()));
        QVERIFY2(w->font().pointSizeF() <= 12.0, qPrintable(where));
        // A caption of fixed size shows whole.
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
            QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(where));
    }
    QApplication::setFont(before);
}

void TestThemes::aboutVersionStaysDarkOnItsPicture()
{
    const QPalette before = QApplication::palette();
    QPalette dark(QColor(53, 53, 53), QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    env().mainWindow();
    QWidget* form = openWindow("Form_Info");
    // The picture is light under every theme.
    QCOMPARE(form->findChild<QLabel*>("lblVersion")->palette().color(QPalette::WindowText),
             QColor(0, 0, 0));
    QApplication::setPalette(before);
}

QTEST_MAIN(TestThemes)
#include "tst_themes.moc"
