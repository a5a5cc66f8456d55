// Switching the interface language: from loading the other language file to the first frame of the main
// window (with the settings sheet open over it) drawn in that language. Alternates English and Traditional
// Chinese; prints each run and the median.
//
//   bench_language_switch [--runs N]     (under a display: bench/languages/run)
#include "../median.h"
#include "app/startup.h"
#include "controller/controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>

namespace {

// The host gives the benchmark the texts' loader; the main window and a sheet are what gets redrawn.
const char kHost[] = "import QtQuick 2.15\n"
                     "import \"components\"\n"
                     "QtObject {\n"
                     "    function useLanguage(path) { Lang.load(path) }\n"
                     "    function openSheet(url) { Nav.open(url) }\n"
                     "}\n";

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    int runs = 20;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == "--runs")
            runs = qMax(2, args.at(i + 1).toInt());
    }
    startup::registerQmlTypes();
    QQmlEngine engine;
    QQmlComponent hostComponent(&engine);
    hostComponent.setData(kHost, QUrl("qrc:/bench_host.qml"));
    QScopedPointer<QObject> host(hostComponent.create());
    QQmlComponent mainComponent(&engine, QUrl("qrc:/main.qml"));
    QScopedPointer<QQuickWindow> window(qobject_cast<QQuickWindow *>(mainComponent.create()));
    if (!host || !window) {
        fprintf(stderr, "bench_language_switch: %s %s\n", qPrintable(hostComponent.errorString()),
            qPrintable(mainComponent.errorString()));
        return 1;
    }
    QSignalSpy drawn(window.data(), &QQuickWindow::frameSwapped);
    drawn.wait(3000);
    QMetaObject::invokeMethod(host.data(), "openSheet", Q_ARG(QVariant, "qrc:/Setting.qml"));
    drawn.wait(3000);
    const QString folder = Controller::getInstance()->installFolder() + "/Language/";
    const QString files[] = { folder + "zh_20240826.json", folder + "en_20240826.json" };
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        drawn.clear();
        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(host.data(), "useLanguage", Q_ARG(QVariant, files[i % 2]));
        if (!drawn.wait(3000)) {
            fprintf(stderr, "bench_language_switch: run %d: no frame\n", i + 1);
            return 1;
        }
        times.push_back(clock.nsecsElapsed() / 1e6);
        printf("run %d (%s): %.1f ms to the first frame in the new language\n", i + 1,
            i % 2 ? "English" : "Traditional Chinese", times.back());
    }
    printf("language switch to first frame: median %.1f ms, min %.1f ms, max %.1f ms over %d runs\n",
        median(times), *std::min_element(times.begin(), times.end()),
        *std::max_element(times.begin(), times.end()), runs);
    return 0;
}
