// Entropy decoding: one row of MCUs, each block's coefficients read,
// dequantised and transformed into the sample planes, with the restart
// markers between intervals.
#pragma once

#include "gfx2d/jpeg/internal.h"

namespace jpeg {

// False (with the error set) when the data is damaged.
bool DecodeMcuRow(JpegDecoder* d);

}  // namespace jpeg
