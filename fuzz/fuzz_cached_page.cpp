/*
 * Copies each input from libFuzzer and runs the cached-page check on it.
 */
#include "Harnesses.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzHarness::fuzzCachedPage(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
