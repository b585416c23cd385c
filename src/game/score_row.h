// The row at the top of the screen that shows the score on the left and the
// high score to its right, in play and on the main menu: where the high
// score's text goes so that both texts stay whole on the screen.
#pragma once

struct TextPlace {
    int x, y;
};

// The score's text starts at scoreX and is scoreWidth wide; the high score's
// text is highWidth wide and belongs at (highX, rowY). It stays there while
// it fits the screen and keeps clear of the score; else it ends at the
// screen's right edge on the same row, and where even that would touch the
// score it goes one line (lineStep pixels) lower, still ending at the edge.
TextPlace PlaceHighScore(int scoreX, int scoreWidth, int highX, int highWidth, int rowY, int lineStep,
                         int screenWidth);
