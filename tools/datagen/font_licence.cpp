// The licence of the DejaVu fonts, written beside the game's data: the menu
// and HUD fonts and the lettering of the menu's pictures are rendered from
// DejaVu Sans, whose terms (those of Bitstream Vera) ask that their notice
// travel with every copy.
#include <string>
#include <vector>

#include "bytes.h"
#include "content.h"

namespace {

// The literal is copied to disk byte for byte, so its line breaks and the newline before the
// closing delimiter are part of the file, and re-indenting it would change the notice. The
// sequence of a closing bracket followed by a double quote ends the literal, so the text must not
// contain it. The opening paragraph names pictures that WriteFormContent draws with lettering; one
// saved there under another name pattern has to be added here too. It must stay an array, because
// WriteFontLicence takes its length with sizeof.
const char kDejaVuLicence[] = R"(The bitmap fonts myfont.fnt and clearfont.fnt and the lettering of the menu's
pictures (menu_title.spr, menu_back.spr, btn_*.spr, key_*.spr) are rendered
from the DejaVu Sans fonts (DejaVu Sans and DejaVu Sans Bold), which are
distributed under the following terms.

Fonts are (c) Bitstream (see below). DejaVu changes are in public domain.

Bitstream Vera Fonts Copyright
------------------------------

Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved. Bitstream Vera is
a trademark of Bitstream, Inc.

Permission is hereby granted, free of charge, to any person obtaining a copy
of the fonts accompanying this license ("Fonts") and associated
documentation files (the "Font Software"), to reproduce and distribute the
Font Software, including without limitation the rights to use, copy, merge,
publish, distribute, and/or sell copies of the Font Software, and to permit
persons to whom the Font Software is furnished to do so, subject to the
following conditions:

The above copyright and trademark notices and this permission notice shall
be included in all copies of one or more of the Font Software typefaces.

The Font Software may be modified, altered, or added to, and in particular
the designs of glyphs or characters in the Fonts may be modified and
additional glyphs or characters may be added to the Fonts, only if the fonts
are renamed to names not containing either the words "Bitstream" or the word
"Vera".

This License becomes null and void to the extent applicable to Fonts or Font
Software that has been modified and is distributed under the "Bitstream
Vera" names.

The Font Software may be sold as part of a larger software package but no
copy of one or more of the Font Software typefaces may be sold by itself.

THE FONT SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS
OR IMPLIED, INCLUDING BUT NOT LIMITED TO ANY WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT OF COPYRIGHT, PATENT,
TRADEMARK, OR OTHER RIGHT. IN NO EVENT SHALL BITSTREAM OR THE GNOME
FOUNDATION BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, INCLUDING
ANY GENERAL, SPECIAL, INDIRECT, INCIDENTAL, OR CONSEQUENTIAL DAMAGES,
WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF
THE USE OR INABILITY TO USE THE FONT SOFTWARE OR FROM OTHER DEALINGS IN THE
FONT SOFTWARE.

Except as contained in this notice, the names of Gnome, the Gnome
Foundation, and Bitstream Inc., shall not be used in advertising or
otherwise to promote the sale, use or other dealings in this Font Software
without prior written authorization from the Gnome Foundation or Bitstream
Inc., respectively. For further information, contact: fonts at gnome dot
org.
)";

}  // namespace

// Copies the notice without its terminating zero, which sizeof counts: for "abc" sizeof gives 4
// and three bytes are copied. Were the constant a pointer, sizeof would give the pointer's size
// and cut the text to a few bytes.
bool WriteFontLicence(const std::string& dir) {
    const std::vector<uint8_t> text(kDejaVuLicence, kDejaVuLicence + sizeof kDejaVuLicence - 1);
    // The two strings are joined with no separator added, as in WriteFormContent, where "out/"
    // gives "out/menu_title.spr" but "out" gives "outmenu_title.spr". The writer's result goes
    // straight back to the caller.
    return WriteFileBytes(dir + kFontLicenceName, text);
}
