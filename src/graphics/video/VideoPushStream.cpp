#include "graphics/video/VideoPushStream.h"

namespace ko::graphics
{

namespace
{

VideoPushStreamMaker& TestMaker()
{
    static VideoPushStreamMaker maker;
    return maker;
}

} // namespace

std::unique_ptr<IVideoPushStream> CreateVideoPushStream(uint32_t frequency, uint32_t channels)
{
    if (TestMaker()) return TestMaker()(frequency, channels);
    return CreateAudioLayerPushStream(frequency, channels);
}

void SetVideoPushStreamMakerForTests(VideoPushStreamMaker maker)
{
    TestMaker() = std::move(maker);
}

} // namespace ko::graphics
