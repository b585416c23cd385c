// The libFuzzer entry of one target; PLIMBO_FUZZ_TARGET names its function.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A broken invariant the sanitizers cannot see is a finding too.
    if (!PLIMBO_FUZZ_TARGET(data, size)) __builtin_trap();
    return 0;
}
