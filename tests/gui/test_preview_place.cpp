// Where the preview opens: beside the main window where its screen has room, else over it; on two screens side by
// side (1280 x 800, then 1600 x 900 to its right), so that both cases can be had.
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "tests/gui/ProgramFixture.h"
#include "ui/Preview.h"

using namespace tessoval;
using tessoval::testing::Program;

class TestPreviewPlace : public QObject {
    Q_OBJECT

private slots:
    void placeBesideTakesTheRightWhereThereIsRoomElseTheOwnersPlace_data()
    {
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QPoint>("place");
        QTest::newRow("room to the right") << QRect(100, 100, 400, 250) << QPoint(500, 100);
        QTest::newRow("just room") << QRect(0, 0, 640, 250) << QPoint(640, 0);
        QTest::newRow("one pixel short: over it") << QRect(1, 0, 640, 250) << QPoint(1, 0);
        QTest::newRow("over it, moved in from the right edge") << QRect(900, 60, 400, 250) << QPoint(640, 60);
        QTest::newRow("beside, moved up from the bottom") << QRect(100, 500, 400, 250) << QPoint(500, 320);
        QTest::newRow("owner hanging off the top left") << QRect(-50, -30, 400, 250) << QPoint(350, 0);
    }
    void placeBesideTakesTheRightWhereThereIsRoomElseTheOwnersPlace()
    {
        QFETCH(QRect, owner);
        QFETCH(QPoint, place);
        QCOMPARE(PlaceBeside(owner, QSize(640, 480), QRect(0, 0, 1280, 800)), place);
    }

    void previewOpensBesideTheMainWindowOnItsScreen_data()
    {
        QTest::addColumn<QPoint>("main");
        QTest::addColumn<bool>("beside");
        QTest::newRow("left on the first screen") << QPoint(100, 100) << true;
        QTest::newRow("right on the first screen") << QPoint(800, 100) << false;
        QTest::newRow("left on the second screen") << QPoint(1300, 50) << true;
        QTest::newRow("right on the second screen") << QPoint(2300, 50) << false;
    }
    void previewOpensBesideTheMainWindowOnItsScreen()
    {
        QFETCH(QPoint, main);
        QFETCH(bool, beside);
        QCOMPARE(QGuiApplication::screens().size(), 2);
        Program program;
        program.start();
        program.dialogs.fileAnswers.push_back(program.picture("p.bmp", 40, 20, true));
        Pcb1->SpeedButton1Click();
        Pcb1->move(main);
        Pcb1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Pcb1));
        QTest::mouseClick(Pcb1->SpeedButton6, Qt::LeftButton);
        TPreview* preview = Pcb1->preview();
        QVERIFY(preview != nullptr && preview->isVisible());
        const QRect owner = Pcb1->frameGeometry();
        const QRect frame = preview->frameGeometry();
        const QRect screen = Pcb1->screen()->availableGeometry();
        QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("%1,%2").arg(frame.x()).arg(frame.y())));
        if (beside) {
            QCOMPARE(frame.topLeft(), QPoint(owner.right() + 1, owner.top()));
        } else {
            QVERIFY(frame.intersects(owner));
            QCOMPARE(frame.top(), owner.top());
            QCOMPARE(frame.right(), screen.right());
        }

        // Moved by the user, it stays where it was put when asked for again, and comes to the front.
        preview->move(frame.topLeft() + QPoint(-20, 30));
        Pcb1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Pcb1));
        QTest::mouseClick(Pcb1->SpeedButton6, Qt::LeftButton);
        QCOMPARE(Pcb1->preview(), preview);
        QVERIFY(QTest::qWaitForWindowActive(preview));
        QCOMPARE(preview->frameGeometry().topLeft(), frame.topLeft() + QPoint(-20, 30));
    }
};

// Two screens, on the offscreen platform the tests run on.
int main(int argc, char** argv)
{
    QTemporaryDir folder;
    const QString screens = folder.path() + "/screens.json";
    QFile file(screens);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [{"name": "left", "x": 0, "y": 0, "width": 1280, "height": 800},
                               {"name": "right", "x": 1280, "y": 0, "width": 1600, "height": 900}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).toLocal8Bit());
    QApplication application(argc, argv);
    TestPreviewPlace test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_preview_place.moc"
