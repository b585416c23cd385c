/*
 * Builds forms from a text resource in which FORM and ENDFORM lines enclose one line per control.
 * LoadForm reads the whole file into the host's parser fields, looks for the wanted FORM line and
 * hands each line after it to MakeControl, which splits it with GetToken and turns numbers round
 * with TokenNumber. ReadLine moves host->parsePos forward, so one load at a time can use a host.
 * Failures while parsing go through ParseFailed, which reports the line and frees the text.
 */
#include "gui/form_resource.h"

#include <cstdio>
#include <cstring>

#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "app/tracked_memory.h"
#include "gui/controls.h"
#include "gui/form_host.h"
#include "gui/menu_screens.h"

// Sizes must match exactly; any other gives null. Note that 320 by 208 takes the file with the two
// numbers the other way round in its name.
const char* ResourceFileForScreen(int width, int height) {
    if (width == 320 && height == 320) return "gvt320x320.rsx";
    if (width == 320 && height == 208) return "gvt208x320.rsx";
    if (width == 480 && height == 320) return "gvt480x320.rsx";
    if (width == 176 && height == 208) return "gvt176x208.rsx";
    if (width == 240 && height == 320) return "gvt240x320.rsx";
    return nullptr;
}

// Needs room for kResourceLineMax + 1 characters. Carriage returns are dropped wherever they
// stand, so both common line endings read alike.
bool ReadLine(FormHost* host, char* line) {
    // A last line of a single character without a line feed is never read.
    if (host->parseText == nullptr || host->parsePos >= host->parseSize - 1) return false;
    int n = 0;
    while (host->parsePos < host->parseSize) {
        char ch = host->parseText[host->parsePos++];
        if (ch == '\n') break;
        if (ch == '\r') continue;
        if (n < kResourceLineMax) line[n++] = ch;  // the rest of an overlong line is dropped
    }
    line[n] = '\0';
    // A comment line comes back empty but still as a line read, which keeps the caller's line
    // numbers right. The # counts in the first column only.
    if (line[0] == '#') line[0] = '\0';
    return true;
}

// Finds token n, counting from 1, by scanning from the start of the line each time, with out
// reused for the tokens passed on the way. In LABEL "a b" 3 the second token is a b without its
// quotes and the third is 3. Spaces separate tokens; tabs do not.
bool GetToken(const char* line, int n, char* out) {
    int pos = 0;
    out[0] = '\0';
    for (int i = 1; i <= n; ++i) {
        if (line[pos] == ' ')
            while (line[pos] == ' ') ++pos;
        char delimiter = ' ';
        if (line[pos] == '"') {
            delimiter = '"';
            ++pos;
        }
        int len = 0;
        bool atEnd = false;
        for (;;) {
            char ch = line[pos];
            // The position stays on the terminator, so the scan cannot run past the end of the
            // line.
            if (ch == '\0') {
                atEnd = true;
                break;
            }
            ++pos;
            if (ch == delimiter) break;
            // An overlong token is cut, but the position still moves to its end, so the next token
            // starts in the right place.
            if (len < kResourceTokenMax) out[len++] = ch;
        }
        out[len] = '\0';
        if (atEnd && i < n) return false;
        // An empty token counts as missing, so a pair of quotes with nothing between them makes
        // the whole line fail.
        if (len == 0) return false;
    }
    return true;
}

// Reads an optional sign and then digits up to the first other character: -7 gives -7, 12px gives
// 12, and a word gives 0.
int TokenNumber(const char* token) {
    const int64_t kLimit = 16777216;
    int pos = 0;
    bool negative = false;
    if (token[pos] == '-' || token[pos] == '+') negative = token[pos++] == '-';
    int64_t v = 0;
    while (token[pos] >= '0' && token[pos] <= '9') {
        // Digits stop counting once v is above the limit, so v stays below 167772170 and cannot
        // overflow. 99999999 is above it and ends as 16777216.
        if (v <= kLimit) v = v * 10 + (token[pos] - '0');
        ++pos;
    }
    if (v > kLimit) v = kLimit;
    return static_cast<int>(negative ? -v : v);
}

