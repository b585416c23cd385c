/*
 * Checks how form files are read, from the bottom up: lines, tokens and numbers first, then whole
 * forms written to a temporary file and loaded. The text tests need no menu, as Lines wraps a bare
 * host around a buffer. The form tests begin with FORMMAIN open and look at the controls created,
 * the focus and the message boxes shown. A load makes its form current even when it fails, so a
 * test closes that form before reading the same name again. Setting boxesBefore makes NewMessages
 * leave out the boxes shown earlier.
 */
#include <gtest/gtest.h>

#include "gui_fixture.h"

namespace {

// ReadLine over a text the test hands in directly.
std::vector<std::string> Lines(const std::string& text) {
    FormHost host{};
    // No terminating zero is added, so ReadLine has to stop by parseSize.
    std::vector<char> buffer(text.begin(), text.end());
    host.parseText = buffer.data();
    host.parseSize = static_cast<int32_t>(buffer.size());
    std::vector<std::string> out;
    // One more than the limit, for the terminating zero.
    char line[kResourceLineMax + 1];
    while (ReadLine(&host, line)) out.push_back(line);
    return out;
}

std::string Token(const char* line, int n) {
    char out[kResourceTokenMax + 1];
    // A missing token becomes a visible marker, so it can stand in the same table as real tokens.
    return GetToken(line, n, out) ? std::string(out) : std::string("<none>");
}

}  // namespace

TEST(ResourceTextTest, LinesDropCarriageReturnsAndComments) {
    using V = std::vector<std::string>;
    // A # in the first column empties the line but still returns it, which keeps line numbers
    // right for error messages. A carriage return is dropped wherever it stands, so "b\rc" becomes
    // "bc".
    EXPECT_EQ(Lines("a\r\nb\rc\n#FORM X\n #not a comment\nzz"), (V{"a", "bc", "", " #not a comment", "zz"}));
    // The last line of a single character without a line feed is never read.
    EXPECT_EQ(Lines("one\nz"), (V{"one"}));
    EXPECT_EQ(Lines(""), V{});
    EXPECT_EQ(Lines("x"), V{});
    // An overlong line is cut at the limit and the rest of it dropped.
    V cut = Lines(std::string(2000, 'q') + "\nnext\n");
    // Two lines, not more: the excess must not come back as a line of its own.
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], std::string(kResourceLineMax, 'q'));
    EXPECT_EQ(cut[1], "next");
}

TEST(ResourceTextTest, TokensSplitOnBlanksAndQuotes) {
    // Tokens count from 1 and a run of blanks separates only once. Quotes are removed and an
    // unclosed one runs to the end of the line. An empty pair of quotes counts as no token, as
    // does a blank at the end.
    struct Case {
        const char* line;
        int n;
        const char* want;
    } cases[] = {
        {"BUTTON  name   up.spr", 1, "BUTTON"},
        {"BUTTON  name   up.spr", 3, "up.spr"},
        {"  lead", 1, "lead"},
        {"LABEL L \"two words\" 1", 3, "two words"},
        {"LABEL L \"two words\" 1", 4, "1"},
        {"LABEL L \"unclosed text", 3, "unclosed text"},
        {"a\tb c", 1, "a\tb"},  // a tab belongs to the token
        {"a b", 3, "<none>"},
        {"a b ", 3, "<none>"},
        {"a \"\" c", 2, "<none>"},
        {"", 1, "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Token(c.line, c.n), c.want) << c.line << " #" << c.n;
    std::string longToken = "x " + std::string(400, 't');
    // The token is cut to the limit, and GetToken still reports success.
    EXPECT_EQ(Token(longToken.c_str(), 2), std::string(kResourceTokenMax, 't'));
}

TEST(ResourceTextTest, NumbersStopAtTheFirstOtherCharacter) {
    struct Case {
        const char* token;
        // A leading sign is accepted, and a token with no digits after it, or starting with
        // another character, gives 0. Larger numbers are held at 16777216 (2^24) either way, so
        // they cannot overflow.
        int want;
    } cases[] = {{"12", 12}, {"-5", -5}, {"+7", 7}, {"3x", 3}, {"x3", 0}, {"-", 0},
                 {"99999999999", 16777216}, {"-99999999999", -16777216}};
    for (const Case& c : cases) EXPECT_EQ(TokenNumber(c.token), c.want) << c.token;
}

TEST(ResourceTextTest, FileChoiceFollowsTheScreenSize) {
    EXPECT_STREQ(ResourceFileForScreen(240, 320), "gvt240x320.rsx");
    // File names put the shorter side first, so a screen 320 wide and 208 high gets the 208x320
    // file.
    EXPECT_STREQ(ResourceFileForScreen(320, 208), "gvt208x320.rsx");
    EXPECT_STREQ(ResourceFileForScreen(176, 208), "gvt176x208.rsx");
    // Null tells the caller that no form file fits the screen.
    EXPECT_EQ(ResourceFileForScreen(640, 480), nullptr);
}

class LoadFormTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        Init();
        // Later tests rely on this form being loaded, and on its name being taken.
        ASSERT_EQ(Current(), "FORMMAIN");
    }
    bool Load(const std::string& text, const char* form = "F") {
        // Each call overwrites the same file, so only the latest text is ever read.
        folder.WriteText("t.rsx", text);
        return LoadForm(host, "t.rsx", form);
    }
    int Count() const { return host->currentForm->controls.LastIndex() + 1; }
};

