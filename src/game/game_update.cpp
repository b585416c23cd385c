// One step of play: the phase machine with the exit arrow, extra lives, the
// entities, death, the power tint, the stage-won test and the follow camera.
#include "app/input.h"
#include "app/screen_buffer.h"
#include "audio/audio_engine.h"
#include "engine3d/math_lib.h"
#include "engine3d/scene.h"
#include "game/game.h"
#include "gfx2d/font.h"
#include "world/fruit.h"
#include "world/ghost.h"
#include "world/level_loader.h"
#include "world/player.h"

namespace {

// Advances play by one step, with phase choosing what runs. Running moves the entities and the
// camera and sets the redraw flags for Render; a death leads through Dying to GetReady, which
// returns to Running or, with no lives left, goes to Ended. An emptied maze goes through StageWon
// to Ended. The message phases draw straight into the frame and leave the flags alone, so that
// Render does not paint over their text. They share phaseTimer, which has to be zero when one
// begins.
constexpr int32_t kMessageMs = 2000;
constexpr int32_t kMeltStep = 20;
constexpr int32_t kMeltEnd = 255;
constexpr int32_t kPowerWarningMs = 2000;
constexpr int32_t kBlinkMs = 300;
// The threshold is two and a half times the snap offset. A heading that wraps from 393216 to 0
// moves the target by 393216 and passes it, while a change of one or two offsets is eased
// normally.
constexpr int32_t kSnapThreshold = 327680;
constexpr int32_t kSnapOffset = 131072;

// Arithmetic shift right of a signed value, defined for negatives.
int32_t Asr(int64_t v, int bits) { return static_cast<int32_t>(v >= 0 ? v >> bits : ~((~v) >> bits)); }

}  // namespace

// Eases cameraYaw toward minus the player's heading, adds the offset from the camera keys, and
// derives the scene's matrix, position and pitch from the sum. In a camera mode other than 2 the
// scene's camera is left untouched.
void Game::UpdateCamera(int32_t) {
    if (cameraMode != 2 || player == nullptr || scene == nullptr || math == nullptr) return;
    // Worked in 64 bits and wrapped back to 32, so that no heading or yaw
    // (restored from a file, or turned for hours) can overflow; in range the
    // bits are the same as plain 32-bit sums.
    const int64_t target = -static_cast<int64_t>(player->heading);
    int64_t yaw = cameraYaw;
    // On a wrap the yaw jumps to one offset beyond the target, so the camera turns the short way.
    // With yaw -393216 and target 0 it becomes 131072, and the easing below brings it to 114688 in
    // the same step.
    if (target > yaw && target - yaw >= kSnapThreshold) yaw = Wrap32(target + kSnapOffset);
    if (target < yaw && target - yaw <= -kSnapThreshold) yaw = Wrap32(target - kSnapOffset);
    // An eighth of the remaining angle is covered per step. The division drops fractions, so the
    // yaw stops once it is less than 8 away, which is under one unit after the shift by 8 below.
    cameraYaw = Wrap32(yaw + (target - yaw) / 8);

    bool left = gInput.camRotLeft.Held();
    bool right = gInput.camRotRight.Held();
    if (left) cameraYawOffset = Add32(cameraYawOffset, kCameraKeyRate);
    if (right) cameraYawOffset = Sub32(cameraYawOffset, kCameraKeyRate);
    // With both keys held the two changes cancel and the offset stays. With neither held it
    // returns by one key rate per step, landing exactly on 0 as long as it is a multiple of that
    // rate; SavedGameFault refuses a saved offset that is not.
    if (!left && !right) {
        if (cameraYawOffset > 0) cameraYawOffset -= kCameraKeyRate;
        if (cameraYawOffset < 0) cameraYawOffset += kCameraKeyRate;
    }

    int32_t h = Asr(static_cast<int64_t>(cameraYaw) + cameraYawOffset, 8);
    math->RotationZXY(scene->cameraMatrix, 0, 0, h);
    int32_t sn = math->Sin(h);
    int32_t cs = math->Cos(h);

    // Without a model the camera follows the player's own world position.
    int32_t px = player->worldX, py = player->worldY, pz = player->worldZ;
    if (player->modelIndex >= 0 && player->modelIndex < scene->objectCount && scene->objects[player->modelIndex]) {
        const Object3D* model = scene->objects[player->modelIndex];
        px = model->position[0];
        py = model->position[1];
        pz = model->position[2];
    }
    // Sine and cosine carry 8 fraction bits, so a cosine of 256 puts the camera the full 400 units
    // back along z.
    scene->cameraPos[0] = Add32(px, Asr(static_cast<int64_t>(sn) * kCameraDistance, 8));
    scene->cameraPos[1] = Add32(py, kCameraHeight);
    scene->cameraPos[2] = Add32(pz, Asr(static_cast<int64_t>(cs) * -kCameraDistance, 8));
    scene->pitch = kCameraPitch;
}