void ReportParseError(int lineNumber, const char* message) {
    char text[256];
    std::snprintf(text, sizeof text, "Error parsing resource file at line num %d - %s", lineNumber, message);
    ReportError(text);
}

// Also resets the position and size, so that ReadLine finds nothing until the next text is loaded.
static void ReleaseText(FormHost* host) {
    TrackedFree(host->parseText);
    host->parseText = nullptr;
    host->parsePos = 0;
    host->parseSize = 0;
}

// Builds the control of one line. Yields the message to report, or null.
static const char* MakeControl(FormHost* host, Form* form, const char* line, const char* keyword) {
    // The counts include the keyword, which lands in t[0]; the control's name is t[1]. An unknown
    // keyword leaves need at 0.
    static const struct {
        const char* keyword;
        int tokens;
    } kNeeds[] = {{"BITMAP", 7}, {"BUTTON", 8}, {"LABEL", 6}, {"CHECKBOX", 10}, {"PROGRESSBAR", 13}};
    int need = 0;
    for (const auto& k : kNeeds)
        if (std::strcmp(keyword, k.keyword) == 0) need = k.tokens;
    if (need == 0) return "Syntax Error.";

    // Thirteen rows fit the longest entry, PROGRESSBAR, so a larger count in kNeeds needs more
    // rows here. All tokens are fetched before a record is made, and extra ones at the end of the
    // line are ignored.
    char t[13][kResourceTokenMax + 1];
    for (int i = 1; i <= need; ++i)
        if (!GetToken(line, i, t[i - 1])) return "Syntax Error.";
    int ctx = host->context;
    cGraphics2D* g = host->graphics;
    const char* kImageFailed = "Error loading image file.";

    if (std::strcmp(keyword, "BITMAP") == 0) {
        BitmapControl* p = CreatePicture(ctx, g, t[1]);
        if (p == nullptr) return kImageFailed;
        if (!LoadPictureImage(p, t[2], TokenNumber(t[5]) != 0, TokenNumber(t[6]))) {
            // The form does not hold the record yet, so it has to be released here.
            FreeControl(KindBitmap, p);
            return kImageFailed;
        }
        // All fields are filled in before AppendControl, which releases a record that the list
        // cannot take; p must not be used after that call.
        p->x = TokenNumber(t[3]);
        p->y = TokenNumber(t[4]);
        AppendControl(form, KindBitmap, p);
    } else if (std::strcmp(keyword, "BUTTON") == 0) {
        ButtonControl* b = CreateButton(ctx, g, t[1]);
        if (b == nullptr) return kImageFailed;
        if (!LoadButtonImages(b, t[2], t[3])) {
            FreeControl(KindButton, b);
            return kImageFailed;
        }
        b->x = TokenNumber(t[4]);
        b->y = TokenNumber(t[5]);
        b->useKey = TokenNumber(t[6]) != 0;
        b->keyColour = TokenNumber(t[7]);
        AppendControl(form, KindButton, b);
    } else if (std::strcmp(keyword, "LABEL") == 0) {
        // Font number 1 is the white font; any other number gives the yellow one.
        Font* font = TokenNumber(t[3]) == 1 ? host->whiteFont : host->yellowFont;
        LabelControl* l = CreateLabel(ctx, g, font, t[1]);
        if (l == nullptr) return nullptr;
        SetLabelText(l, t[2]);
        l->x = TokenNumber(t[4]);
        l->y = TokenNumber(t[5]);
        AppendControl(form, KindLabel, l);
    } else if (std::strcmp(keyword, "CHECKBOX") == 0) {
        CheckBoxControl* c = CreateCheckBox(ctx, g, t[1]);
        if (c == nullptr) return kImageFailed;
        // The line has no tokens for the offset of the checked image, so it is fixed at 0, 0.
        if (!LoadCheckBoxImages(c, t[2], t[3], t[4], 0, 0, TokenNumber(t[8]) != 0, TokenNumber(t[9]))) {
            FreeControl(KindCheckBox, c);
            return kImageFailed;
        }
        c->x = TokenNumber(t[5]);
        c->y = TokenNumber(t[6]);
        c->checked = TokenNumber(t[7]);
        AppendControl(form, KindCheckBox, c);
    } else {
        // A bar without its frame has reported its own message and stays.
        ProgressBarControl* p = CreateProgressBar(ctx, g, t[1], TokenNumber(t[3]), TokenNumber(t[4]),
                                                  TokenNumber(t[5]), TokenNumber(t[6]), TokenNumber(t[7]),
                                                  TokenNumber(t[8]), t[2], TokenNumber(t[9]), TokenNumber(t[10]),
                                                  nullptr);
        if (p == nullptr) return nullptr;
        // Comes after creation because the value is checked against the range given there; one
        // outside it is ignored.
        SetProgressValue(p, TokenNumber(t[12]));
        AppendControl(form, KindProgressBar, p);
    }
    return nullptr;
}

