// An Ogg Theora clip whose alpha is the luma of a second file played beside it, optionally restarting at
// its end; made and driven by the scripts (Lua "CTranslucentVideo").
#pragma once

#include "graphics/video/TheoraVideo.h"

namespace ko::graphics
{

class CTranslucentVideo : public CTheoraVideo
{
public:
    CTranslucentVideo();
    // Both files must have the same picture size. A clip loaded before is released first.
    bool LoadFromFile(const char* colourPath, const char* alphaPath);
    void CycleAfterEnd(bool cycle);
    bool IsCycling() const { return m_Cycle; }

    unsigned GetWidth() const override;
    unsigned GetHeight() const override;

private:
    StepResult DecodeStep() override;
    bool Convert() override;
    bool PrepareSurface() override;
    int32_t SoundRepeatCount() const override { return m_Cycle ? -1 : 1; }
    void EndOfData() override;
};

} // namespace ko::graphics
