// The key set-up shows key names: the names themselves, how a name is made
// to fit its label, and the shipped form with its own fonts showing every
// code without a glyph lost at the screen's edge.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "gui/key_names.h"
#include "gui_fixture.h"

namespace {

std::string Name(uint32_t code) {
    const char* name = KeyName(code);
    return name != nullptr ? name : "(none)";
}

std::string LabelFor(uint32_t code, const Font* font = nullptr, int room = 0) {
    char text[64];
    KeyLabelText(code, font, room, text, sizeof text);
    return text;
}

const char* const kKeyLabels[] = {"LBLTURNLEFTCODE",   "LBLTURNRIGHTCODE", "LBLTURNAROUNDCODE", "LBLCAMROTLEFTCODE",
                                  "LBLCAMROTRIGHTCODE", "LBLMENUUPCODE",    "LBLMENUDOWNCODE",   "LBLMENULEFTCODE",
                                  "LBLMENURIGHTCODE",  "LBLMENUSELECTCODE"};

}  // namespace

TEST(KeyNamesTest, TheCodesTheKeyboardsSendHaveTheirNames) {
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {
        {8, "Backspace"},  {9, "Tab"},       {13, "Enter"},     {16, "Shift"},      {17, "Ctrl"},     {18, "Alt"},
        {27, "Escape"},    {32, "Space"},    {33, "Page Up"},   {34, "Page Down"},  {35, "End"},      {36, "Home"},
        {37, "Left"},      {38, "Up"},       {39, "Right"},     {40, "Down"},       {45, "Insert"},   {46, "Delete"},
        {'0', "0"},        {'5', "5"},       {'9', "9"},        {'A', "A"},         {'Q', "Q"},       {'Z', "Z"},
        {96, "Num 0"},     {101, "Num 5"},   {105, "Num 9"},    {106, "Num *"},     {107, "Num +"},   {109, "Num -"},
        {110, "Num ."},    {111, "Num /"},   {112, "F1"},       {117, "F6"},        {123, "F12"},     {144, "Num Lock"},
        {186, ";"},        {187, "="},       {188, ","},        {189, "-"},         {190, "."},       {191, "/"},
        {192, "`"},        {219, "["},       {220, "\\"},       {221, "]"},         {222, "'"},       {193, "App 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Name(c.code), c.name) << c.code;
    // Codes no keyboard of ours sends have no name; digits and letters stop
    // where the codes between and after them are unassigned.
    for (uint32_t code : {0u, 1u, 7u, '9' + 1u, 'A' - 1u, 94u, 255u, 256u, 0xFFFFFFFFu}) EXPECT_EQ(KeyName(code), nullptr) << code;
}

TEST(KeyNamesTest, LabelsShowNotSetANameOrTheNumber) {
    EXPECT_EQ(LabelFor(0), "Not set");
    EXPECT_EQ(LabelFor(VK_RETURN), "Enter");
    EXPECT_EQ(LabelFor('E'), "E");
    EXPECT_EQ(LabelFor(7), "7");
    EXPECT_EQ(LabelFor(255), "255");
    EXPECT_EQ(LabelFor(0xFFFFFFFFu), "4294967295") << "a damaged file's code shows as it is";
    // The output buffer bounds the text.
    char small[4];
    KeyLabelText(34, nullptr, 0, small, sizeof small);
    EXPECT_STREQ(small, "Pag");
}

// The fixture's font is 6 pixels a glyph; labels are placed so that their
// room to the right edge is 5 glyphs (30 pixels) or 2 (12 pixels).
class KeyLabelFitTest : public MenuTest {};

TEST_F(KeyLabelFitTest, ANameTooWideForItsLabelIsShortenedThenCut) {
    std::string rsx = "FORM FORMKEYSETUP\n";
    for (int i = 0; i < 10; ++i)
        rsx += std::string("LABEL ") + kKeyLabels[i] + " ? 2 " + (i == 9 ? "228" : "210") + " " +
               std::to_string(10 + 20 * i) + "\n";
    rsx += "ENDFORM\n";
    folder.WriteText("gvt240x320.rsx", rsx);
    const struct {
        int entry;
        uint32_t code;
        const char* shown;
    } cases[] = {
        {BindLeft, 34, "PgDn"},            // "Page Down" is 9 glyphs
        {BindRight, 44, "PrtSc"},          // exactly 5
        {BindTurnAround, 'A', "A"},        // short names stay
        {BindCamRotLeft, 0, "Not s"},      // no shorter form: cut
        {BindCamRotRight, 250, "250"},     // a number
        {BindMenuUp, 145, "ScrLk"},
        {BindMenuDown, 27, "Esc"},
        {BindMenuLeft, 112, "F1"},
        {BindMenuRight, 8, "Bksp"},
        {BindMenuSelect, 13, "En"},        // 12 pixels of room: cut to two glyphs
    };
    for (const auto& c : cases) gKeyBindings.keys[c.entry] = c.code;
    Init();
    CloseForm(host, "FORMMAIN");
    ASSERT_TRUE(LoadForm(host, "gvt240x320.rsx", "FORMKEYSETUP"));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(LabelText(kKeyLabels[i]), cases[i].shown) << kKeyLabels[i];
    Step();
    // The cut label's last glyph ends on the screen's last column.
    EXPECT_EQ(Pixel(kScreenW - 1, 190), MathLib::Rgb565(31, 31, 20));
}

// The shipped forms with the shipped fonts and pictures.
class ShippedKeySetupTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        namespace fs = std::filesystem;
        for (const auto& entry : fs::directory_iterator(PLIMBO_GAME_DIR)) {
            std::string ext = entry.path().extension().string();
            if (ext == ".spr" || ext == ".fnt" || ext == ".rsx")
                fs::copy_file(entry.path(), folder.File(entry.path().filename().string()),
                              fs::copy_options::overwrite_existing);
        }
    }
};

