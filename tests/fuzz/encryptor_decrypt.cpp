// Scrambled texts come from files and the service: any bytes must decode without fault, and whatever
// decodes intact must survive a new round trip.
#include "store/encryptor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const Encryptor encryptor("m3Kp8vR2tW5s", 1700000000123);
    bool intact = false;
    const QByteArray plain = encryptor.decrypt(input, &intact);
    if (intact) {
        bool again = false;
        if (encryptor.decrypt(encryptor.encrypt(plain), &again) != plain || !again)
            std::abort();
    }
    Encryptor::base64Decode(input);
    Encryptor("zqxwvcebrntmyulipokajshdgfmxnbvq").decrypt(input);
    if (size > 1)
        Encryptor::xorWithKey(input.mid(1), input.left(int(data[0] % size) + 1));
    return 0;
}
