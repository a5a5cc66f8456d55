#pragma once

#include <QByteArray>
#include <QString>

// Scrambled text format shared by every data file and by the scrambled request fields: Base64 around a
// repeating-key XOR, with an MD5-derived body key and a per-text salt. Obfuscation, not secrecy.
//
// Decoded body layout: X1 (XOR of the Base64 plain text with the MD5 key, same length), then 13 bytes
// X2 = timestamp XOR salt, then 13 bytes X3 = salt XOR key. Texts written by one build must stay readable
// by any other build and by the service, so the layout is fixed.
//
// Each caller makes its own object (cheap); objects are not shared between threads.
class Encryptor
{
public:
    static constexpr int kSaltLength = 13;
    static constexpr int kStampLength = 13;
    // The largest plain text encrypt() takes.
    static constexpr int kMaxPlainSize = 1 << 30;

    // Key = the deployment's file key, creation time = now.
    Encryptor();
    explicit Encryptor(const QByteArray &key);
    // Fixed creation time, for reproducible output.
    Encryptor(const QByteArray &key, qint64 createdMs);

    void setKey(const QByteArray &key) { m_key = key; }
    QByteArray key() const { return m_key; }
    qint64 createdMs() const { return m_createdMs; }

    // Empty for an empty key or a plain text over 1 GiB.
    QByteArray encrypt(const QByteArray &plain) const;
    // The same with a given 13-byte salt instead of a fresh one.
    QByteArray encryptWithSalt(const QByteArray &plain, const QByteArray &salt) const;
    // Empty when the decoded body cannot hold the two 13-byte trailers. *intact (optional) tells whether the
    // text was whole and scrambled with this key: a wrong key or damage leaves an inner text that is not
    // Base64 throughout, and the result is then cut short.
    QByteArray decrypt(const QByteArray &scrambled, bool *intact = nullptr) const;

    // UTF-8 conveniences for texts from the screens and files.
    QString encryptText(const QString &plain) const;
    QString decryptText(const QString &scrambled) const;

    // Byte i of data XOR byte (i mod key length) of key; empty when the key is empty.
    static QByteArray xorWithKey(const QByteArray &data, const QByteArray &key);
    // 13 bytes, each between ' ' (32) and 'y' (121).
    static QByteArray randomSalt();

    static QByteArray base64Encode(const QByteArray &data);
    // Decodes up to the first "=" or the first byte outside the standard alphabet; a trailing group of 2 or 3
    // characters yields 1 or 2 bytes, a single one nothing.
    static QByteArray base64Decode(const QByteArray &text);

private:
    QByteArray m_key;
    qint64 m_createdMs;
};
