#include "support/files.h"
#include "support/fixture.h"
#include "support/widgets.h"

#include "core/maintenance/accesscode.h"
#include "core/settings/appsettings.h"
#include "gui/maintenance/Form_Info.h"
#include "gui/maintenance/Form_Passwort.h"
#include "gui/maintenance/Form_Spezial.h"
#include "gui/maintenance/hiddenentry.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

enum class Finish
{
    Enter,
    OkButton,
    CloseBox
};

// What the test saw of the prompt while it waited.
struct Observed
{
    bool shown = false;
    bool modal = false;
    bool focusInBox = false;
    QString textAtStart = QStringLiteral("(not seen)");
    QString display;
};

// While the prompt waits, types into its box and ends the wait the given
// way. A watchdog hides the prompt should the test fail to end it.
class PromptUser
{
public:
    PromptUser(const QString& typed, Finish finish)
    {
        QTimer::singleShot(0, [this, typed, finish] { answer(typed, finish); });
        m_watchdog.setSingleShot(true);
        QObject::connect(&m_watchdog, &QTimer::timeout, [] {
            if (Form_Passwort* prompt = Windows::instance().loaded<Form_Passwort>())
                prompt->hide();
        });
        m_watchdog.start(10000);
    }
    Observed seen;

private:
    void answer(const QString& typed, Finish finish)
    {
        Form_Passwort* prompt = Windows::instance().loaded<Form_Passwort>();
        if (!prompt)
            return;
        auto* box = prompt->findChild<QLineEdit*>(QStringLiteral("Text1"));
        auto* ok = prompt->findChild<QPushButton*>(QStringLiteral("Cmd_Ok"));
        if (!box || !ok)
            return;
        seen.shown = prompt->isVisible();
        seen.modal = QApplication::activeModalWidget() == prompt;
        seen.focusInBox = prompt->focusWidget() == box;
        seen.textAtStart = box->text();
        QTest::keyClicks(box, typed);
        seen.display = box->displayText();
        switch (finish) {
        case Finish::Enter:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case Finish::OkButton:
            QTest::mouseClick(ok, Qt::LeftButton);
            break;
        case Finish::CloseBox:
            prompt->close();
            break;
        }
    }
    QTimer m_watchdog;
};

// A click on the About window's hidden area runs the entry; the closed
// windows are let go.
Observed useHiddenEntry(const QString& typed, Finish finish)
{
    Windows& windows = Windows::instance();
    Form_Info* about = windows.get<Form_Info>();
    windows.show(about, false);
    PromptUser user(typed, finish);
    auto* hiddenArea = about->findChild<QWidget*>(QStringLiteral("Image1"));
    if (!hiddenArea)
        return user.seen;
    QTest::mouseClick(hiddenArea, Qt::LeftButton);
    widgets::deleteClosed();
    return user.seen;
}

void verifyPromptSeen(const Observed& seen, const QString& typed)
{
    QVERIFY(seen.shown);
    QVERIFY(seen.modal);
    QVERIFY(seen.focusInBox);
    QCOMPARE(seen.textAtStart, QString());
    QCOMPARE(seen.display, QString(typed.size(), QLatin1Char('#')));
}

} // namespace

Q_DECLARE_METATYPE(Finish)

class TestPassword : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void promptLayout();
    void getPasswortLeavesPromptHiddenAndEmpty_data();
    void getPasswortLeavesPromptHiddenAndEmpty();
    void rightCodeOpensMaintenance_data();
    void rightCodeOpensMaintenance();
    void refusedCodes_data();
    void refusedCodes();
    void emptyPromptAfterRefusedAttempt();
    void storedCodeIsSaltedHash();
    void malformedStoredCodeAdmitsNothing_data();
    void malformedStoredCodeAdmitsNothing();
    void programTextHoldsNoClearCode();
};

void TestPassword::initTestCase()
{
    fonts::installSubstitutions();
    QApplication::setFont(fonts::sansSerif(8.25));
}