TEST_F(ShippedKeySetupTest, EveryCodeFitsItsLabelUncut) {
    Init();
    ASSERT_TRUE(NewMessages().empty());
    CloseForm(host, "FORMMAIN");
    for (uint32_t code = 0; code <= 256; ++code) {
        for (uint32_t& key : gKeyBindings.keys) key = code;
        ASSERT_TRUE(LoadForm(host, "gvt240x320.rsx", "FORMKEYSETUP"));
        for (const char* name : kKeyLabels) {
            auto* label = Control<LabelControl>(name);
            ASSERT_NE(label, nullptr) << name;
            ASSERT_NE(label->font, nullptr);
            std::string text = label->text;
            EXPECT_LE(label->x + TextWidth(label->font, label->text), screenWidth) << code << " " << text;
            // Never cut: the full name, its short form, the number or "Not set".
            const char* full = KeyName(code);
            const char* shorter = KeyShortName(code);
            if (code == 0) EXPECT_EQ(text, "Not set");
            else if (full == nullptr) EXPECT_EQ(text, std::to_string(code));
            else EXPECT_TRUE(text == full || text == shorter) << code << " shows " << text;
        }
        CloseForm(host, "FORMKEYSETUP");
    }
    // The names a player meets most are shown in full.
    for (uint32_t code : {37u, 39u, 40u, 13u, 27u, 32u, 9u, 46u, 33u, 107u, 'Q' + 0u}) {
        for (uint32_t& key : gKeyBindings.keys) key = code;
        ASSERT_TRUE(LoadForm(host, "gvt240x320.rsx", "FORMKEYSETUP"));
        EXPECT_EQ(LabelText("LBLMENUSELECTCODE"), KeyName(code));
        CloseForm(host, "FORMKEYSETUP");
    }
    EXPECT_TRUE(NewMessages().empty());
}
