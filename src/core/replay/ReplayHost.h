// The few things the input recorder and player need from the running application: where GUI input goes,
// where the marks are drawn, the application clock, and how the virtual screen sits in the window.
// The application implements these with a few lines over its widget manager, renderer and shell.
#pragma once

#include <cstdint>

namespace ko::replay
{

// The widget manager's input entry points. Points are in virtual-screen coordinates; buttons are
// 0 left, 1 right, 2 middle; modifier bits are Shift 1, Control 2, Alt 4.
class IInputSink
{
public:
    virtual ~IInputSink() = default;
    virtual void OnMouseDown(int x, int y, int button, int modifiers) = 0;
    virtual void OnMouseUp(int x, int y, int button, int modifiers) = 0;
    virtual void OnMouseMove(int x, int y, int modifiers) = 0;
    virtual void OnDoubleClick(int x, int y, int modifiers) = 0;
    virtual void OnMouseWheel(int x, int y, int steps, int modifiers) = 0;
    virtual void OnKeyDown(int key, int modifiers, uint32_t lParam) = 0;
    virtual void OnKeyUp(int key, int modifiers, uint32_t lParam) = 0;
    virtual void OnChar(char16_t character, int modifiers, uint32_t lParam) = 0;
};

struct MarkPoint
{
    float x;
    float y;
};

// Fills a four-corner polygon given in virtual-screen coordinates with a packed 0xAARRGGBB colour.
class IMarkRenderer
{
public:
    virtual ~IMarkRenderer() = default;
    virtual void FillPoly4(const MarkPoint (&corners)[4], uint32_t packedColor) = 0;
};

// Window pixels per virtual unit, and the window position of the virtual screen's top-left corner
// (non-zero when black bars keep the proportions).
struct ViewMapping
{
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};

class IReplayHost
{
public:
    virtual ~IReplayHost() = default;
    // Application time in milliseconds (stops while the application is inactive).
    virtual int64_t GetAppTime() = 0;
    virtual ViewMapping GetViewMapping() = 0;
    // Places the system cursor at a point of the window's client area.
    virtual void SetCursorClientPos(int x, int y) = 0;
};

// The host both singletons use; without one the clock reads 0 and the cursor is left alone.
void SetReplayHost(IReplayHost* host);
IReplayHost* GetReplayHost();

// The client-area point that shows a virtual-screen point.
void VirtualToClient(int x, int y, const ViewMapping& view, int& clientX, int& clientY);

} // namespace ko::replay
