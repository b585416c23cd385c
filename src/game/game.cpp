// Temporary stand-in until the game flow lands: a moving pattern so the
// program visibly runs; Escape ends it.
#include "game/game.h"

#include "app/input.h"

static int standInFrame = 0;

void Game::Init(int32_t ctx, int width, int height, uint16_t* px) {
    context = ctx;
    pixels = px;
    screenWidth = width;
    screenHeight = height;
    state = StateEnterMenu;
}

void Game::Shutdown() {}

bool Game::Step(uint16_t* px, int32_t) {
    pixels = px;
    standInFrame++;
    if (gInput.exitRequest.current) return false;
    return true;
}

void Game::Render() {
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            int r = ((x + standInFrame * 2) >> 3) & 31;
            int g = ((y + standInFrame) >> 3) & 31;
            int b = ((x ^ y) >> 3) & 31;
            pixels[y * screenWidth + x] = static_cast<uint16_t>(r << 11 | g << 6 | b);
        }
    }
}
