// The area file is read from disk where anything may have happened to it. Its reader walks the text
// itself, so it is held to Qt's JSON reader: the same texts taken and the same catalogue built.
#include "model/area_catalogue.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QStringList dump(const AreaCatalogue &catalogue)
{
    QStringList out;
    for (const AreaCountry &country : catalogue.countries())
        out << country.code << QString::number(country.stateCount);
    for (const AreaState &state : catalogue.states())
        out << state.code << state.keyword << QString::number(state.cityCount);
    for (int i = 0; i < catalogue.cityCount(); ++i)
        out << catalogue.cityCode(i);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    Q_UNUSED(quiet)
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    AreaCatalogue fromText;
    const AreaCatalogue::BuildResult result = fromText.readAreaText(text);

    const QJsonDocument document = QJsonDocument::fromJson(text);
    const bool qtTakes = document.isArray() || document.isObject();
    if (qtTakes != (result != AreaCatalogue::BuildResult::Ignored))
        std::abort();
    AreaCatalogue fromDocument;
    if (document.isArray())
        fromDocument.buildFromArray(document.array());
    else if (document.isObject() && fromDocument.buildCatalogue(document.object(), true) != result)
        std::abort();
    if (dump(fromText) != dump(fromDocument))
        std::abort();

    for (const AreaCountry &country : fromText.countries()) {
        if (country.code.isEmpty())
            std::abort();
    }
    const QString key = QString::fromUtf8(text.left(3));
    fromText.searchCityNameList(QStringLiteral("all"), QStringLiteral("all"), key);
    fromText.searchStateNameList(key, QString());
    fromText.searchCountryNameList(key);
    return 0;
}
