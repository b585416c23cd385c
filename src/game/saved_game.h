// "GVT_SavedGame.dat": a game put aside on the way out, 19536 bytes of
// little-endian 32-bit fields with the grid in the middle.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kSavedGameSize = 19536;
constexpr size_t kSavedGridOffset = 8;
constexpr size_t kSavedPlayerOffset = 19208;
constexpr size_t kSavedGhostsOffset = 19272;
constexpr size_t kSavedFruitOffset = 19416;
constexpr size_t kSavedCameraOffset = 19476;
