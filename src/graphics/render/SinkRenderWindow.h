// A render window whose handle is a memory present sink: frames drawn into it land in memory, for
// headless runs, tests and benchmarks.
#pragma once

#include "graphics/render/RenderWindow.h"
#include "platform/d3d9/MemoryPresentSink.h"

namespace ko::graphics
{

class CSinkRenderWindow : public IRenderWindow
{
public:
    explicit CSinkRenderWindow(platform::CMemoryPresentSink& sink) : m_Sink(sink) {}
    platform::WindowHandle GetWindowHandle() override { return &m_Sink; }
    void GetClientSize(int& width, int& height) override { m_Sink.GetClientSize(width, height); }

private:
    platform::CMemoryPresentSink& m_Sink;
};

} // namespace ko::graphics
