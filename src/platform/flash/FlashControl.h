// The Shockwave Flash control as the Flash host drives it: the calls of its automation interface, the
// object rectangle, and painting the current frame into a pixel buffer in place of a device context.
#pragma once

#include <cstdint>
#include <string>

namespace ko::platform
{

class IFlashControl
{
public:
    virtual ~IFlashControl() {}
    virtual void PutWMode(const std::u16string& mode) = 0;
    virtual void PutScaleMode(int mode) = 0;
    // False when the control refuses the movie.
    virtual bool PutMovie(const std::u16string& path) = 0;
    virtual void Play() = 0;
    virtual void StopPlay() = 0;
    virtual void GotoFrame(int frame) = 0;
    virtual bool IsPlaying() = 0;
    virtual int CurrentFrame() = 0;
    virtual int GetTotalFrames() = 0;
    virtual void PutQuality2(const std::u16string& quality) = 0;
    virtual void SetVariable(const std::u16string& name, const std::u16string& value) = 0;
    // False when the control gives no value back.
    virtual bool GetVariable(const std::u16string& name, std::u16string& value) = 0;
    // The rectangle (0, 0, width, height) as both position and clip rectangle.
    virtual void SetObjectRects(int width, int height) = 0;
    // Paints the current frame over the pixels (A8R8G8B8, rows pitch bytes apart) at the object
    // rectangle, without clearing them first.
    virtual void Draw(uint32_t* pixels, int width, int height, int pitch) = 0;
};

} // namespace ko::platform
