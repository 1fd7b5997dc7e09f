/*
 * Keeps one process-wide stream maker in a function-local static; creating a stream calls it, or
 * gives null while it is empty.
 */
#include "graphics/video/VideoPushStream.h"

namespace ko::graphics
{

namespace
{

VideoPushStreamMaker& Maker()
{
    static VideoPushStreamMaker maker;
    return maker;
}

} // namespace

std::unique_ptr<IVideoPushStream> CreateVideoPushStream(uint32_t frequency, uint32_t channels)
{
    if (!Maker()) return nullptr;
    return Maker()(frequency, channels);
}

void SetVideoPushStreamMaker(VideoPushStreamMaker maker)
{
    Maker() = std::move(maker);
}

} // namespace ko::graphics
