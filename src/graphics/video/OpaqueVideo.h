// An Ogg Theora clip from one file, drawn opaque; made and driven by the scripts (Lua "COpaqueVideo").
#pragma once

#include "graphics/video/TheoraVideo.h"

namespace ko::graphics
{

class COpaqueVideo : public CTheoraVideo
{
public:
    COpaqueVideo();
    // A clip loaded before is released first.
    bool LoadFromFile(const char* path);

private:
    bool Convert() override;
};

} // namespace ko::graphics
