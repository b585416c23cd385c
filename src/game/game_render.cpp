// Composing the frame: the panorama, the maze, the HUD and the power tint,
// or the darkened scene behind the exit dialog.
#include <cstring>

#include "app/screen_buffer.h"
#include "engine3d/math_lib.h"
#include "engine3d/scene.h"
#include "game/game.h"
#include "game/score_row.h"
#include "gfx2d/background.h"
#include "gfx2d/font.h"

namespace {

// Paints the 16-bit frame in layers: panorama, 3D scene, score row with icons, power tint, then
// the exit dialog. Render repaints a flagged layer and clears its flag, so a step that sets no
// flags keeps what was drawn straight into the frame. DrawBackdrop ignores the flags, which lets a
// caller repaint the first two layers and write a message over them. The order matters, because
// later layers are painted over earlier ones.
void LabelledText(const char* label, int32_t value, char* text) {
    char digits[16];
    MathLib::IntToString(value, digits);
    std::strcpy(text, label);
    std::strcat(text, digits);
}

// The panorama turns with the camera; a plain background needs no heading.
void DrawPanorama(Game* game) {
    if (game->background == nullptr) return;
    int heading = 0;
    if (!game->background->plain && game->scene != nullptr && game->math != nullptr) {
        heading = static_cast<int>(game->math->HeadingFromMatrix(game->scene->cameraMatrix));
    }
    DrawBackground(game->background, game->pixels, heading, game->scene != nullptr ? game->scene->pitch : 0);
}

}  // namespace

void Game::DrawBackdrop() {
    DrawPanorama(this);
    if (scene != nullptr) RenderScene(scene, pixels);
}

void Game::DrawHud() {
    if (screenWidth != 240 || screenHeight != 320) return;  // the one layout this screen uses
    if (font != nullptr) {
        // Each text fits in 32 bytes: the longer label has 6 characters, a signed 32-bit number in
        // decimal at most 11, and the terminator makes 18.
        char scoreText[32], highText[32];
        LabelledText("Score:", score, scoreText);
        LabelledText("high:", highScore, highText);
        const TextPlace high = PlaceHighScore(0, TextWidth(font, scoreText), 133, TextWidth(font, highText), 1,
                                              LineHeight(font) + 1, screenWidth);
        DrawText(font, 0, 1, scoreText, pixels, screenWidth, screenHeight, true);
        DrawText(font, high.x, high.y, highText, pixels, screenWidth, screenHeight, true);
    }
    if (lifeIcon != nullptr) {
        // Five lives, the cap, put icons at x 10, 40, 70, 100 and 130; with no lives left the loop
        // draws none.
        for (int i = 0; i < lives; ++i) gfx.DrawSprite(lifeIcon, 10 + 30 * i, 290, true, MathLib::Rgb565(31, 0, 0));
    }
    if (exitArrow != nullptr) gfx.DrawSprite(exitArrow, 210, 300, true, MathLib::Rgb565(0, 0, 0));
    if (onScreenKeys) {
        const ScreenRect* rects[3] = {&touchKeyLeft, &touchKeyRight, &touchKeyDown};
        for (int k = 0; k < 3; ++k) {
            if (touchKeySprites[k] != nullptr)
                gfx.DrawSprite(touchKeySprites[k], rects[k]->x, rects[k]->y, true, MathLib::Rgb565(0, 0, 0));
        }
    }
}

void Game::DrawDialog() {
    gfx.pixels = pixels;
    // One level darker per call down to 14: from the 31 set by Init, the first call scales by 30
    // and the seventeenth by 14, where it stays.
    if (dialogFade > 14) dialogFade--;
    gfx.ScaleFrameColours(dialogFade, dialogFade, dialogFade);
    if (font != nullptr) {
        gfx.DrawCentredText(dialog.title, font);
        for (int i = 0; i < dialog.buttonCount && i < 3; ++i) {
            const ScreenRect& r = dialog.buttonRect[i];
            DrawText(font, r.x, r.y, dialog.buttonText[i], pixels, screenWidth, screenHeight, true);
        }
    }
    // The choice counts from 1, so choice 1 frames buttonRect[0]; 0 or a number beyond the buttons
    // draws no frame.
    if (dialog.choice >= 1 && dialog.choice <= dialog.buttonCount && dialog.choice <= 3) {
        const ScreenRect& r = dialog.buttonRect[dialog.choice - 1];
        gfx.DrawRect(r.x - 6, r.y - 6, r.width + 12, r.height + 12, MathLib::Rgb565(31, 31, 31));
    }
}

void Game::Render() {
    if (redrawBackground) {
        DrawPanorama(this);
        redrawBackground = 0;
    }
    if (redrawScene) {
        if (scene != nullptr) RenderScene(scene, pixels);
        redrawScene = 0;
    }
    if (redrawHud) {
        DrawHud();
        redrawHud = 0;
    }
    if (powerTint) {
        gfx.pixels = pixels;
        gfx.MaskFrame(MathLib::Rgb565(0, 31, 0));
    }
    if (state == StateDialog) {
        // Repainted on every dialog frame, because DrawDialog dims the pixels in place and would
        // otherwise darken an already dimmed picture.
        DrawBackdrop();
        DrawDialog();
    }
}

// The picture while play waits for the window to come back: the frame
// dimmed as behind the exit dialog, "PAUSED" in the middle.
void Game::DrawPaused(uint16_t* frame) {
    uint16_t* own = gfx.pixels;
    gfx.pixels = frame;
    gfx.ScaleFrameColours(14, 14, 14);
    if (font != nullptr) gfx.DrawCentredText("PAUSED", font);
    gfx.pixels = own;
}
