// Cold start of the client to the first frame of its main window.
//
//   startup_bench [--runs N] [--client PATH]
//
// Each run starts the client, waits for its "main window first frame" line, notes the time since the process
// was started, and ends it. The first run is the client's first start in a fresh home folder (data folder,
// INI store and reference files are made); the others are ordinary starts in that same home. Needs a display
// (run under xvfb-run). Prints each run and the median, minimum and maximum of the ordinary starts.
#include "../median.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

struct Run
{
    double wallMs = -1; // from starting the process to reading the line
    double insideMs = -1; // what the client reports, from main() to the frame
};

Run runOnce(const QString &client, const QString &home)
{
    Run result;
    QDir().mkpath(home + "/tmp");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("TMPDIR", home + "/tmp");
    env.remove("XDG_RUNTIME_DIR");
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(client, QStringList());
    const QRegularExpression line("main window first frame after (\\d+) ms");
    QByteArray seen;
    while (clock.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(50);
        seen += process.readAll();
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(seen));
        if (match.hasMatch()) {
            result.wallMs = clock.nsecsElapsed() / 1e6;
            result.insideMs = match.captured(1).toDouble();
            break;
        }
    }
    if (result.wallMs < 0)
        fprintf(stderr, "startup_bench: client output:\n%s\n", seen.right(2000).constData());
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 9;
    QString client = QCoreApplication::applicationDirPath() + "/KavoliProxy";
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == "--runs")
            runs = qMax(1, args.at(i + 1).toInt());
        else if (args.at(i) == "--client")
            client = args.at(i + 1);
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        fprintf(stderr, "startup_bench: needs a display; run it under xvfb-run\n");
        return 2;
    }
    QTemporaryDir home;
    const Run first = runOnce(client, home.path());
    if (first.wallMs < 0) {
        fprintf(stderr, "startup_bench: first start: no first frame\n");
        return 1;
    }
    printf("first start: %.1f ms to first frame (client reports %.0f ms from main)\n", first.wallMs,
        first.insideMs);
    std::vector<double> wall, inside;
    for (int i = 0; i < runs; ++i) {
        const Run r = runOnce(client, home.path());
        if (r.wallMs < 0) {
            fprintf(stderr, "startup_bench: run %d: no first frame\n", i + 1);
            return 1;
        }
        wall.push_back(r.wallMs);
        inside.push_back(r.insideMs);
        printf("run %d: %.1f ms to first frame (client reports %.0f ms from main)\n", i + 1, r.wallMs,
            r.insideMs);
    }
    printf("startup to first frame: median %.1f ms, min %.1f ms, max %.1f ms over %d runs"
           " (client's own figure: median %.0f ms)\n",
        median(wall), *std::min_element(wall.begin(), wall.end()),
        *std::max_element(wall.begin(), wall.end()), runs, median(inside));
    return 0;
}