void TestPassword::promptLayout()
{
    Form_Passwort* prompt = showWindow<Form_Passwort>(env());
    QCOMPARE(prompt->windowTitle(), QString("Passwort eingeben"));
    QVERIFY(!prompt->windowIcon().isNull());
    QCOMPARE(prompt->windowType(), Qt::Window);
    // Owned by no other window, so the taskbar lists it.
    QVERIFY(!prompt->parentWidget());
    QVERIFY(prompt->windowHandle() && !prompt->windowHandle()->transientParent());
    const Qt::WindowFlags flags = prompt->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(prompt->minimumSize(), twips::size(3990, 615));
    QCOMPARE(prompt->maximumSize(), twips::size(3990, 615));

    auto* box = prompt->findChild<QLineEdit*>(QStringLiteral("Text1"));
    auto* ok = prompt->findChild<QPushButton*>(QStringLiteral("Cmd_Ok"));
    QVERIFY(box && ok);
    QCOMPARE(box->geometry(), twips::rect(240, 120, 2655, 285));
    QCOMPARE(box->echoMode(), QLineEdit::Password);
    QVERIFY(!box->accessibleName().isEmpty());
    QVERIFY(box->text().isEmpty());
    QCOMPARE(ok->text(), QString("&OK"));
    QCOMPARE(ok->geometry(), twips::rect(3120, 120, 615, 375));
    QVERIFY(ok->fontMetrics().horizontalAdvance(QStringLiteral("OK")) + 8 <= ok->width());
    QCOMPARE(box->nextInFocusChain(), ok);

    QTest::keyClicks(box, QStringLiteral("abc"));
    if (const QByteArray folder = qgetenv("RAVELON_SCREENSHOTS"); !folder.isEmpty())
        prompt->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath("Form_Passwort.png"));
}

void TestPassword::getPasswortLeavesPromptHiddenAndEmpty_data()
{
    QTest::addColumn<Finish>("finish");
    QTest::addColumn<QString>("result");
    QTest::newRow("Enter") << Finish::Enter << "geh eim";
    QTest::newRow("OK button") << Finish::OkButton << "geh eim";
    QTest::newRow("close box discards the text") << Finish::CloseBox << "";
}

void TestPassword::getPasswortLeavesPromptHiddenAndEmpty()
{
    QFETCH(Finish, finish);
    QFETCH(QString, result);
    env().mainWindow();
    PromptUser user(QStringLiteral("geh eim"), finish);
    QCOMPARE(Windows::instance().get<Form_Passwort>()->GetPasswort(), result);
    verifyPromptSeen(user.seen, QStringLiteral("geh eim"));
    // Still loaded and hidden, without the typed text; closed, it is gone.
    widgets::deleteClosed();
    Form_Passwort* prompt = Windows::instance().loaded<Form_Passwort>();
    if (finish == Finish::CloseBox) {
        QVERIFY(!prompt);
    } else {
        QVERIFY(prompt);
        QVERIFY(!prompt->isVisible());
        QCOMPARE(prompt->findChild<QLineEdit*>(QStringLiteral("Text1"))->text(), QString());
    }
}

void TestPassword::rightCodeOpensMaintenance_data()
{
    QTest::addColumn<QString>("stored"); // a code set beforehand; empty: none
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Finish>("finish");
    QTest::newRow("default code, Enter") << ""
                                         << "vorlix" << Finish::Enter;
    QTest::newRow("default code, OK") << ""
                                      << "vorlix" << Finish::OkButton;
    QTest::newRow("stored code, OK") << "Neuer Code 7"
                                     << "Neuer Code 7" << Finish::OkButton;
}

void TestPassword::rightCodeOpensMaintenance()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(Finish, finish);
    MDIForm_Main* main = env().mainWindow();
    if (!stored.isEmpty())
        QVERIFY(accesscode::setCode(stored));

    const Observed seen = useHiddenEntry(typed, finish);
    verifyPromptSeen(seen, typed);
    Form_Spezial* spezial = Windows::instance().loaded<Form_Spezial>();
    QVERIFY(spezial);
    QVERIFY(spezial->isVisible());
    QCOMPARE(spezial->mdiArea(), main->mdiArea());
    QCOMPARE(main->mdiArea()->activeSubWindow(), spezial);
    QVERIFY(!Windows::instance().loaded<Form_Passwort>());
    QVERIFY(!Windows::instance().loaded<Form_Info>());
}

void TestPassword::refusedCodes_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Finish>("finish");
    QTest::newRow("one capital letter") << ""
                                        << "vorLix" << Finish::Enter;
    QTest::newRow("blank before") << ""
                                  << " vorlix" << Finish::Enter;
    QTest::newRow("blank after") << ""
                                 << "vorlix " << Finish::OkButton;
    QTest::newRow("only the start") << ""
                                    << "vorli" << Finish::Enter;
    QTest::newRow("empty code, OK") << ""
                                    << "" << Finish::OkButton;
    QTest::newRow("right code, close box") << ""
                                           << "vorlix" << Finish::CloseBox;
    QTest::newRow("default code once another is stored") << "Neuer Code 7"
                                                         << "vorlix" << Finish::Enter;
}