TEST_F(LoadFormTest, FormEndingWithTheFileIsComplete) {
    // There is no ENDFORM, which the end of the file replaces, and the surplus token "extra" is
    // ignored.
    ASSERT_TRUE(Load("FORM F\nLABEL L \"two words\" 1 3 4\nBUTTON B up.spr over.spr 5 6 1 0 extra\n"));
    EXPECT_EQ(Current(), "F");
    ASSERT_EQ(Count(), 2);
    LabelControl* label = Control<LabelControl>("L");
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->text, "two words");
    // The 1 after the text selects the white font; a 7 selects the yellow one in the next test.
    EXPECT_EQ(label->font, host->whiteFont);
    EXPECT_EQ(label->x, 3);
    EXPECT_EQ(label->y, 4);
    ButtonControl* button = Control<ButtonControl>("B");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->x, 5);
    // The size comes from the button's image, since its line gives only a position.
    EXPECT_EQ(button->width, 40);
    EXPECT_EQ(button->height, 20);
    // The first focusable control has the focus, silently.
    EXPECT_EQ(host->currentForm->focus, 1);
    EXPECT_EQ(button->state, 2);
    EXPECT_TRUE(NewMessages().empty());
}

TEST_F(LoadFormTest, ControlLinesTakeTheirValues) {
    ASSERT_TRUE(Load("FORM F\n"
                     "BITMAP P back.spr 1 2 1 31\n"
                     "LABEL Y yellow 7 0 0\n"
                     "CHECKBOX C off.spr focus.spr on.spr 30 40 2 0 5\n"
                     "PROGRESSBAR V frame.spr 60 70 100 10 16 256 3 4 999 128\n"
                     "ENDFORM\n"
                     "BUTTON AFTER up.spr over.spr 0 0 1 0\n"));
    // BUTTON AFTER follows ENDFORM and is not read.
    ASSERT_EQ(Count(), 4);
    auto* p = Control<BitmapControl>("P");
    EXPECT_EQ(p->x, 1);
    EXPECT_EQ(p->y, 2);
    // The last two numbers of a BITMAP line are the colour key switch and the key itself, here 1
    // and 31. CHECKBOX ends the same way, after its checked value.
    EXPECT_TRUE(p->useKey);
    EXPECT_EQ(p->keyColour, 31);
    EXPECT_STREQ(p->fileName, "back.spr");
    EXPECT_EQ(Control<LabelControl>("Y")->font, host->yellowFont);
    auto* c = Control<CheckBoxControl>("C");
    EXPECT_EQ(c->checked, 2);
    EXPECT_FALSE(c->useKey);
    EXPECT_EQ(c->keyColour, 5);
    EXPECT_EQ(c->width, 16);
    auto* v = Control<ProgressBarControl>("V");
    EXPECT_EQ(v->minValue, 16);
    EXPECT_EQ(v->maxValue, 256);
    EXPECT_EQ(v->frameOffsetX, 3);
    EXPECT_EQ(v->frameOffsetY, 4);
    // The value is the last number on the line, after the range 16 to 256 and the frame offsets 3
    // and 4.
    EXPECT_EQ(v->value, 128);
    // The bar fills with 1999 although its line says 999.
    EXPECT_EQ(v->fillColour, 1999);
    // The picture and the label at 0 and 1 cannot take the focus, so it goes to the check box.
    EXPECT_EQ(host->currentForm->focus, 2);
}

