// Binds the video's push stream to the audio layer. This build has no audio layer with push streams
// yet, so no stream is made: the video then keeps the playback kit's own clock and plays silent, as it
// does for any sound format the stream cannot take.
#include "graphics/video/VideoPushStream.h"

namespace ko::graphics
{

std::unique_ptr<IVideoPushStream> CreateAudioLayerPushStream(uint32_t, uint32_t)
{
    return nullptr;
}

} // namespace ko::graphics
