/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

namespace ostrivan::test {

// The report font (宋体 10 pt, AR PL SungtiL GB) at the measuring device's 1200 dpi, read from
// the face's own file rather than through the engine: the height of a line, the spacing of the
// next, the ascent and a Han character's advance, in tenths of a millimetre. Needs the
// application object.
struct SongFace {
    SongFace();
    double lineHeight = 0, lineSpacing = 0, ascent = 0, hanAdvance = 0;
    // How many lines a text of `chars` Han characters takes in a box `width` wide.
    int lines(int chars, int width) const;
    // The height of `n` lines, in whole tenths as a growing box takes it.
    int height(int n) const;
    // The advance of a text in the face (tenths), character by character.
    double advance(const char16_t* text) const;

private:
    double pixels_ = 0;
};

}  // namespace ostrivan::test
