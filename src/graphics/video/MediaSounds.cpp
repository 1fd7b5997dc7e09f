#include "graphics/video/MediaSounds.h"

namespace ko::graphics
{

namespace
{

class CNoMediaSounds : public IMediaSounds
{
public:
    uint32_t Play(const char*, int32_t) override { return 0; }
    bool Pause(uint32_t, bool) override { return false; }
    bool Stop(uint32_t, float) override { return false; }
    bool SetPosition(uint32_t, float) override { return false; }
    bool SetRepeatCount(uint32_t, int32_t) override { return false; }
    float GetVolume(uint32_t) override { return 0.0f; }
    bool SetVolume(uint32_t, float, float, float) override { return false; }
};

CNoMediaSounds g_NoSounds;
IMediaSounds* g_Sounds = &g_NoSounds;

} // namespace

void SetMediaSounds(IMediaSounds* sounds)
{
    g_Sounds = sounds ? sounds : &g_NoSounds;
}

IMediaSounds& GetMediaSounds()
{
    return *g_Sounds;
}

} // namespace ko::graphics
