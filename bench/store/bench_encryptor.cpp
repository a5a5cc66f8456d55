// Every data file and scrambled field passes through Encryptor; the lines of the day and the area lists
// reach megabytes.
#include "store/encryptor.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray sampleJson(int size)
{
    const QByteArray row
        = "{\"ip\":\"203.0.113.7\",\"port\":10001,\"city\":\"Z\xc3\xbcrich\",\"isp\":\"Example\"},";
    QByteArray text;
    text.reserve(size + row.size());
    while (text.size() < size)
        text += row;
    text.truncate(size);
    return text;
}

void encryptBench(benchmark::State &state)
{
    const QByteArray plain = sampleJson(int(state.range(0)));
    const Encryptor encryptor("m3Kp8vR2tW5s");
    for (auto _ : state)
        benchmark::DoNotOptimize(encryptor.encrypt(plain));
    state.SetBytesProcessed(int64_t(state.iterations()) * plain.size());
}

void decryptBench(benchmark::State &state)
{
    const Encryptor encryptor("m3Kp8vR2tW5s");
    const QByteArray plain = sampleJson(int(state.range(0)));
    const QByteArray scrambled = encryptor.encrypt(plain);
    for (auto _ : state)
        benchmark::DoNotOptimize(encryptor.decrypt(scrambled));
    state.SetBytesProcessed(int64_t(state.iterations()) * plain.size());
}

// Qt's own Base64, for scale: the scrambled form costs two Base64 passes and one XOR each way.
void qtBase64RoundTripBench(benchmark::State &state)
{
    const QByteArray plain = sampleJson(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(QByteArray::fromBase64(plain.toBase64()));
    state.SetBytesProcessed(int64_t(state.iterations()) * plain.size());
}

} // namespace

BENCHMARK(encryptBench)->Name("Encryptor::encrypt")->Arg(1024)->Arg(1 << 20);
BENCHMARK(decryptBench)->Name("Encryptor::decrypt")->Arg(1024)->Arg(1 << 20);
BENCHMARK(qtBase64RoundTripBench)->Name("QByteArray base64 round trip")->Arg(1024)->Arg(1 << 20);

BENCHMARK_MAIN();
