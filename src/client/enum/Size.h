#pragma once
// Layout and input limits.

class Size {
public:
    Size() = delete;

    static constexpr int MINHEIGHT = 640;
    static constexpr int COLLAPSEHEIGHT = 0;
    // The longest chat message that is sent, in UTF-16 units.
    static constexpr int MAX_CHARACTERS = 140;
};
