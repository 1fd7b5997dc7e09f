/*
 * Keeps the installed listener in one file-local pointer and hands out a do-nothing listener while
 * none is installed.
 */
#include "graphics/render/FrameMarks.h"

namespace ko::graphics
{

namespace
{
class CNullFrameMarks : public IFrameMarks
{
public:
    void NextFrame() override {}
    void EndFrame() override {}
};

CNullFrameMarks g_NullMarks;
IFrameMarks* g_Marks = nullptr;
} // namespace

void SetFrameMarks(IFrameMarks* marks)
{
    g_Marks = marks;
}

IFrameMarks& GetFrameMarks()
{
    return g_Marks ? *g_Marks : g_NullMarks;
}

} // namespace ko::graphics
