#include "game/score_row.h"

namespace {

// Clear room between the score's last digit and the high score's label.
constexpr int kGap = 4;

}  // namespace

TextPlace PlaceHighScore(int scoreX, int scoreWidth, int highX, int highWidth, int rowY, int lineStep,
                         int screenWidth) {
    const int scoreEnd = scoreX + scoreWidth;
    if (highX + highWidth <= screenWidth && scoreEnd + kGap <= highX) return TextPlace{highX, rowY};
    const int rightAligned = screenWidth - highWidth;
    if (scoreEnd + kGap <= rightAligned) return TextPlace{rightAligned, rowY};
    return TextPlace{rightAligned, rowY + lineStep};
}
