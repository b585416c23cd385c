// The marker segments: the search for the start of the image, the tables
// (DHT, DQT, DRI) and the frame and scan headers (SOF, SOS) read into the
// decoder, unknown segments skipped, and what trails the image.
#pragma once

#include "gfx2d/jpeg/internal.h"

namespace jpeg {

// Handles the table segments and skips unknown ones; yields the first
// frame, image or scan marker.
int ProcessMarkers(JpegDecoder* d);
// The scan header that follows an SOS marker.
void ReadSos(JpegDecoder* d);
// Reads on to the end-of-image marker; what trails the image is not ours.
void ReadTrailer(JpegDecoder* d);

}  // namespace jpeg
