#pragma once

// What a picture button shows: its pictures PICTURES_normal.png, PICTURES_down.png and, where it
// has one, PICTURES_over.png (otherwise the hovered picture is the normal one), and the caption
// painted on them, which is also the button's name to assistive technology, and the corner radius
// of the face they show. Plain data, so that the picture generator can share the table without
// linking any widget.
struct TButtonFace {
    const char* Pictures;
    const char16_t* Caption;
    bool HasOverPicture;
    int CornerRadius;  // of the rounded face the pictures show
};
