// Where the 240 × 320 frame sits in a window of any size: the largest whole
// scale that fits, centred, with the rest letterboxed.
#pragma once

struct FrameViewport {
    int x, y, width, height, scale;
};

inline FrameViewport FitFrame(int windowW, int windowH, int frameW, int frameH) {
    int scale = 1;
    if (frameW > 0 && frameH > 0) {
        int sx = windowW / frameW;
        int sy = windowH / frameH;
        scale = sx < sy ? sx : sy;
        if (scale < 1) scale = 1;
    }
    FrameViewport v;
    v.scale = scale;
    v.width = frameW * scale;
    v.height = frameH * scale;
    v.x = (windowW - v.width) / 2;
    v.y = (windowH - v.height) / 2;
    return v;
}

// Window pixel to logical frame pixel; false outside the frame (letterbox).
inline bool WindowToFrame(const FrameViewport& v, int px, int py, int* x, int* y) {
    if (px < v.x || py < v.y || px >= v.x + v.width || py >= v.y + v.height) return false;
    *x = (px - v.x) / v.scale;
    *y = (py - v.y) / v.scale;
    return true;
}
