// Frame boundaries as the renderer sees them, told to whoever listens from a layer above (the particle
// workload statistics). Graphics cannot call upward, so the listener installs itself here; until one
// does, the marks go nowhere.
#pragma once

namespace ko::graphics
{

class IFrameMarks
{
public:
    virtual ~IFrameMarks() {}
    // A scene began: what is drawn from here on belongs to a new frame.
    virtual void NextFrame() = 0;
    // The scene was presented.
    virtual void EndFrame() = 0;
};

// Installs the listener (null: none); the caller keeps it alive while installed.
void SetFrameMarks(IFrameMarks* marks);
// The installed listener, or a null form that does nothing.
IFrameMarks& GetFrameMarks();

} // namespace ko::graphics