TEST_F(LoadFormTest, FirstOfTwoFormsOfOneNameIsUsedAndALoadedFormIsReused) {
    ASSERT_TRUE(Load("FORM F\nLABEL FIRST a 1 0 0\nENDFORM\nFORM F\nLABEL SECOND b 1 0 0\nENDFORM\n"));
    EXPECT_NE(Control<LabelControl>("FIRST"), nullptr);
    // Reading ends at the first ENDFORM, so the second F adds nothing to the form.
    EXPECT_EQ(Control<LabelControl>("SECOND"), nullptr);

    // FORMMAIN is still loaded: made current at once, with no second
    // form-opened event (which would add the score labels again).
    Form* main = FindForm(host, "FORMMAIN");
    ASSERT_NE(main, nullptr);
    int controls = main->controls.LastIndex();
    // Not where loading would put the focus, so a form set up afresh would show.
    main->focus = 3;
    // The file does not exist, yet the call succeeds without a message: a loaded form is found by
    // name before any file is opened.
    EXPECT_TRUE(LoadForm(host, "missing.rsx", "FORMMAIN"));
    EXPECT_EQ(host->currentForm, main);
    EXPECT_EQ(main->controls.LastIndex(), controls);
    EXPECT_EQ(main->focus, 3);
    EXPECT_TRUE(NewMessages().empty());
}

TEST_F(LoadFormTest, LongNamesAndTextsAreCut) {
    std::string longName(300, 'n');
    std::string text = "FORM F\nLABEL " + longName + " \"" + std::string(300, 't') + "\" 1 0 0\nBUTTON " +
                       std::string(400, 'b') + " up.spr over.spr 0 0 1 0\nBITMAP P " + std::string(100, 'f') +
                       " 0 0 0 0\n";
    EXPECT_FALSE(Load(text));  // the cut picture file name does not exist
    // The controls read before the failing line stay on the form.
    ASSERT_EQ(Count(), 2);
    // Fetched by index, because the names were cut and the full ones no longer match.
    auto* label = static_cast<LabelControl*>(host->currentForm->controls.Get(0));
    EXPECT_EQ(std::string(label->name), std::string(kControlNameMax, 'n'));
    EXPECT_EQ(std::string(label->text), std::string(kLabelTextMax, 't'));
    auto* button = static_cast<ButtonControl*>(host->currentForm->controls.Get(1));
    // A button's name is limited by the token length, a label's by kControlNameMax, hence the 400
    // letters here and 300 above.
    EXPECT_EQ(std::string(button->name), std::string(kResourceTokenMax, 'b'));
}

// messages holds every box in the order shown; controlsKept counts the controls made before the
// failing line.
struct FailureCase {
    const char* text;
    const char* form;
    std::vector<std::string> messages;
    int controlsKept;
};

