#pragma once

// A caption painted into a window's background picture beside a control: its words and where
// the picture shows them (the top left of the text's em box, in client pixels). The picture
// generator paints the words from here and the window gives them to the control as its name to
// assistive technology, so that what a screen reader says cannot drift from what the picture
// shows. Plain data, so that the generator can share the table without linking any widget.
struct TPaintedCaption {
    int Left;
    int Top;
    const char16_t* Text;
};
