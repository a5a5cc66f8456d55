// kavoli-devservice: the local stand-in for the proxy service's HTTP API.
#include "devservice/server.h"
#include "devservice/tls.h"

#include <openssl/ssl.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <malloc.h>

namespace {

// Settings with their defaults: loopback on port 18080, plain HTTP, the built-in seed, and a
// SOCKS5 upstream on loopback port 1080.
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
    // args[0] is the program name. --https is the only flag without a value; every other option
    // takes the next argument, so an unknown option with a following word fails as a bad option,
    // and an unknown last word fails as a missing value.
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
            // The port is what follows the last colon and the host is everything before it, so
            // "[::1]:1080" passes with host "[::1]", while "localhost" with no port fails.
            const int port = v.section(':', -1).toInt(&ok);
            ok = ok && v.contains(':') && port > 0 && port < 65536 && !v.section(':', 0, -2).isEmpty();
        } else
            ok = false;
        if (!ok || o->port < 0 || o->port > 65535) {
            *error = QStringLiteral("bad option: %1 %2").arg(a, v);
            return false;
        }
    }
    // Checked after the loop, so --https and --ca-out may come in either order.
    if (o->https && o->caOut.isEmpty()) {
        *error = QStringLiteral("--https needs --ca-out FILE");
        return false;
    }
    return true;
}

// The seed's own folder supplies the downloads when it has them; otherwise the built-in data folder does.
QString dataDirFor(const QString &seed)
{
    // For "/tmp/x/seed.json" the candidate is "/tmp/x", kept only if "/tmp/x/files/json/area.json"
    // exists there.
    const QString dir = QFileInfo(seed).absolutePath();
    return QFileInfo::exists(dir + "/files/json/area.json") ? dir : QStringLiteral(KAVOLI_DEVSERVICE_DATA);
}

// With --https: a TLS context for a throw-away certificate, its CA written to --ca-out. Null with `error`.
SSL_CTX *makeTlsContext(const Options &o, QString *error)
{
    devservice::TestCertificates certs;
    if (!devservice::makeTestCertificates(&certs, error))
        return nullptr;
    // QSaveFile writes the CA whole or not at all; it is written before the TLS context exists, so
    // the file can remain even when the setup below fails.
    QSaveFile ca(o.caOut);
    if (!ca.open(QIODevice::WriteOnly) || ca.write(certs.caPem) != certs.caPem.size() || !ca.commit()) {
        *error = QStringLiteral("cannot write %1").arg(o.caOut);
        return nullptr;
    }
    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1
        || SSL_CTX_use_certificate(context, certs.serverCert.get()) != 1
        || SSL_CTX_use_PrivateKey(context, certs.serverKey.get()) != 1) {
        SSL_CTX_free(context);
        *error = QStringLiteral("TLS setup failed");
        return nullptr;
    }
    return context;
}

} // namespace

int main(int argc, char **argv)
{
    // Uploads of many megabytes pass through the worker threads: with a fixed threshold their buffers are
    // mapped apart and go back to the system when freed, instead of staying in each thread's heap.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    QCoreApplication app(argc, argv);
    Options o;
    QString error;
    if (!parse(app.arguments(), &o, &error)) {
        std::fprintf(stderr, "%s\n%s", qPrintable(error), kUsage);
        // Exit code 2 marks a usage error; every later failure exits with 1.
        return 2;
    }
    devservice::State state;
    state.setUpstream(o.upstream);
    // The seed loads before any certificate is made, so a bad seed fails without writing the CA
    // file.
    if (!state.load(o.seed, dataDirFor(o.seed), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    SSL_CTX *tls = o.https ? makeTlsContext(o, &error) : nullptr;
    if (o.https && !tls) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString scheme = o.https ? QStringLiteral("https") : QStringLiteral("http");
    devservice::DevServer server(state, scheme, tls);
    // bind returns the port it got, and that port, not the one requested, is what gets printed.
    const int port = server.bind(o.bind, o.port);
    if (port <= 0) {
        std::fprintf(stderr, "cannot listen on %s:%d\n", qPrintable(o.bind), o.port);
        return 1;
    }
    std::printf("kavoli-devservice listening on %s://%s:%d\n", qPrintable(scheme), qPrintable(o.bind), port);
    std::printf("demo account: demo@kavoli.test / demo1234\n");
    std::printf("lines go through the SOCKS5 upstream %s\n", qPrintable(o.upstream));
    // Flushed so a parent reading stdout through a pipe sees the listening line before requests
    // arrive.
    std::fflush(stdout);
    server.start();
    return app.exec();
}
