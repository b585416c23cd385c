// Frames drawn between two game steps: where the camera and the moving
// objects are drawn, which steps pair, and that the stepped state comes back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine3d/scene.h"
#include "game/smooth_motion.h"
#include "support/game_harness.h"
#include "world/ghost.h"
#include "world/path_finder.h"
#include "world/player.h"
#include "world/world_common.h"

namespace {

// What the drawing may change on an object, to compare before and after.
struct ObjectState {
    int32_t position[3], angles[3], cullRadius;
    uint8_t visible, hidden;
    std::vector<Vertex3D> vertices;
    bool operator==(const ObjectState& o) const {
        return std::memcmp(position, o.position, sizeof position) == 0 &&
               std::memcmp(angles, o.angles, sizeof angles) == 0 && cullRadius == o.cullRadius &&
               visible == o.visible && hidden == o.hidden && vertices.size() == o.vertices.size() &&
               std::memcmp(vertices.data(), o.vertices.data(), vertices.size() * sizeof(Vertex3D)) == 0;
    }
};

ObjectState StateOf(const Object3D* o) {
    ObjectState s{{o->position[0], o->position[1], o->position[2]},
                  {o->angleX, o->angleY, o->angleZ},
                  o->cullRadius,
                  o->visible,
                  o->hidden,
                  std::vector<Vertex3D>(o->vertices, o->vertices + o->vertexCount)};
    return s;
}

// Every object of the scene and the camera, as the game would save or test them.
struct SceneState {
    std::vector<ObjectState> objects;
    int32_t cameraPos[3], cameraMatrix[9], pitch;
    bool operator==(const SceneState& o) const {
        return objects == o.objects && std::memcmp(cameraPos, o.cameraPos, sizeof cameraPos) == 0 &&
               std::memcmp(cameraMatrix, o.cameraMatrix, sizeof cameraMatrix) == 0 && pitch == o.pitch;
    }
};

SceneState StateOf(const Scene3D* scene) {
    SceneState s;
    for (int i = 0; i < scene->objectCount; ++i) s.objects.push_back(StateOf(scene->objects[i]));
    std::memcpy(s.cameraPos, scene->cameraPos, sizeof s.cameraPos);
    std::memcpy(s.cameraMatrix, scene->cameraMatrix, sizeof s.cameraMatrix);
    s.pitch = scene->pitch;
    return s;
}

// A game in play, stepped as the frame tick steps it with smooth motion on.
class SmoothPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        g = h.Open();
        ASSERT_TRUE(h.StartGameFromMenu());
    }
    void Step(int32_t stepMs = 67) {
        PollInput();
        MotionStepBegin(&motion, g);
        g->Step(ScreenBuffer, stepMs);
        MotionStepEnd(&motion, g);
        EndStepInput();
    }
    Object3D* PlayerModel() { return SceneObject(g->scene, g->player->modelIndex); }
    GameHarness h;
    Game* g = nullptr;
    SmoothMotion motion;
};

}  // namespace

TEST(LerpTest, ValuesAnglesTheShortWayAndWeights) {
    struct Case {
        int64_t a, b;
        int32_t weight;
        int64_t turn, want;  // turn 0: a plain value
    } cases[] = {
        {100, 200, 128, 0, 150},
        {200, 100, 128, 0, 150},
        {-7, 8, 0, 0, -7},
        {-7, 8, 256, 0, 8},
        {5, 6, 128, 0, 5},                         // truncated toward the first
        {2147483600, -2147483600, 128, 0, 0},      // no overflow on the way
        {0, 24000, 128, 524288, 12000},
        {524000, 288, 128, 524288, 524288},       // forward through a whole turn
        {288, 524000, 128, 524288, 0},            // and back
        {-393216, 131072, 128, 524288, -393216},  // the camera's snap: the same direction
        {0, 262143, 256, 524288, 262143},
        {0, 262144, 128, 524288, -131072},        // half a turn goes back
    };
    for (const Case& c : cases) {
        int64_t got = c.turn == 0 ? LerpValue(static_cast<int32_t>(c.a), static_cast<int32_t>(c.b), c.weight)
                                  : LerpAngle(c.a, c.b, c.weight, c.turn);
        EXPECT_EQ(got, c.want) << c.a << " to " << c.b << " at " << c.weight;
    }
    const int32_t weights[][2] = {{-5, 0}, {0, 0}, {33, 126}, {66, 253}, {67, 256}, {500, 256}};
    for (const auto& w : weights) EXPECT_EQ(MotionWeight(w[0]), w[1]) << w[0] << " ms";
}

