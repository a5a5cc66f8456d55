// kavoli-devservice: the local stand-in for the proxy service's HTTP API.
#include "devservice/server.h"
#include "devservice/tls.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

struct Options
{
    int port = 18080;
    QString bind = QStringLiteral("127.0.0.1");
    bool https = false;
    QString caOut;
    QString seed = QStringLiteral(KAVOLI_DEVSERVICE_DATA "/seed.json");
    QString upstream = QStringLiteral("127.0.0.1:1080");
};

const char kUsage[]
    = "usage: kavoli-devservice [--port N] [--bind ADDRESS] [--https --ca-out FILE] [--seed FILE]\n"
      "                         [--upstream HOST:PORT]\n";

bool parse(const QStringList &args, Options *o, QString *error)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--https")) {
            o->https = true;
            continue;
        }
        if (!hasValue) {
            *error = QStringLiteral("unknown option or missing value: %1").arg(a);
            return false;
        }
        const QString v = args[++i];
        bool ok = true;
        if (a == QLatin1String("--port"))
            o->port = v.toInt(&ok);
        else if (a == QLatin1String("--bind"))
            o->bind = v;
        else if (a == QLatin1String("--ca-out"))
            o->caOut = v;
        else if (a == QLatin1String("--seed"))
            o->seed = v;
        else if (a == QLatin1String("--upstream")) {
            o->upstream = v;
            const int port = v.section(':', -1).toInt(&ok);
            ok = ok && v.contains(':') && port > 0 && port < 65536 && !v.section(':', 0, -2).isEmpty();
        } else
            ok = false;
        if (!ok || o->port < 0 || o->port > 65535) {
            *error = QStringLiteral("bad option: %1 %2").arg(a, v);
            return false;
        }
    }
    if (o->https && o->caOut.isEmpty()) {
        *error = QStringLiteral("--https needs --ca-out FILE");
        return false;
    }
    return true;
}

// The seed's own folder supplies the downloads when it has them; otherwise the built-in data folder does.
QString dataDirFor(const QString &seed)
{
    const QString dir = QFileInfo(seed).absolutePath();
    return QFileInfo::exists(dir + "/files/json/area.json") ? dir : QStringLiteral(KAVOLI_DEVSERVICE_DATA);
}

std::unique_ptr<httplib::Server> makeServer(const Options &o, QString *error)
{
    if (!o.https)
        return std::make_unique<httplib::Server>();
    devservice::TestCertificates certs;
    if (!devservice::makeTestCertificates(&certs, error))
        return nullptr;
    QSaveFile ca(o.caOut);
    if (!ca.open(QIODevice::WriteOnly) || ca.write(certs.caPem) != certs.caPem.size() || !ca.commit()) {
        *error = QStringLiteral("cannot write %1").arg(o.caOut);
        return nullptr;
    }
    // SSLServer copies what it needs into its own context.
    auto server = std::make_unique<httplib::SSLServer>(certs.serverCert.get(), certs.serverKey.get());
    if (!server->is_valid()) {
        *error = QStringLiteral("TLS setup failed");
        return nullptr;
    }
    return server;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    QString error;
    if (!parse(app.arguments(), &o, &error)) {
        std::fprintf(stderr, "%s\n%s", qPrintable(error), kUsage);
        return 2;
    }
    devservice::State state;
    state.setUpstream(o.upstream);
    if (!state.load(o.seed, dataDirFor(o.seed), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::unique_ptr<httplib::Server> http = makeServer(o, &error);
    if (!http) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString scheme = o.https ? QStringLiteral("https") : QStringLiteral("http");
    devservice::DevServer server(state, std::move(http), scheme);
    const int port = server.bind(o.bind, o.port);
    if (port <= 0) {
        std::fprintf(stderr, "cannot listen on %s:%d\n", qPrintable(o.bind), o.port);
        return 1;
    }
    std::printf("kavoli-devservice listening on %s://%s:%d\n", qPrintable(scheme), qPrintable(o.bind), port);
    std::printf("demo account: demo@kavoli.test / demo1234\n");
    std::printf("lines go through the SOCKS5 upstream %s\n", qPrintable(o.upstream));
    std::fflush(stdout);
    return server.listen() ? 0 : 1;
}
