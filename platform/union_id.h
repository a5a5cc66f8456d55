#pragma once

#include "platform/platform.h"

#include <QString>
#include <QStringList>

// The machine identifier sent in the "union-id" header: MD5 of a text built from up to four hardware
// serials. The rules that pick the text must stay as they are, or every machine's identifier changes.
namespace union_id {

// U, B, D and the memory serials, as the platform layer reads them.
using Sources = platform::MachineSerials;

// True when the text is empty or made only of "0" and "-" (what firmware prints for "not set").
bool isBlankSerial(const QString &text);

// M: the memory serials from the last module to the first, without separators.
QString memoryText(const QStringList &memorySerials);

// The identity text the MD5 is taken of.
QString identityText(const Sources &sources);

// 32 lower-case hex characters: MD5 of identityText() in the local 8-bit encoding.
QString compute(const Sources &sources);

} // namespace union_id
