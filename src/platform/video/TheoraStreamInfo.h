// What the Theora readers share: which streams play, the start time of a frame and the length of one,
// and the scan of a file's tail for its last frame.
#pragma once

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <cstdint>
#include <functional>

namespace ko::platform
{

// 4:2:0 pictures (the only layout the conversion reads) of a frame size from 1 to the limits, a picture
// region inside the frame and a frame rate. Anything else is refused before a decoder is allocated.
bool IsPlayableTheora(const th_info& info, uint32_t maxWidth, uint32_t maxHeight);

// The start of frame number frame in whole ms (truncated); false for a negative frame or a time that
// does not fit 32 bits.
bool FrameStartMs(int64_t frame, const th_info& info, uint32_t& ms);

// 1000 x denominator / numerator in 64 bits, truncated and limited to 32 bits; 0 when either is 0.
uint32_t FrameLengthMs(const th_info& info);

uint32_t AddSaturating(uint32_t a, uint32_t b);

// Looks for the last frame of the Theora stream with this serial number in the file's tail: windows of
// the last 4096 x i bytes, i = 1..10, each limited to the file, until one holds a page whose granule
// gives a frame with a start time above 0. feed(offset, bytes, sync) puts those bytes of the file into
// the reset sync state. Pages without a granule and granules without a usable time are passed over.
// The frame number, or -1 when none is found.
int64_t FindLastFrame(uint64_t fileSize, int serial, th_dec_ctx* decoder, const th_info& info,
                      ogg_sync_state& sync,
                      const std::function<void(uint64_t, uint32_t, ogg_sync_state&)>& feed);

} // namespace ko::platform
