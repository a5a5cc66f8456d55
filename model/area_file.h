#pragma once

#include "model/area_catalogue.h"

#include <QByteArray>

// Reads the text of an area file ([country objects], or {"code": 0, "data": [country objects]}) straight
// into the catalogue's records, with the meaning a JSON document would give it: members of other kinds read
// as empty, duplicate keys take the last value, "code" counts only as an integral number.
namespace areafile {

enum class Form { NotJson, Array, Object };

struct Content
{
    Form form = Form::NotJson; // NotJson: not well-formed JSON, or neither array nor object
    int code = 0; // the object's "code"
};

Content read(const QByteArray &text, AreaCatalogue::Places *places);

} // namespace areafile
