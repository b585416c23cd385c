// The three lookup tables: sine ("155"), arcsine in heading units
// ("asintable.dat") and reciprocals ("148").
#include <cmath>

#include "bytes.h"
#include "content.h"

namespace {

// The sine peaks at exactly 256 so that a quarter-turn matrix is exact.
std::vector<uint8_t> SineTable() {
    ByteWriter w;
    for (int i = 0; i < 2048; ++i) {
        long v = std::lround(std::sin(2.0 * M_PI * i / 2048.0) * 256.0);
        w.Be16(static_cast<uint32_t>(static_cast<int16_t>(v)));
    }
    return w.bytes;
}

// Index i stands for the sine s = (i - 1024) / 1022 (the heading code
// scales s·1022/256 and adds 1024); the entry is asin(s) in heading units,
// where a half turn is 770 (so a quarter turn is 385).
std::vector<uint8_t> ArcsineTable() {
    ByteWriter w;
    for (int i = 0; i < 2048; ++i) {
        double s = (i - 1024) / 1022.0;
        if (s > 1.0) s = 1.0;
        if (s < -1.0) s = -1.0;
        long v = std::lround(std::asin(s) / M_PI * 770.0);
        w.Le16(static_cast<uint32_t>(static_cast<int16_t>(v)));
    }
    return w.bytes;
}

std::vector<uint8_t> ReciprocalTable() {
    ByteWriter w;
    for (int n = 0; n < 16384; ++n) {
        uint32_t v = n <= 1 ? 65535u : 65536u / static_cast<uint32_t>(n);
        w.Be16(v);
    }
    return w.bytes;
}

}  // namespace

bool WriteTables(const std::string& dir) {
    return WriteFileBytes(dir + "155", SineTable()) && WriteFileBytes(dir + "asintable.dat", ArcsineTable()) &&
           WriteFileBytes(dir + "148", ReciprocalTable());
}
