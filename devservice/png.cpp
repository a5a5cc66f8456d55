/*
 * Builds a small PNG in memory: raw RGB rows, zlib-compressed into one IDAT chunk between IHDR and
 * IEND, each chunk framed by its length and a CRC-32. The three stripe colours are the first nine
 * bytes of the MD5 of the name, so the same name gives the same picture.
 */
#include "devservice/png.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <array>

namespace devservice {

namespace {

constexpr int kStripes = 3;

quint32 crc32(const QByteArray &data)
{
    static const auto table = [] {
        std::array<quint32, 256> t {};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : data)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray bigEndian(quint32 v)
{
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}

QByteArray chunk(const char *type, const QByteArray &data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    // The length field counts only the data, while the CRC also covers the four type bytes.
    return bigEndian(quint32(data.size())) + body + bigEndian(crc32(body));
}

} // namespace

QByteArray namedPng(const QString &name, int width, int height)
{
    const QByteArray colours = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5);
    QByteArray raw;
    raw.reserve((width * 3 + 1) * height);
    for (int y = 0; y < height; ++y) {
        // Rows split evenly into stripes: with height 90, rows 0–29 take bytes 0–2, rows 30–59
        // bytes 3–5 and rows 60–89 bytes 6–8.
        const int stripe = y * kStripes / height;
        raw.append('\0'); // no filter
        for (int x = 0; x < width; ++x)
            raw.append(colours.mid(stripe * 3, 3));
    }
    QByteArray header = bigEndian(quint32(width)) + bigEndian(quint32(height));
    header.append("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    const QByteArray zlib = qCompress(raw).mid(4); // drop Qt's length prefix, keep the zlib stream
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib)
        + chunk("IEND", {});
}

} // namespace devservice