TEST_F(LoadFormTest, EveryFailureIsReportedWithItsLine) {
    const std::string prefix = "Error parsing resource file at line num ";
    const FailureCase cases[] = {
        {"FORM F\nBUTTON B up.spr over.spr 1\n", "F", {prefix + "2 - Syntax Error."}, 0},
        {"FORM F\nLABEL A a 1 0 0\nlabel b b 1 0 0\n", "F", {prefix + "3 - Syntax Error."}, 1},
        {"FORM F\n #LABEL b b 1 0 0\n", "F", {prefix + "2 - Syntax Error."}, 0},
        {"FORM F\nWIDGET W\n", "F", {prefix + "2 - Syntax Error."}, 0},
        {"#FORM F\nLABEL A a 1 0 0\n", "F", {prefix + "2 - FORM not found."}, 0},
        {"FORM G\n\nENDFORM\n", "F", {prefix + "3 - FORM not found."}, 0},
        {"# head\nFORM\nFORM F\n", "F", {prefix + "2 - Syntax Error."}, 0},
        {"FORM F\nLABEL A a 1 0 0\n\nFORM G\n", "F", {prefix + "4 - ENDFORM not found."}, 1},
        {"FORM F\nBUTTON B up.spr none.spr 1 2 1 0\n", "F",
         {"Error opening sprite file.", prefix + "2 - Error loading image file."}, 0},
        {"FORM F\nCHECKBOX C off.spr none.spr on.spr 1 2 0 1 0\n", "F",
         {"Error opening sprite file.", prefix + "2 - Error loading image file."}, 0},
        {"FORM F\nLABEL A a 1 0 0\nBITMAP P none.spr 0 0 0 0\n", "F",
         {"Error opening sprite file.", prefix + "3 - Error loading image file."}, 1},
        {"FORM F\nPROGRESSBAR V frame.spr 1 2 3 4 0 9 0 0 0\n", "F", {prefix + "2 - Syntax Error."}, 0},
    };
    for (const FailureCase& c : cases) {
        // Marks the boxes already shown, so each case compares only its own.
        boxesBefore = Headless_MessageBoxes().size();
        EXPECT_FALSE(Load(c.text, c.form)) << c.text;
        EXPECT_EQ(NewMessages(), c.messages) << c.text;
        // The failed form stays current with what it had, without focus.
        ASSERT_NE(host->currentForm, nullptr);
        EXPECT_EQ(Current(), c.form);
        EXPECT_EQ(Count(), c.controlsKept) << c.text;
        EXPECT_EQ(host->currentForm->focus, -1);
        // The text must be let go on the failing paths too.
        EXPECT_EQ(host->parseText, nullptr);
        // Otherwise the next case would get this half-filled form back instead of reading its
        // text.
        CloseForm(host, c.form);
    }
}

TEST_F(LoadFormTest, MissingFileAndMissingFrameImage) {
    EXPECT_FALSE(LoadForm(host, "absent.rsx", "F"));
    EXPECT_EQ(NewMessages(), std::vector<std::string>{"Error opening resorce file."});
    // F was created before the file was found to be missing, so it has to be closed before the
    // load below.
    EXPECT_EQ(Current(), "F");
    CloseForm(host, "F");

    // A bar without its frame reports and stays; the form loads.
    boxesBefore = Headless_MessageBoxes().size();
    ASSERT_TRUE(Load("FORM F\nPROGRESSBAR V none.spr 1 2 3 4 0 9 0 0 0 5\nENDFORM\n"));
    EXPECT_EQ(NewMessages(), (std::vector<std::string>{"Error opening sprite file.", "Error loading Progressbar sprite."}));
    ASSERT_EQ(Count(), 1);
    // The rest of the line was still applied: the last number, 5, is the bar's value.
    EXPECT_EQ(Control<ProgressBarControl>("V")->value, 5);

    boxesBefore = Headless_MessageBoxes().size();
    // An unknown name only brings up a message; the current form stays open.
    CloseForm(host, "NOSUCHFORM");
    EXPECT_EQ(NewMessages(), std::vector<std::string>{"Error in CloseForm: form not found:NOSUCHFORM"});
    EXPECT_EQ(Current(), "F");
}
