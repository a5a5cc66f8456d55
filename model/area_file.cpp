/*
 * Parses an area file with a forward-only JsonCursor and fills the catalogue's Places directly,
 * without building a JSON tree. read() picks the top-level form, and readCountries walks the
 * country array. Each country's states are gathered in a CountryStaging, which readCountry commits
 * with the country code only after the whole object has been read. A member of the wrong kind is
 * skipped rather than rejected, so only malformed or trailing text fails the read, and read() then
 * empties places and returns a default Content.
 */
#include "model/area_file.h"

#include "model/json_cursor.h"
#include "model/json_value.h"

#include <cmath>
#include <limits>

namespace areafile {

namespace {

using Type = JsonCursor::Type;

// A member that should be a string: its text, or empty when it is of another kind.
bool readText(JsonCursor &json, QString *out)
{
    if (json.type() == Type::String)
        return json.readString(out);
    out->clear();
    return json.skip();
}

// Reads the code of one city object. The code is cleared first, so a city without a string "code"
// yields empty instead of the previous city's code. When "code" is repeated, the last one wins.
bool readCityCode(JsonCursor &json, QString *code)
{
    code->clear();
    if (json.type() != Type::Object)
        return json.skip();
    json.beginObject();
    std::string_view key;
    while (json.nextMember(&key)) {
        if (!(key == "code" ? readText(json, code) : json.skip()))
            return false;
    }
    return !json.failed();
}

// Cities whose code comes out empty are left out, so [{"code":"A"},{},{"code":""}] gives just A.
bool readCities(JsonCursor &json, std::vector<QString> *cities)
{
    cities->clear();
    if (json.type() != Type::Array)
        return json.skip();
    json.beginArray();
    QString code;
    while (json.nextElement()) {
        if (!readCityCode(json, &code))
            return false;
        if (!code.isEmpty())
            cities->push_back(code);
    }
    return !json.failed();
}

bool readState(JsonCursor &json, AreaCatalogue::StagedState *state)
{
    if (json.type() != Type::Object)
        return json.skip();
    json.beginObject();
    std::string_view key;
    while (json.nextMember(&key)) {
        bool ok = true;
        if (key == "code")
            ok = readText(json, &state->code);
        else if (key == "keyword")
            ok = readText(json, &state->keyword);
        else if (key == "citys")
            ok = readCities(json, &state->cities);
        else
            ok = json.skip();
        if (!ok)
            return false;
    }
    return !json.failed();
}

bool readStates(JsonCursor &json, AreaCatalogue::CountryStaging *staging)
{
    staging->reset();
    if (json.type() != Type::Array)
        return json.skip();
    json.beginArray();
    while (json.nextElement()) {
        if (!readState(json, &staging->newState()))
            return false;
    }
    return !json.failed();
}

bool readCountry(JsonCursor &json, AreaCatalogue::CountryStaging *staging, AreaCatalogue::Places *places)
{
    if (json.type() != Type::Object)
        return json.skip();
    json.beginObject();
    staging->reset();
    QString code;
    std::string_view key;
    while (json.nextMember(&key)) {
        bool ok = true;
        if (key == "code")
            ok = readText(json, &code);
        else if (key == "states")
            ok = readStates(json, staging);
        else
            ok = json.skip();
        if (!ok)
            return false;
    }
    // The country is committed only after its object was read without a cursor failure. A failed
    // country returns before commit, so nothing of it reaches places.
    if (json.failed())
        return false;
    staging->commit(code, places);
    return true;
}

// places is reset on each call, so a second "data" member in the envelope replaces what the first
// one produced.
bool readCountries(JsonCursor &json, AreaCatalogue::Places *places)
{
    *places = AreaCatalogue::Places();
    if (json.type() != Type::Array)
        return json.skip();
    json.beginArray();
    AreaCatalogue::CountryStaging staging;
    while (json.nextElement()) {
        if (!readCountry(json, &staging, places))
            return false;
    }
    return !json.failed();
}

// An envelope's "code" by the reply reader's rule: a whole number, or a text holding one; anything else
// is unreadable.
bool readCode(JsonCursor &json, int *code)
{
    // NaN marks a code that is neither a number nor a text holding a finite number, and
    // json::replyCodeOfNumber turns the double into the int. For example, " 42 " trims to 42.0,
    // while "abc" stays NaN.
    const double unreadable = std::numeric_limits<double>::quiet_NaN();
    double value = unreadable;
    bool ok = true;
    if (json.type() == Type::Number) {
        ok = json.readNumber(&value);
    } else if (json.type() == Type::String) {
        QString text;
        ok = json.readString(&text);
        bool isNumber = false;
        const double parsed = text.trimmed().toDouble(&isNumber);
        value = isNumber && std::isfinite(parsed) ? parsed : unreadable;
    } else {
        ok = json.skip();
    }
    *code = json::replyCodeOfNumber(value);
    return ok;
}

} // namespace

Content read(const QByteArray &text, AreaCatalogue::Places *places)
{
    JsonCursor json(text);
    Content content;
    bool ok = false;
    *places = AreaCatalogue::Places();
    // A top-level value that is neither an array nor an object leaves ok false, so the returned
    // Content keeps Form::NotJson.
    if (json.type() == Type::Array) {
        content.form = Form::Array;
        ok = readCountries(json, places);
    } else if (json.type() == Type::Object) {
        content.form = Form::Object;
        ok = json.beginObject();
        std::string_view key;
        while (ok && json.nextMember(&key)) {
            if (key == "code")
                ok = readCode(json, &content.code);
            else if (key == "data")
                ok = readCountries(json, places);
            else
                ok = json.skip();
        }
        ok = ok && !json.failed();
    }
    // Trailing text after the top-level value also fails the whole read. places is emptied again
    // because readCountries may already have filled it.
    if (!ok || !json.atEnd()) {
        *places = AreaCatalogue::Places();
        return Content();
    }
    return content;
}

} // namespace areafile
