/*
 * Checks and timing arithmetic on a Theora stream's header. Frame times are frame x 1000 x
 * denominator / numerator, computed in wider integers so large values cannot wrap. FindLastFrame
 * scans growing tail windows of the file for the final frame.
 */
#include "platform/video/TheoraStreamInfo.h"

#include <algorithm>
#include <limits>

namespace ko::platform
{

bool IsPlayableTheora(const th_info& info, uint32_t maxWidth, uint32_t maxHeight)
{
    if (info.pixel_fmt != TH_PF_420) return false;
    if (info.frame_width == 0 || info.frame_height == 0 || info.frame_width > maxWidth ||
        info.frame_height > maxHeight)
        return false;
    // Widening to 64 bits keeps pic_x + pic_width from wrapping and slipping past the check.
    if (info.pic_width == 0 || info.pic_height == 0 ||
        uint64_t(info.pic_x) + info.pic_width > info.frame_width ||
        uint64_t(info.pic_y) + info.pic_height > info.frame_height)
        return false;
    return info.fps_numerator != 0 && info.fps_denominator != 0;
}

bool FrameStartMs(int64_t frame, const th_info& info, uint32_t& ms)
{
    if (frame < 0 || info.fps_numerator == 0) return false;
    // At 30000/1001 fps, frame 90 gives 90 x 1000 x 1001 / 30000 = 3003 ms. 128 bits hold a 63-bit
    // frame times 1000 times a 32-bit denominator.
    const unsigned __int128 t =
        (unsigned __int128)uint64_t(frame) * 1000u * info.fps_denominator / info.fps_numerator;
    if (t > std::numeric_limits<uint32_t>::max()) return false;
    ms = uint32_t(t);
    return true;
}

uint32_t FrameLengthMs(const th_info& info)
{
    if (info.fps_numerator == 0 || info.fps_denominator == 0) return 0;
    // At 25/1 this gives 1000 x 1 / 25 = 40 ms.
    const uint64_t ms = uint64_t(1000) * info.fps_denominator / info.fps_numerator;
    return uint32_t(std::min<uint64_t>(ms, std::numeric_limits<uint32_t>::max()));
}

uint32_t AddSaturating(uint32_t a, uint32_t b)
{
    return a > std::numeric_limits<uint32_t>::max() - b ? std::numeric_limits<uint32_t>::max() : a + b;
}

int64_t FindLastFrame(uint64_t fileSize, int serial, th_dec_ctx* decoder, const th_info& info,
                      ogg_sync_state& sync,
                      const std::function<void(uint64_t, uint32_t, ogg_sync_state&)>& feed)
{
    for (uint64_t i = 1; i <= 10; ++i)
    {
        // Each round grows the window by 4096 bytes, capped at the file size, so a small file is
        // scanned whole in the first round.
        const uint64_t window = std::min<uint64_t>(4096 * i, fileSize);
        ogg_sync_reset(&sync);
        feed(fileSize - window, uint32_t(window), sync);
        int64_t last = -1;
        ogg_page page;
        for (int r; (r = ogg_sync_pageout(&sync, &page)) != 0;)
        {
            if (r < 0 || ogg_page_serialno(&page) != serial) continue;
            const ogg_int64_t granule = ogg_page_granulepos(&page);
            if (granule < 0) continue;
            const int64_t frame = th_granule_frame(decoder, granule);
            uint32_t ms = 0;
            if (FrameStartMs(frame, info, ms)) last = frame;
        }
        uint32_t ms = 0;
        if (last >= 0 && FrameStartMs(last, info, ms) && ms > 0) return last;
        // Once the window covers the whole file, a larger one cannot help, so a frame starting at
        // 0, or -1, is returned as it stands.
        if (window == fileSize) return last;
    }
    return -1;
}

} // namespace ko::platform
