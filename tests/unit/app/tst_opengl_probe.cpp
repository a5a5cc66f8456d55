#include "app/opengl_probe.h"
#include "log_capture.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QtTest>

// The probe on the test's X display. Xvfb offers only Mesa's llvmpipe, which must lead to Qt Quick's software
// renderer; on a machine with a GPU the decision goes the other way, and the renderer follows it either way.
class TestOpenGlProbe : public QObject
{
    Q_OBJECT
private slots:
    void decidesTheRenderer()
    {
        QCOMPARE(QQuickWindow::sceneGraphBackend(), QString());
        OpenGlProbe probe;
        const bool hardware = probe.run();
        QCOMPARE(hardware, OpenGlProbe::isUsable(probe.majorVersion(), probe.renderer()));
        QCOMPARE(QQuickWindow::sceneGraphBackend() == QLatin1String("software"), !hardware);
        if (probe.renderer().contains("llvmpipe"))
            QVERIFY(!hardware);

        // A window made afterwards shows with the renderer chosen.
        QQuickWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.update();
        QVERIFY(swapped.wait(5000));
        QCOMPARE(window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software, !hardware);
    }

    // Where the platform has no offscreen buffers the surface is a hidden window, which only the GUI thread
    // may make (run with QT_XCB_GL_INTEGRATION=none to get there on X11).
    void surfaceIsMadeOnTheGuiThread()
    {
        LogCapture log;
        OpenGlProbe probe;
        probe.run();
        QVERIFY2(!log.contains("outside the gui thread"), qPrintable(log.lines().join('\n')));
    }

    void finishTwiceIsHarmless()
    {
        OpenGlProbe probe;
        probe.start();
        const bool first = probe.finish();
        QCOMPARE(probe.finish(), first);
    }
};

QTEST_MAIN(TestOpenGlProbe)
#include "tst_opengl_probe.moc"
