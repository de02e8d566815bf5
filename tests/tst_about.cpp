#include "support/fixture.h"
#include "support/widgets.h"

#include "gui/maintenance/Form_Info.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/windows/windows.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTest>

namespace {

// Writes a program into the folder: a working one leaves a marker file named
// after it when it runs; a broken one names an interpreter that is missing.
bool writeTool(const QString& folder, const QString& name, bool works)
{
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString marker = QDir(folder).filePath(name + ".started");
    file.write(works ? QStringLiteral("#!/bin/sh\necho started > '%1'\n").arg(marker).toUtf8()
                     : QByteArray("#!/nonexistent/interpreter\n"));
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestAbout : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void windowHasItsPictureAndIcon();
    void pictureIsSharpAtEveryScale_data();
    void pictureIsSharpAtEveryScale();
    void clicks_data();
    void clicks();
    void startSysInfo_data();
    void startSysInfo();

private:
    QByteArray m_path;
};

void TestAbout::initTestCase()
{
    m_path = qgetenv("PATH");
}

void TestAbout::cleanup()
{
    qputenv("PATH", m_path);
    Fixture::cleanup();
}

void TestAbout::windowHasItsPictureAndIcon()
{
    Form_Info* form = Windows::instance().get<Form_Info>();
    QCOMPARE(form->windowTitle(), QString("About"));
    QCOMPARE(form->minimumSize(), form->maximumSize());
    // The About window and the main window carry the program's icon files,
    // in every size of the icon theme.
    const QList<QSize> sizes{{16, 16}, {22, 22}, {24, 24},   {32, 32},
                             {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    QCOMPARE(form->windowIcon().availableSizes(), sizes);
    QCOMPARE(env().mainWindow()->windowIcon().availableSizes(), sizes);
    QCOMPARE(QPixmap(":/maintenance/about.png").size(), QSize(500, 300));
    QCOMPARE(widgets::child<QLabel>(form, "lblVersion")->text(), QString("Version 1.01"));
}

void TestAbout::pictureIsSharpAtEveryScale_data()
{
    QTest::addColumn<int>("ratio"); // device pixels a pixel
    QTest::addColumn<QString>("picture");
    QTest::newRow("96 dpi") << 1 << ":/maintenance/about.png";
    QTest::newRow("scale 2") << 2 << ":/maintenance/about@2x.png";
}

void TestAbout::pictureIsSharpAtEveryScale()
{
    QFETCH(int, ratio);
    QFETCH(QString, picture);
    // The same drawing at twice the size.
    QCOMPARE(QPixmap(":/maintenance/about@2x.png").size(), QSize(1000, 600));
    Form_Info* form = Windows::instance().get<Form_Info>();
    QImage shown(form->size() * ratio, QImage::Format_RGB32);
    shown.setDevicePixelRatio(ratio);
    form->render(&shown);
    // Pixel for pixel the picture of that size, not one scaled up, away
    // from the version label.
    const QImage expected = QImage(picture).convertToFormat(QImage::Format_RGB32);
    const QRect area(0, 40 * ratio, 480 * ratio, 250 * ratio);
    QCOMPARE(shown.copy(area), expected.copy(area));
}

void TestAbout::clicks_data()
{
    QTest::addColumn<QString>("target"); // the control clicked, empty for the picture
    QTest::addColumn<QPoint>("at");      // on the picture
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("closes");
    QTest::newRow("picture closes") << "" << QPoint(60, 250) << Qt::LeftButton << true;
    QTest::newRow("picture beside the label closes")
        << "" << QPoint(380, 15) << Qt::LeftButton << true;
    QTest::newRow("version label does nothing")
        << "lblVersion" << QPoint() << Qt::LeftButton << false;
    QTest::newRow("right button does nothing") << "" << QPoint(60, 250) << Qt::RightButton << false;
}

void TestAbout::clicks()
{
    QFETCH(QString, target);
    QFETCH(QPoint, at);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, closes);
    Form_Info* form = Windows::instance().get<Form_Info>();
    Windows::instance().show(form, false);
    QVERIFY(QTest::qWaitForWindowExposed(form));

    QWidget* widget = target.isEmpty() ? form : form->findChild<QWidget*>(target);
    QVERIFY(widget);
    QTest::mouseClick(widget, button, {}, at.isNull() ? widget->rect().center() : at);
    if (closes) {
        QTRY_VERIFY(!Windows::instance().loaded<Form_Info>());
    } else {
        QTest::qWait(20);
        QVERIFY(Windows::instance().loaded<Form_Info>() && form->isVisible());
    }
}

void TestAbout::startSysInfo_data()
{
    QTest::addColumn<QStringList>("working");
    QTest::addColumn<QStringList>("broken");
    QTest::addColumn<QString>("started"); // empty: the message instead
    QTest::newRow("none on PATH") << QStringList() << QStringList() << "";
    QTest::newRow("one found") << QStringList{"hardinfo"} << QStringList() << "hardinfo";
    QTest::newRow("the first of the list wins")
        << QStringList{"gnome-system-monitor", "kinfocenter"} << QStringList() << "kinfocenter";
    QTest::newRow("first found cannot start")
        << QStringList{"hardinfo"} << QStringList{"kinfocenter"} << "";
}

void TestAbout::startSysInfo()
{
    QFETCH(QStringList, working);
    QFETCH(QStringList, broken);
    QFETCH(QString, started);
    const QString bin = env().path("bin");
    QVERIFY(QDir().mkpath(bin));
    for (const QString& name : working)
        QVERIFY(writeTool(bin, name, true));
    for (const QString& name : broken)
        QVERIFY(writeTool(bin, name, false));
    qputenv("PATH", QFile::encodeName(bin));

    if (started.isEmpty())
        rec().expect(QString::fromUtf8("Systeminformationen sind momentan nicht verfügbar"));
    Form_Info::StartSysInfo();
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QVERIFY(!Windows::instance().loaded<Form_Info>()); // no About window for this
    if (started.isEmpty()) {
        QCOMPARE(rec().shown().first().icon, messages::Icon::None);
        QCOMPARE(rec().shown().first().caption, QString("Ravelon"));
    } else {
        QTRY_VERIFY(QFile::exists(QDir(bin).filePath(started + ".started")));
    }
    for (const QString& name : working) {
        if (name != started)
            QVERIFY(!QFile::exists(QDir(bin).filePath(name + ".started")));
    }
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