// Returns false so that LoadForm can report, free the text and leave in one statement.
static bool ParseFailed(FormHost* host, int lineNumber, const char* message) {
    ReportParseError(lineNumber, message);
    ReleaseText(host);
    return false;
}

// A form that is already loaded becomes current again as it was left: no file is read, its focus
// is kept and EventFormOpened is not sent.
bool LoadForm(FormHost* host, const char* fileName, const char* formName) {
    if (host == nullptr || formName == nullptr) return false;
    char wanted[kFormNameMax + 1];
    CopyCut(wanted, formName, sizeof wanted);

    if (Form* loaded = FindForm(host, wanted)) {
        host->currentForm = loaded;
        return true;
    }
    Form* form = NewForm(host, wanted);
    if (form == nullptr) return false;
    host->currentForm = form;

    FILE* f = fileName != nullptr && fileName[0] != '\0' ? OpenDataFile(fileName, "rb") : nullptr;
    if (f == nullptr) {
        ReportError("Error opening resorce file.");
        return false;
    }
    // Starts at -1 so that a failed seek is caught by the same test as a failed ftell. The upper
    // bound keeps the length within the 32-bit parseSize.
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    if (length < 0 || length > 0x7FFFFFF0L || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        ReportError("Error opening resorce file.");
        return false;
    }
    ReleaseText(host);
    host->parseText = static_cast<char*>(TrackedAlloc(static_cast<size_t>(length)));
    if (host->parseText == nullptr) {
        std::fclose(f);
        ReportError("Error opening resorce file.");
        return false;
    }
    // The size is what was really read, so a short read gives a shorter text and no unread bytes
    // are parsed.
    host->parseSize = static_cast<int32_t>(std::fread(host->parseText, 1, static_cast<size_t>(length), f));
    std::fclose(f);
    host->parsePos = 0;

    char line[kResourceLineMax + 1];
    char token[kResourceTokenMax + 1];
    int lineNumber = 0;
    bool found = false;
    // found is tested first, so the line after the matching FORM is left for the second loop.
    while (!found && ReadLine(host, line)) {
        ++lineNumber;
        // Lines of other forms are passed over unparsed, so a bad control there does not stop this
        // form from loading.
        if (!GetToken(line, 1, token) || std::strcmp(token, "FORM") != 0) continue;
        if (!GetToken(line, 2, token)) return ParseFailed(host, lineNumber, "Syntax Error.");
        token[kFormNameMax] = '\0';  // names are compared as the form holds them
        if (std::strcmp(token, wanted) == 0) found = true;
    }
    if (!found) return ParseFailed(host, lineNumber, "FORM not found.");

    while (ReadLine(host, line)) {
        ++lineNumber;
        if (!GetToken(line, 1, token)) continue;
        if (std::strcmp(token, "FORM") == 0) return ParseFailed(host, lineNumber, "ENDFORM not found.");
        if (std::strcmp(token, "ENDFORM") == 0) break;
        if (const char* message = MakeControl(host, form, line, token))
            return ParseFailed(host, lineNumber, message);
    }

    // The text is freed before the event because a handler that loads another form uses the same
    // parser fields.
    ReleaseText(host);
    // Done before the event, so the handler gets a form that has its focus set and can still move
    // it.
    FocusFirst(host);
    OnMenuEvent(host, EventFormOpened, 0, form, form->name);
    return true;
}