TEST_F(SmoothPlayTest, HalfWayBetweenTwoStepsAndTheStepBackAfter) {
    for (int i = 0; i < 8; ++i) Step();
    ASSERT_TRUE(MotionBetweenSteps(&motion, g));
    Object3D* model = PlayerModel();
    ASSERT_NE(model, nullptr);
    const StepPose& a = motion.before;
    const StepPose& b = motion.after;
    ASSERT_EQ(a.objects[0].object, model);
    ASSERT_NE(std::memcmp(a.objects[0].position, b.objects[0].position, sizeof a.objects[0].position), 0)
        << "the player did not move in the last step";

    const SceneState stepped = StateOf(g->scene);
    PoseBetweenSteps(&motion, g, 128);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(model->position[k], (a.objects[0].position[k] + b.objects[0].position[k]) / 2);
        EXPECT_EQ(g->scene->cameraPos[k], (a.cameraPos[k] + b.cameraPos[k]) / 2);
    }
    // A ghost walks half its stride, its skirt half way between its shapes.
    const MovingObjectPose& ga = a.objects[1];
    const MovingObjectPose& gb = b.objects[1];
    ASSERT_NE(gb.object, nullptr);
    EXPECT_EQ(gb.object->position[0], LerpValue(ga.position[0], gb.position[0], 128));
    EXPECT_EQ(gb.object->position[2], LerpValue(ga.position[2], gb.position[2], 128));
    ASSERT_FALSE(gb.vertices.empty());
    size_t changed = 0;
    for (size_t i = 0; i < gb.vertices.size(); ++i) {
        EXPECT_EQ(gb.object->vertices[i].y, LerpValue(ga.vertices[i].y, gb.vertices[i].y, 128));
        changed += ga.vertices[i].y != gb.vertices[i].y;
    }
    EXPECT_GT(changed, 0u) << "the ghost's blend did not move";

    PoseAtLastStep(&motion, g);
    EXPECT_TRUE(StateOf(g->scene) == stepped);
}

TEST_F(SmoothPlayTest, DrawnFramesLeaveTheStateAsTheSteppedRenderDoes) {
    for (int i = 0; i < 8; ++i) Step();
    ASSERT_TRUE(MotionBetweenSteps(&motion, g));
    // The stepped render of this state, for comparison, from the same start.
    const SceneState start = StateOf(g->scene);
    const std::vector<uint16_t> screen(ScreenBuffer, ScreenBuffer + kScreenW * kScreenH);
    g->Render();
    const SceneState stepped = StateOf(g->scene);
    const std::vector<uint16_t> steppedFrame(ScreenBuffer, ScreenBuffer + kScreenW * kScreenH);

    // The camera of the last but one step a quarter turn away, so that the
    // drawn frame sees other objects than the stepped one.
    motion.before.yaw += 131072;
    PoseBetweenSteps(&motion, g, MotionWeight(33));
    MarkVisibleObjects(g->scene);
    int seenOtherwise = 0;
    for (size_t i = 0; i < stepped.objects.size(); ++i)
        seenOtherwise += g->scene->objects[i]->visible != stepped.objects[i].visible;
    PoseAtLastStep(&motion, g);
    EXPECT_GT(seenOtherwise, 0);

    // Back to before that render: the flags and the marks as the step left them.
    for (size_t i = 0; i < start.objects.size(); ++i) g->scene->objects[i]->visible = start.objects[i].visible;
    std::memcpy(ScreenBuffer, screen.data(), screen.size() * sizeof(uint16_t));
    g->redrawBackground = g->redrawScene = g->redrawHud = 1;
    RenderMotionFrame(&motion, g, 33);  // the tick right after the step
    EXPECT_TRUE(StateOf(g->scene) == stepped);
    EXPECT_EQ(g->redrawScene, 0);
    EXPECT_NE(std::memcmp(ScreenBuffer, steppedFrame.data(), steppedFrame.size() * sizeof(uint16_t)), 0)
        << "the drawn frame is the stepped one";
    // A tick without a step draws again, further on; the marks stay.
    RenderMotionFrame(&motion, g, 53);
    EXPECT_TRUE(StateOf(g->scene) == stepped);
    EXPECT_EQ(motion.drawnWeight, MotionWeight(53));
    // A whole step on, the picture is the stepped one.
    RenderMotionFrame(&motion, g, 67);
    EXPECT_EQ(std::memcmp(ScreenBuffer, steppedFrame.data(), steppedFrame.size() * sizeof(uint16_t)), 0);
}