void Game::Update(int32_t stepMs) {
    if (player == nullptr) {
        // A level that could not be built at all: nothing to play.
        phase = PhaseEnded;
        return;
    }
    switch (phase) {
        case PhaseRunning: {
            if (onScreenKeys) LoadTouchKeys(this);  // switched on during this level: once
            if (gInput.stylusDown.Held()) {
                // Touching this corner ends play, but the rest of the step still runs, so a death
                // or an emptied maze found below replaces this phase.
                if (StylusHit(gfx.ScaleX(900), gfx.ScaleY(900), gfx.ScaleX(100), gfx.ScaleY(100))) {
                    phase = PhaseEnded;
                    phaseTimer = 0;
                }
                // A touch held on a key is that turn key held, step after step.
                if (onScreenKeys) {
                    const ScreenRect& l = touchKeyLeft;
                    const ScreenRect& r = touchKeyRight;
                    const ScreenRect& d = touchKeyDown;
                    if (StylusHit(l.x, l.y, l.width, l.height)) gInput.turnLeft.current = 1;
                    if (StylusHit(r.x, r.y, r.width, r.height)) gInput.turnRight.current = 1;
                    if (StylusHit(d.x, d.y, d.width, d.height)) gInput.turnAround.current = 1;
                }
            }
            // The score must exceed the base by more than the step: 2500 points give nothing, 2501
            // give a life. One life at most is granted per update, so a jump from 0 to 6000 is
            // paid out over two updates.
            if (static_cast<int64_t>(score) - extraLifeBase > kExtraLifeStep) {
                if (lives < kLifeCap) {
                    if (audio != nullptr && player->extraLifeSound >= 0) PlaySample(audio, player->extraLifeSound, 0);
                    lives++;
                }
                // Moves on even at the life cap, so points earned with five lives are not saved up
                // for later. The base stays a multiple of the step, which SavedGameFault requires.
                extraLifeBase += kExtraLifeStep;
            }
            UpdatePlayer(player);
            for (Ghost* ghost : ghosts) {
                if (ghost != nullptr) UpdateGhost(ghost, stepMs);
            }
            if (fruit != nullptr) UpdateFruit(fruit, stepMs);
            if (!player->alive) {
                // The life is taken before the melting starts, so GetReady can tell the last death
                // by lives being 0.
                lives--;
                phase = PhaseDying;
                player->morphWeight = 0;
                phaseTimer = 0;
            }
            if (player->powerTimer > 0) {
                player->powerTimer -= stepMs;
                if (player->powerTimer > kPowerWarningMs) {
                    powerTint = 1;
                    // Kept just above the blink period, so the first step of the warning time
                    // toggles the tint at once. After that, steps of 50 ms toggle it on every
                    // seventh, when the timer reaches 350.
                    blinkTimer = kBlinkMs + 1;
                } else {
                    blinkTimer += stepMs;
                    if (blinkTimer > kBlinkMs) {
                        blinkOn = blinkOn == 0 ? 1 : 0;
                        blinkTimer = 0;
                    }
                    powerTint = static_cast<uint8_t>(blinkOn);
                }
            } else {
                powerTint = 0;
            }
            // Tested after the death check, so if both happen in one step the stage counts as won,
            // though the life is already gone.
            if (player->smallBalls < 1) {
                phase = PhaseStageWon;
                phaseTimer = 0;
            }
            // Runs after the entities have moved, so the view and the sound listener below use
            // this step's position.
            UpdateCamera(stepMs);
            if (audio != nullptr && scene != nullptr) {
                SetListener(audio, scene->cameraPos[0], scene->cameraPos[1], scene->cameraPos[2], 0,
                            scene->cameraMatrix);
            }
            redrawBackground = redrawScene = redrawHud = 1;
            break;
        }

        case PhaseDying:
            // The weight starts at 0 and grows by 20, so the thirteenth step reaches 260 and ends
            // the melting.
            player->morphWeight += kMeltStep;
            if (player->morphWeight >= kMeltEnd) phase = PhaseGetReady;
            BlendPlayerFrames(player, player->morphWeight, 1, 3);
            redrawBackground = redrawScene = redrawHud = 1;
            break;

        case PhaseGetReady:
            DrawBackdrop();
            if (lives == 0) {
                if (font != nullptr) gfx.DrawCentredText("GAME OVER", font);
                phaseTimer += stepMs;
                if (phaseTimer >= kMessageMs) {
                    phase = PhaseEnded;
                    phaseTimer = 0;
                }
            } else {
                if (font != nullptr) gfx.DrawCentredText("GET READY!", font);
                phaseTimer += stepMs;
                if (phaseTimer >= kMessageMs) {
                    // Both yaw parts are cleared with the placing, so the camera does not swing
                    // over from where the player died. The fruit is not moved here.
                    cameraYawOffset = 0;
                    cameraYaw = 0;
                    PlacePlayerAtStart(player);
                    for (Ghost* ghost : ghosts) {
                        if (ghost != nullptr) PlaceGhostAtHome(ghost);
                    }
                    phaseTimer = 0;
                    phase = PhaseRunning;
                }
            }
            break;

        case PhaseStageWon:
            DrawBackdrop();
            if (font != nullptr) gfx.DrawCentredText("YOU WIN THIS STAGE!", font);
            phaseTimer += stepMs;
            if (phaseTimer >= kMessageMs) {
                phase = PhaseEnded;
                phaseTimer = 0;
            }
            break;

        default:
            break;
    }
}