void TestPassword::refusedCodes()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(Finish, finish);
    env().mainWindow(); // a refused code shows no message
    if (!stored.isEmpty())
        QVERIFY(accesscode::setCode(stored));

    const Observed seen = useHiddenEntry(typed, finish);
    verifyPromptSeen(seen, typed);
    QVERIFY(!Windows::instance().loaded<Form_Spezial>());
    QVERIFY(!Windows::instance().loaded<Form_Passwort>());
    QVERIFY(!Windows::instance().loaded<Form_Info>());
}

void TestPassword::emptyPromptAfterRefusedAttempt()
{
    env().mainWindow();
    useHiddenEntry(QStringLiteral("falsch"), Finish::OkButton);
    QVERIFY(!Windows::instance().loaded<Form_Spezial>());
    const Observed again = useHiddenEntry(QStringLiteral("vorlix"), Finish::Enter);
    verifyPromptSeen(again, QStringLiteral("vorlix"));
    QVERIFY(Windows::instance().loaded<Form_Spezial>());
}

void TestPassword::storedCodeIsSaltedHash()
{
    const QString code = QStringLiteral("Wartung 2024!");
    QVERIFY(!accesscode::setCode(QString()));
    QVERIFY(!appsettings::accessCodeHash());
    QVERIFY(accesscode::matches(QStringLiteral("vorlix")));

    QVERIFY(accesscode::setCode(code));
    const QString first = appsettings::accessCodeHash().value_or(QString());
    QVERIFY2(QRegularExpression(QStringLiteral("^sha256:[0-9a-f]{32}:[0-9a-f]{64}$"))
                 .match(first)
                 .hasMatch(),
             qPrintable(first));
    QVERIFY(accesscode::matches(code));
    QVERIFY(!accesscode::matches(code.toLower()));
    QVERIFY(!accesscode::matches(QStringLiteral("vorlix")));
    QVERIFY(!accesscode::matches(QString()));

    // A fresh salt each time; the settings file never holds the code itself.
    QVERIFY(accesscode::setCode(code));
    const QString second = appsettings::accessCodeHash().value_or(QString());
    QVERIFY(second != first);
    QVERIFY(accesscode::matches(code));
    const QByteArray content = fileContents(appsettings::fileName());
    QVERIFY(!content.isEmpty());
    QVERIFY(content.contains(second.toLatin1()));
    QVERIFY(!content.contains("Wartung 2024"));
}

void TestPassword::malformedStoredCodeAdmitsNothing_data()
{
    const QString salt = QStringLiteral("67c3de8c4768964e550aa8921c5bb4e9");
    const QString hash =
        QStringLiteral("1898b821a15312c5dacaa2ad24f5db83413193de058592105b360fa226f0b238");
    QTest::addColumn<QString>("stored");
    QTest::newRow("the code in the clear") << "vorlix";
    QTest::newRow("empty") << "";
    QTest::newRow("other scheme") << "md5:" + salt + ":" + hash;
    QTest::newRow("no salt") << "sha256::" + hash;
    QTest::newRow("hash cut short") << "sha256:" + salt + ":" + hash.left(60);
    QTest::newRow("not hex") << "sha256:" + salt + ":" + hash.left(63) + "x";
}

void TestPassword::malformedStoredCodeAdmitsNothing()
{
    QFETCH(QString, stored);
    appsettings::setAccessCodeHash(stored);
    QVERIFY(!accesscode::matches(QStringLiteral("vorlix")));
    QVERIFY(!accesscode::matches(stored));
}

void TestPassword::programTextHoldsNoClearCode()
{
    QFile program(QStringLiteral(RAVELON_PROGRAM));
    QVERIFY(program.open(QIODevice::ReadOnly));
    const QByteArray bytes = program.readAll();
    QVERIFY(!bytes.isEmpty());
    QVERIFY(!bytes.contains("vorlix"));
    QVERIFY(!bytes.contains(QByteArray::fromRawData(reinterpret_cast<const char*>(u"vorlix"),
                                                    6 * int(sizeof(char16_t)))));
}

QTEST_MAIN(TestPassword)
#include "tst_password.moc"