TEST_F(SmoothPlayTest, AGhostSentHomeIsDrawnAtHome) {
    for (int i = 0; i < 12; ++i) Step();
    Ghost* ghost = g->ghosts[0];
    ASSERT_NE(ghost, nullptr);
    Object3D* model = SceneObject(g->scene, ghost->modelIndex);
    ASSERT_NE(model, nullptr);
    // Eaten as the touch in power mode leaves it, its time nearly up, less
    // than a cell from its home: only its being hidden tells of the jump.
    ghost->worldX = model->position[0] = GridToWorld(ghost->homeX) + 40;
    ghost->worldZ = model->position[2] = GridToWorld(ghost->homeZ);
    ghost->eaten = 1;
    ghost->eatenTimer = 1;
    model->hidden = 1;
    Step();
    Step();  // sent home, shown, and on its way again
    ASSERT_EQ(model->hidden, 0);
    ASSERT_TRUE(MotionBetweenSteps(&motion, g));
    const MovingObjectPose& was = motion.before.objects[1];
    ASSERT_EQ(was.object, model);
    ASSERT_NE(std::memcmp(was.position, model->position, sizeof was.position), 0)
        << "the ghost was eaten where its home is";
    const ObjectState stepped = StateOf(model);
    PoseBetweenSteps(&motion, g, 128);
    EXPECT_EQ(std::memcmp(model->position, stepped.position, sizeof stepped.position), 0)
        << "drawn on its way home";
    PoseAtLastStep(&motion, g);
}

TEST_F(SmoothPlayTest, NoFrameBetweenADeathAndThePlayerBackAtTheStart) {
    for (int i = 0; i < 10; ++i) Step();
    g->player->alive = 0;
    int steps = 0;
    bool pairedWhileDying = false;
    while (g->phase != PhaseGetReady && steps++ < 30) {
        Step();
        pairedWhileDying = pairedWhileDying || (g->phase == PhaseDying && MotionBetweenSteps(&motion, g));
    }
    EXPECT_TRUE(pairedWhileDying) << "the melting is drawn between its steps";
    ASSERT_EQ(g->phase, PhaseGetReady);
    Step(100);
    EXPECT_FALSE(MotionBetweenSteps(&motion, g)) << "the message draws itself";
    while (g->phase == PhaseGetReady && steps++ < 60) Step(100);
    ASSERT_EQ(g->phase, PhaseRunning);
    Step();  // the first step back in play
    EXPECT_FALSE(MotionBetweenSteps(&motion, g)) << "the way back to the start is not drawn";
    Step();
    EXPECT_TRUE(MotionBetweenSteps(&motion, g));

    // Opening the exit dialog ends the pairing too.
    Headless_RaiseExitRequest();
    Step();
    ASSERT_EQ(g->state, StateDialog);
    EXPECT_FALSE(MotionBetweenSteps(&motion, g));
}
