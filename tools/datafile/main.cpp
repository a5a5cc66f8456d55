// kavoli-datafile: scrambles and unscrambles the client's data files, and shows one as readable JSON.

#include "store/deployment.h"
#include "store/encryptor.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

#include <cstdio>

namespace {

const char kDescription[] = "Reads and writes the scrambled text of Kavoli Proxy's data files.\n\n"
                            "Commands:\n"
                            "  decrypt      scrambled text on stdin -> plain bytes on stdout\n"
                            "  encrypt      plain bytes on stdin -> scrambled text on stdout\n"
                            "  show FILE    a data file's JSON, pretty-printed (unscrambled when needed)";

// Prints the message on standard error, prefixed with the tool name, and gives exit status 1.
// Usage errors in main use status 2 instead.
int fail(const QString &message)
{
    std::fprintf(stderr, "kavoli-datafile: %s\n", qPrintable(message));
    return 1;
}

// Data files are far smaller; beyond what the scrambled format takes, input is refused, not read on.
constexpr qint64 kMaxInput = Encryptor::kMaxPlainSize;

// Reads in to its end into *bytes. Empty answer on success, else what went wrong.
QString readBounded(QIODevice &in, const QString &name, QByteArray *bytes)
{
    bytes->clear();
    // Input is read in 1 MiB steps. Each step is capped so the buffer never grows past kMaxInput +
    // 1 bytes, and reading that one extra byte is what tells input over the limit from input
    // exactly at it.
    constexpr qint64 kChunk = 1 << 20;
    for (;;) {
        const qint64 room = qMin(kChunk, kMaxInput + 1 - bytes->size());
        const int before = bytes->size();
        bytes->resize(before + int(room));
        const qint64 n = in.read(bytes->data() + before, room);
        // The buffer is shrunk back to what was actually read, with a failed read counted as zero
        // bytes, before any error is returned.
        bytes->resize(before + int(qMax<qint64>(n, 0)));
        if (n < 0)
            return QStringLiteral("cannot read %1: %2").arg(name, in.errorString());
        if (bytes->size() > kMaxInput)
            return QStringLiteral("%1 is larger than 1 GiB").arg(name);
        // A read of zero bytes is taken as the end of input and ends the loop.
        if (n == 0)
            return {};
    }
}

QString readStdin(QByteArray *bytes)
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return QStringLiteral("cannot read standard input");
    return readBounded(in, QStringLiteral("standard input"), bytes);
}

bool writeStdout(const QByteArray &bytes)
{
    QFile out;
    // Succeeds only if every byte was written and the flush went through.
    return out.open(stdout, QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush();
}

int decrypt(const QByteArray &key)
{
    QByteArray input;
    const QString error = readStdin(&input);
    if (!error.isEmpty())
        return fail(error);
    bool intact = false;
    // Surrounding whitespace such as a trailing newline is trimmed before unscrambling. intact
    // reports whether this key could read the text, and nothing is written when it could not.
    const QByteArray plain = Encryptor(key).decrypt(input.trimmed(), &intact);
    if (!intact)
        return fail(QStringLiteral("input is not a scrambled text readable with this key"));
    return writeStdout(plain) ? 0 : fail(QStringLiteral("cannot write standard output"));
}

int encrypt(const QByteArray &key)
{
    QByteArray input;
    const QString error = readStdin(&input);
    if (!error.isEmpty())
        return fail(error);
    // No trimming happens here: every input byte, including a final newline, is scrambled.
    return writeStdout(Encryptor(key).encrypt(input)) ? 0
                                                      : fail(QStringLiteral("cannot write standard output"));
}

int show(const QString &path, const QByteArray &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QByteArray bytes;
    const QString error = readBounded(file, path, &bytes);
    if (!error.isEmpty())
        return fail(error);
    // The file is first tried as plain JSON, and only when that fails is it unscrambled and parsed
    // again. The error message then tells unreadable scrambled text apart from text that
    // unscrambles to something other than JSON.
    QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isNull()) {
        bool intact = false;
        const QByteArray plain = Encryptor(key).decrypt(bytes.trimmed(), &intact);
        document = QJsonDocument::fromJson(plain);
        if (document.isNull()) {
            return fail(intact ? QStringLiteral("%1 unscrambles to text that is not JSON").arg(path)
                               : QStringLiteral("%1 is neither JSON nor scrambled with this key").arg(path));
        }
    }
    // Either way the output is the parsed document written out again with indentation, not the
    // file's own bytes.
    return writeStdout(document.toJson(QJsonDocument::Indented))
        ? 0
        : fail(QStringLiteral("cannot write standard output"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavoli-datafile"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    parser.addHelpOption();
    const QCommandLineOption keyOption(QStringLiteral("key"),
        QStringLiteral("Key text (default: the deployment's file key)."), QStringLiteral("K"));
    parser.addOption(keyOption);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("decrypt, encrypt or show"));
    parser.addPositionalArgument(
        QStringLiteral("FILE"), QStringLiteral("data file for show"), QStringLiteral("[FILE]"));
    parser.process(app);

    // A key given with --key is taken as its UTF-8 bytes and replaces the deployment's file key.
    // An empty key from either source is refused before any command runs.
    const QByteArray key
        = parser.isSet(keyOption) ? parser.value(keyOption).toUtf8() : Deployment::instance().fileKey();
    if (key.isEmpty())
        return fail(QStringLiteral("the key must not be empty"));
    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    // decrypt and encrypt take no file, and show takes exactly one. Any other command or argument
    // count prints the help text and exits with 2.
    if (command == QLatin1String("decrypt") && args.size() == 1)
        return decrypt(key);
    if (command == QLatin1String("encrypt") && args.size() == 1)
        return encrypt(key);
    if (command == QLatin1String("show") && args.size() == 2)
        return show(args.at(1), key);
    std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
    return 2;
}
