/*
 * Exercises the program's services on the headless platform: tracked memory, the error log, data
 * paths, the tagged pointer list and input. Their state is process-wide, so memory tests compare
 * with a live count taken at the start, and input tests reset everything first. Message boxes are
 * collected rather than shown, which lets the tests count them. Input follows a fixed cycle:
 * change keys or stylus, call PollInput, look at gInput, then call EndStepInput.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "app/input.h"
#include "app/ptr_list.h"
#include "app/tracked_memory.h"
#include "platform/headless.h"
#include "support/temp_folder.h"

TEST(TrackedMemoryTest, SlotLimitAndRelease) {
    TempFolder folder;
    int base = TrackedLiveCount();
    std::vector<void*> blocks;
    // Counts from base because blocks may already be live; the loop then fills exactly the slots
    // that remain.
    for (int i = base; i < kAllocSlots; ++i) blocks.push_back(TrackedAlloc(1));
    EXPECT_EQ(TrackedLiveCount(), kAllocSlots);
    EXPECT_EQ(TrackedAlloc(1), nullptr);
    ASSERT_EQ(Headless_MessageBoxes().size(), 1u);
    EXPECT_EQ(Headless_MessageBoxes()[0], "Max alloc slots reached.");
    TrackedFree(blocks.back());
    blocks.pop_back();
    // One freed slot is enough to make allocation work again after the limit was hit.
    void* again = TrackedAlloc(1);
    EXPECT_NE(again, nullptr);
    // The new block has to join the list, or the final count would stay one above base.
    blocks.push_back(again);
    for (void* b : blocks) TrackedFree(b);
    EXPECT_EQ(TrackedLiveCount(), base);
}

TEST(TrackedMemoryTest, ForeignPointerRefusedAndLowestSlotReused) {
    TempFolder folder;
    void* plain = std::malloc(8);
    // The block came from malloc, so TrackedFree has to report it and leave it alone. If it freed
    // the block, the std::free below would free it a second time.
    TrackedFree(plain);
    ASSERT_EQ(Headless_MessageBoxes().size(), 1u);
    EXPECT_EQ(Headless_MessageBoxes()[0], "Error.Trying to free an unallocated ptr.");
    std::free(plain);
    TrackedFree(nullptr);
    // Still one box: freeing null is accepted silently, unlike freeing a foreign pointer.
    EXPECT_EQ(Headless_MessageBoxes().size(), 1u);

    void* a = TrackedAllocZeroed(16);
    void* b = TrackedAlloc(16);
    EXPECT_EQ(static_cast<unsigned char*>(a)[15], 0);
    int count = TrackedLiveCount();
    TrackedFree(a);
    void* c = TrackedAlloc(32);  // takes a's slot: the count comes back, nothing grows
    EXPECT_EQ(TrackedLiveCount(), count);
    TrackedFree(b);
    TrackedFree(c);
}

TEST(ReportErrorTest, OneLinePerReportAndFreshLogPerRun) {
    TempFolder folder;
    ReportError("first");
    ReportError("second problem");
    std::vector<unsigned char> log = folder.Read("gvtlog.txt");
    EXPECT_EQ(std::string(log.begin(), log.end()), "first\nsecond problem\n");
    EXPECT_EQ(Headless_MessageBoxes().size(), 2u);
    LogLine("news");  // the same log, without a box
    log = folder.Read("gvtlog.txt");
    EXPECT_EQ(std::string(log.begin(), log.end()), "first\nsecond problem\nnews\n");
    EXPECT_EQ(Headless_MessageBoxes().size(), 2u);
    DeleteErrorLog();  // what a new run does first
    EXPECT_FALSE(folder.Exists("gvtlog.txt"));
}

TEST(DataPathsTest, FolderFromModulePath) {
    // The folder keeps its closing separator, and both slash and backslash count as one. For a
    // program in the root just that separator remains.
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"\\Program Files\\Plimbo\\plimbo.exe", "\\Program Files\\Plimbo\\"},
        {"\\plimbo.exe", "\\"},
        {"/home/player/games/plimbo3d", "/home/player/games/"},
        {"/plimbo3d", "/"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetProgramFolder(c.path));
        EXPECT_STREQ(ProgramFolder(), c.folder);
    }
}

TEST(DataPathsTest, TooLongPathsAreRefusedNotTruncated) {
    TempFolder folder;
    std::string longFolder = "/" + std::string(300, 'a') + "/x";
    EXPECT_FALSE(SetProgramFolder(longFolder.c_str()));
    EXPECT_EQ(std::string(ProgramFolder()), folder.path());  // unchanged

    // Folder and name together come to 300 characters, whatever the length of the temporary
    // folder.
    std::string longName(300 - folder.path().size(), 'n');
    EXPECT_EQ(OpenDataFile(longName.c_str(), "wb"), nullptr);
    ASSERT_EQ(Headless_MessageBoxes().size(), 1u);
    // This is the name that would be left if the path were cut at kMaxDataPath. Opening with "wb"
    // would have created that file, so its absence shows that nothing was opened.
    std::string truncated = longName.substr(0, kMaxDataPath - folder.path().size());
    EXPECT_FALSE(folder.Exists(truncated));
}

TEST(DataPathsTest, AtomicWriteReplacesWholeFile) {
    TempFolder folder;
    const char first[] = "old contents";
    ASSERT_TRUE(WriteDataFileAtomic("save.dat", first, sizeof first));
    const char second[] = "new";
    ASSERT_TRUE(WriteDataFileAtomic("save.dat", second, sizeof second));
    std::vector<unsigned char> got = folder.Read("save.dat");
    // The sizes include the closing zero: 13 bytes first, then 4. Writing over the old bytes
    // without replacing the file would leave 13.
    EXPECT_EQ(got.size(), sizeof second);
    EXPECT_FALSE(folder.Exists("save.dat.tmp"));
}

// The hook hears of every change the data paths make to a file and of no
// read: the web entry stores the player's folder on it.
static int gFilesChanged = 0;
static void CountFilesChanged() { ++gFilesChanged; }

TEST(DataPathsTest, ChangesReachTheHookAndReadsDoNot) {
    TempFolder folder;
    // The hook takes no argument, so its count has to live in a global, which is set back here
    // before use.
    gFilesChanged = 0;
    SetDataFilesChangedHook(CountFilesChanged);
    const char bytes[] = "saved";
    ASSERT_TRUE(WriteDataFileAtomic("save.dat", bytes, sizeof bytes));
    // One save is one change, although a temporary file may be involved on the way.
    EXPECT_EQ(gFilesChanged, 1);
    char back[16];
    EXPECT_EQ(ReadDataFile("save.dat", back, sizeof back), static_cast<long>(sizeof bytes));
    FILE* read = OpenDataFile("save.dat", "rb");
    ASSERT_NE(read, nullptr);
    std::fclose(read);
    EXPECT_EQ(gFilesChanged, 1);
    // A mode that allows writing counts at opening, even if nothing is written, which takes the
    // count from 1 to 4. "a+" comes first and creates the log, while "r+b" needs a file that
    // exists.
    for (const char* mode : {"a+", "wb", "r+b"}) {
        FILE* f = OpenDataFile("gvtlog.txt", mode);
        ASSERT_NE(f, nullptr) << mode;
        std::fclose(f);
    }
    EXPECT_EQ(gFilesChanged, 4);
    DeleteDataFile("save.dat");
    EXPECT_EQ(gFilesChanged, 5);
    DeleteDataFile("save.dat");  // nothing left to remove
    RemoveStaleTemporaryFile("save.dat");
    EXPECT_EQ(gFilesChanged, 5);
    SetDataFilesChangedHook(nullptr);
    DeleteErrorLog();
    // The log was deleted after the hook was taken off, so the count stays at 5.
    EXPECT_EQ(gFilesChanged, 5);
    EXPECT_FALSE(folder.Exists("gvtlog.txt"));
}

TEST(PtrListTest, TagsDecideWhatIsReleased) {
    TempFolder folder;
    int base = TrackedLiveCount();
    PtrList list;
    list.Create();
    void* owned = TrackedAlloc(4);
    void* ownedAtEnd = TrackedAlloc(4);
    void* users = TrackedAlloc(4);
    list.Append(owned, kPtrListOwned);
    list.Append(ownedAtEnd, kPtrListOwnedOnDestroy);
    list.Append(users, 3);
    int live = TrackedLiveCount();
    list.RemoveAt(0);  // tag 254: released
    EXPECT_EQ(TrackedLiveCount(), live - 1);
    // Later elements move down on removal: ownedAtEnd is now at 0 and users at 1, the index
    // removed next.
    EXPECT_EQ(list.Get(0), ownedAtEnd);
    list.RemoveAt(1);  // tag 3: never released by the list
    EXPECT_EQ(TrackedLiveCount(), live - 1);
    // Put back so that Destroy also meets an element it must not release.
    list.Append(users, 3);
    list.RemoveAt(7);  // outside: nothing
    EXPECT_EQ(list.LastIndex(), 1);
    list.Destroy();    // releases the 255 element, keeps the user's
    EXPECT_EQ(TrackedLiveCount(), base + 1);
    TrackedFree(users);
    // TrackedFree raises a box for a block that is not live, so an empty list shows that nothing
    // was freed twice.
    EXPECT_EQ(Headless_MessageBoxes().size(), 0u);
}

class InputTest : public ::testing::Test {
protected:
    // Input state and key bindings are global. Clearing both means a test reacts just to the keys
    // it binds itself.
    void SetUp() override {
        ResetInput();
        std::memset(&gKeyBindings, 0, sizeof gKeyBindings);
    }
    TempFolder folder;
};

TEST_F(InputTest, HeldPressedAndTapBetweenSteps) {
    gKeyBindings.keys[BindLeft] = 37;
    gKeyBindings.keys[BindMenuLeft] = 37;  // a game and a menu action may share a key
    Headless_SetKey(37, true);
    PollInput();
    EXPECT_TRUE(gInput.turnLeft.Pressed());
    EXPECT_TRUE(gInput.menuLeft.Held());
    EndStepInput();
    EXPECT_EQ(gInput.turnLeft.current, 0);  // key flags cleared after the step
    PollInput();
    // The flag was cleared after the last step and PollInput sets it again while the key is down.
    // Pressed must still be false, so it cannot rest on the cleared flag alone.
    EXPECT_TRUE(gInput.turnLeft.Held());
    EXPECT_FALSE(gInput.turnLeft.Pressed());
    EndStepInput();
    Headless_SetKey(37, false);
    PollInput();
    EXPECT_FALSE(gInput.turnLeft.Held());
    EndStepInput();
    // Down and up again between two steps: still seen for one step.
    Headless_SetKey(37, true);
    Headless_SetKey(37, false);
    PollInput();
    EXPECT_TRUE(gInput.turnLeft.Pressed());
    EndStepInput();
    PollInput();
    EXPECT_FALSE(gInput.turnLeft.Held());
}

TEST_F(InputTest, UnboundAndOutOfRangeCodesNeverDown) {
    // The low byte is 0x25, the very key that goes down below. A code cut to eight bits would
    // wrongly match it.
    gKeyBindings.keys[BindRight] = 0x10000025;  // a damaged settings file
    gKeyBindings.keys[BindTurnAround] = 0xFFFFFFFF;
    Headless_SetKey(0x25, true);
    PollInput();
    EXPECT_FALSE(gInput.turnRight.Held());
    EXPECT_FALSE(gInput.turnAround.Held());
    EXPECT_FALSE(gInput.camRotLeft.Held());
}

TEST_F(InputTest, ScanSkipsTheWindowsKey) {
    Headless_SetKey(91, true);
    EXPECT_EQ(ScanPressedKey(), 0);
    Headless_SetKey(120, true);
    Headless_SetKey(65, true);
    // Key 120 went down first, yet 65 is the answer: the lowest code wins, not the earliest press.
    // Key 91 is still down and still skipped.
    EXPECT_EQ(ScanPressedKey(), 65);
}

TEST_F(InputTest, StylusPositionAndEdges) {
    // The packed position carries y in the upper 16 bits and x in the lower 16.
    OnStylusDown((200 << 16) | 35);
    PollInput();  // the touch reaches the next step
    EXPECT_EQ(gInput.stylusX, 35);
    EXPECT_EQ(gInput.stylusY, 200);
    EXPECT_TRUE(gInput.stylusDown.Pressed());
    EndStepInput();
    PollInput();
    EXPECT_TRUE(gInput.stylusDown.Held());
    EXPECT_FALSE(gInput.stylusDown.Pressed());
    EndStepInput();
    OnStylusUp();
    PollInput();
    EXPECT_TRUE(gInput.stylusUp.Pressed());
    // Lifting the stylus brings no position of its own, so the last one stays readable.
    EXPECT_EQ(gInput.stylusX, 35);
}

// What each step sees of changes that all came between two steps: every
// press and every release reaches exactly one step, in order.
TEST_F(InputTest, ShortTapsReachOneStepEach) {
    gKeyBindings.keys[BindLeft] = 37;
    gKeyBindings.keys[BindRight] = 39;
    enum Change { KeyDown37, KeyUp37, KeyDown39, KeyUp39, Touch, Lift };
    // The expected steps follow from one rule: a step takes changes in order until one concerns an
    // input that already changed in that step. In "order across inputs" this gives 37 down; 37 up
    // with 39 down; 39 up with the touch; then the lift.
    struct Case {
        const char* name;
        std::vector<Change> changes;
        // per step: turnLeft held, turnRight held, stylusDown edge, stylusUp edge
        std::vector<std::string> steps;
    } cases[] = {
        {"a key tap", {KeyDown37, KeyUp37}, {"L...", "...."}},
        {"two taps of one key", {KeyDown37, KeyUp37, KeyDown37, KeyUp37}, {"L...", "....", "L...", "...."}},
        {"taps of two keys at once", {KeyDown37, KeyDown39, KeyUp37, KeyUp39}, {"LR..", "...."}},
        {"a stylus tap", {Touch, Lift}, {"..D.", "...U"}},
        {"a double tap", {Touch, Lift, Touch, Lift}, {"..D.", "...U", "..D.", "...U"}},
        // A change waits while anything before it waits: the right key goes
        // down with the left key's release, the touch with the right's release.
        {"order across inputs", {KeyDown37, KeyUp37, KeyDown39, KeyUp39, Touch, Lift},
         {"L...", ".R..", "..D.", "...U"}},
    };
    for (const Case& c : cases) {
        // Drops whatever the previous case left behind, so that no late change of it shows up in
        // this one.
        ResetInput();
        // All changes are made before the first PollInput, which is what forces them to wait for
        // their steps.
        for (Change ch : c.changes) {
            switch (ch) {
                case KeyDown37: Headless_SetKey(37, true); break;
                case KeyUp37: Headless_SetKey(37, false); break;
                case KeyDown39: Headless_SetKey(39, true); break;
                case KeyUp39: Headless_SetKey(39, false); break;
                case Touch: OnStylusDown(Plat_MakeStylusParam(10, 20)); break;
                case Lift: OnStylusUp(); break;
            }
        }
        std::vector<std::string> seen;
        // Runs one step more than the table lists, to catch a change delivered twice or too late.
        for (size_t i = 0; i < c.steps.size() + 1; ++i) {
            PollInput();
            std::string step = "....";
            if (gInput.turnLeft.Held()) step[0] = 'L';
            if (gInput.turnRight.Held()) step[1] = 'R';
            if (gInput.stylusDown.Pressed()) step[2] = 'D';
            if (gInput.stylusUp.Pressed()) step[3] = 'U';
            seen.push_back(step);
            EndStepInput();
        }
        std::vector<std::string> expected = c.steps;
        expected.push_back("....");  // and nothing after
        EXPECT_EQ(seen, expected) << c.name;
    }
}

TEST_F(InputTest, HeldKeyStaysHeldAndScanSeesAShortTap) {
    gKeyBindings.keys[BindMenuSelect] = 13;
    Headless_SetKey(13, true);
    for (int i = 0; i < 5; ++i) {
        PollInput();
        EXPECT_TRUE(gInput.menuSelect.Held()) << i;
        EXPECT_EQ(gInput.menuSelect.Pressed(), i == 0) << i;
        EndStepInput();
    }
    Headless_SetKey(13, false);
    PollInput();
    EXPECT_FALSE(gInput.menuSelect.Held());
    EndStepInput();

    // "Press a key" looks after the step's poll: a tap shorter than a step
    // is still down for it, and up for the step after.
    Headless_SetKey('K', true);
    Headless_SetKey('K', false);
    PollInput();
    EXPECT_EQ(ScanPressedKey(), 'K');
    EndStepInput();
    PollInput();
    EXPECT_EQ(ScanPressedKey(), 0);
}

TEST_F(InputTest, ExitRequestIsOneShotPerPress) {
    Headless_RaiseExitRequest();
    PollInput();
    EXPECT_EQ(gInput.exitRequest.current, 1);
    // Cleared by hand, as the game does on taking the request. The next poll must not raise it
    // again, because no second request came.
    gInput.exitRequest.current = 0;  // the game opened its dialog
    EndStepInput();
    PollInput();
    EXPECT_EQ(gInput.exitRequest.current, 0);
}
