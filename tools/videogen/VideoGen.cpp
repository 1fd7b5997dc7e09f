/*
 * Builds a whole Ogg clip in memory from a Theora video stream and an optional Vorbis sound
 * stream. EncodeVideo and EncodeSound each fill a Stream with the first header page, the other
 * header pages and timed data pages. MakeClip writes all first pages, then the remaining headers,
 * then both streams' data pages merged by time. Pixels come from SourcePixel, a test pattern whose
 * top bar codes the frame number for ReadFrameNumber to read back, or from IntroScene. Samples
 * come from ToneSample or IntroSound.
 */
#include "VideoGen.h"
#include "Intro.h"
#include "VorbisOggEncoder.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

namespace ko::videogen
{

namespace
{

struct Page
{
    std::vector<uint8_t> bytes;
    double time; // the end time of the page's last packet, for interleaving
};

void AppendPage(std::vector<Page>& pages, const ogg_page& page, double time)
{
    // A page on which no packet ends has no time of its own: it keeps its predecessor's.
    if (time < 0) time = pages.empty() ? 0 : pages.back().time;
    Page p;
    // Copies header and body into one buffer, since the ogg_page points into the stream's own
    // storage.
    p.bytes.assign(page.header, page.header + page.header_len);
    p.bytes.insert(p.bytes.end(), page.body, page.body + page.body_len);
    p.time = time;
    pages.push_back(std::move(p));
}

// The stream's header pages (the first alone on its page) and its data pages with their times.
struct Stream
{
    // Ogg puts every stream's first page ahead of all other pages, so these pages are kept apart.
    std::vector<Page> first;
    std::vector<Page> headers;
    std::vector<Page> data;
};

bool EncodeVideo(const Options& o, Stream& out)
{
    th_info info;
    th_info_init(&info);
    // Theora codes whole 16 × 16 blocks, so the frame is rounded up (for example 360 becomes 368).
    // The picture fields mark the visible part at the top left.
    info.frame_width = uint32_t((o.width + 15) & ~15);
    info.frame_height = uint32_t((o.height + 15) & ~15);
    info.pic_width = uint32_t(o.width);
    info.pic_height = uint32_t(o.height);
    info.pic_x = 0;
    info.pic_y = 0;
    info.fps_numerator = uint32_t(o.fpsNumerator);
    info.fps_denominator = uint32_t(o.fpsDenominator);
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = o.chroma == Chroma::Yuv420   ? TH_PF_420
                     : o.chroma == Chroma::Yuv422 ? TH_PF_422
                                                  : TH_PF_444;
    info.target_bitrate = 0;
    info.quality = o.quality;
    // Sets the number of low granule-position bits that count frames since the last keyframe.
    info.keyframe_granule_shift = 6;
    th_enc_ctx* enc = th_encode_alloc(&info);
    th_info_clear(&info);
    // If libtheora refuses the parameters, MakeClip yields an empty clip.
    if (!enc) return false;

    ogg_stream_state os;
    ogg_stream_init(&os, 0x7E0);
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet op;
    ogg_page og;
    bool firstHeader = true;
    // The first header packet is flushed alone onto its own page; the rest are flushed together
    // after the loop.
    while (th_encode_flushheader(enc, &comment, &op) > 0)
    {
        ogg_stream_packetin(&os, &op);
        if (firstHeader)
        {
            while (ogg_stream_flush(&os, &og)) AppendPage(out.first, og, 0);
            firstHeader = false;
        }
    }
    while (ogg_stream_flush(&os, &og)) AppendPage(out.headers, og, 0);
    th_comment_clear(&comment);

    const int fw = (o.width + 15) & ~15, fh = (o.height + 15) & ~15;
    // 4:2:0 halves both sides of the chroma planes, 4:2:2 only the width. sx and sy step back into
    // picture pixels.
    const int cw = o.chroma == Chroma::Yuv444 ? fw : fw / 2;
    const int ch = o.chroma == Chroma::Yuv420 ? fh / 2 : fh;
    std::vector<uint8_t> planes[3] = {std::vector<uint8_t>(size_t(fw) * fh),
                                      std::vector<uint8_t>(size_t(cw) * ch),
                                      std::vector<uint8_t>(size_t(cw) * ch)};
    const int sx = fw / cw, sy = fh / ch;
    std::unique_ptr<IntroScene> intro;
    if (o.intro)
        intro.reset(new IntroScene(o.width, o.height, o.frames, double(o.fpsNumerator) / o.fpsDenominator));
    std::vector<Yuv> introFrame;
    int introFrameNumber = -1;
    // For the intro, the first request with a new frame number renders the whole frame, and the
    // luma and chroma passes reuse it.
    auto source = [&](int frame, int x, int y)
    {
        if (!intro) return SourcePixel(o, frame, x, y);
        if (frame != introFrameNumber) intro->Frame(introFrameNumber = frame, introFrame);
        return introFrame[size_t(y) * size_t(o.width) + size_t(x)];
    };
    for (int frame = 0; frame < o.frames; ++frame)
    {
        // Padding rows and columns repeat the picture's last row and column.
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x)
                planes[0][size_t(y) * fw + x] =
                    source(frame, std::min(x, o.width - 1), std::min(y, o.height - 1)).y;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
            {
                // Each chroma sample takes the top-left pixel of its block, without averaging.
                const Yuv s = source(frame, std::min(x * sx, o.width - 1), std::min(y * sy, o.height - 1));
                planes[1][size_t(y) * cw + x] = s.u;
                planes[2][size_t(y) * cw + x] = s.v;
            }
        th_ycbcr_buffer buffer;
        for (int p = 0; p < 3; ++p)
        {
            buffer[p].width = p ? cw : fw;
            buffer[p].height = p ? ch : fh;
            buffer[p].stride = p ? cw : fw;
            buffer[p].data = planes[p].data();
        }
        // After a rejected frame no more are fed, but the pages so far are still flushed and kept.
        if (th_encode_ycbcr_in(enc, buffer) != 0) break;
        // The last-frame flag lets the encoder end the stream. pageout yields full pages only,
        // each stamped with its granule position's end time.
        while (th_encode_packetout(enc, frame == o.frames - 1, &op) > 0)
        {
            ogg_stream_packetin(&os, &op);
            while (ogg_stream_pageout(&os, &og))
                AppendPage(out.data, og, th_granule_time(enc, ogg_page_granulepos(&og)));
        }
    }
    while (ogg_stream_flush(&os, &og))
        AppendPage(out.data, og, th_granule_time(enc, ogg_page_granulepos(&og)));
    ogg_stream_clear(&os);
    th_encode_free(enc);
    return true;
}

bool EncodeSound(const Options& o, Stream& out)
{
    tools::VorbisOggEncoder encoder(uint32_t(o.channels), uint32_t(o.sampleRate), o.soundQuality, 0x50B);
    if (!encoder.Ready()) return false;
    ogg_packet h0, h1, h2;
    // The first of the three Vorbis headers gets a page of its own; the comment and setup packets
    // follow together.
    vorbis_analysis_headerout(&encoder.dsp, &encoder.comment, &h0, &h1, &h2);
    ogg_page og;
    ogg_stream_packetin(&encoder.stream, &h0);
    while (ogg_stream_flush(&encoder.stream, &og)) AppendPage(out.first, og, 0);
    ogg_stream_packetin(&encoder.stream, &h1);
    ogg_stream_packetin(&encoder.stream, &h2);
    while (ogg_stream_flush(&encoder.stream, &og)) AppendPage(out.headers, og, 0);

    double seconds = o.soundSeconds;
    // A negative length means match the video, frames × denominator / numerator, so 200 frames at
    // 25/1 give 8 s; with no frames it is 1 s.
    if (seconds < 0) seconds = o.frames > 0 ? double(o.frames) * o.fpsDenominator / o.fpsNumerator : 1.0;
    const long total = std::lround(seconds * o.sampleRate);
    const std::vector<float> track =
        o.intro ? IntroSound(o.sampleRate, o.channels, seconds) : std::vector<float>();
    auto drain = [&]
    {
        encoder.Drain(
            [&]
            {
                while (ogg_stream_pageout(&encoder.stream, &og))
                    AppendPage(out.data, og, vorbis_granule_time(&encoder.dsp, ogg_page_granulepos(&og)));
            });
    };
    for (long done = 0; done < total;)
    {
        // Feeds at most 1024 frames per block. The analysis buffer holds one array per channel, so
        // the interleaved track is split here.
        const int n = int(std::min<long>(1024, total - done));
        float** buffer = vorbis_analysis_buffer(&encoder.dsp, n);
        for (int c = 0; c < o.channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer[c][i] = o.intro ? track[size_t(done + i) * size_t(o.channels) + size_t(c)]
                                       : ToneSample(o, c, done + i);
        vorbis_analysis_wrote(&encoder.dsp, n);
        done += n;
        drain();
    }
    // Writing 0 samples ends the input, so the last drain and flush emit the final pages.
    vorbis_analysis_wrote(&encoder.dsp, 0);
    drain();
    while (ogg_stream_flush(&encoder.stream, &og))
        AppendPage(out.data, og, vorbis_granule_time(&encoder.dsp, ogg_page_granulepos(&og)));
    return true;
}

void Put(std::vector<uint8_t>& out, const std::vector<Page>& pages)
{
    for (const Page& p : pages) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
}

} // namespace

Yuv BlockColor(int frame, int bx, int by)
{
    // Gives each 16 × 16 block a colour that changes every frame, with Y in 40..215 and Cb, Cr in
    // 64..192.
    return Yuv{uint8_t(40 + (bx * 37 + by * 59 + frame * 13) % 176),
               uint8_t(64 + (bx * 53 + by * 17 + frame * 7) % 129),
               uint8_t(64 + (bx * 29 + by * 41 + frame * 11) % 129)};
}

uint8_t BlockAlphaLuma(int frame, int bx, int by)
{
    return uint8_t(16 + (bx * 23 + by * 31 + frame * 5) % 220);
}

int FrameNumberBits(int width)
{
    return std::min(16, width / kBarCell);
}

Yuv SourcePixel(const Options& o, int frame, int x, int y)
{
    const Yuv black{16, 128, 128};
    if (o.alpha == Alpha::LowerHalf)
    {
        // The bottom half holds grey blocks counted from its own top. With an odd height, such as
        // 361, row 180 between the halves is black.
        const int top = o.height / 2, lower = o.height - o.height / 2;
        if (y >= lower) return Yuv{BlockAlphaLuma(frame, x / 16, (y - lower) / 16), 128, 128};
        if (y >= top) return black;
    }
    if (y < kBarHeight)
    {
        const int cell = x / kBarCell;
        if (cell >= FrameNumberBits(o.width)) return black;
        // White marks a 1 bit and black a 0, so frame 5 lights cells 0 and 2; cells past the bit
        // count stay black.
        return ((frame >> cell) & 1) ? Yuv{235, 128, 128} : black;
    }
    return o.alpha == Alpha::Luma ? Yuv{BlockAlphaLuma(frame, x / 16, y / 16), 128, 128}
                                  : BlockColor(frame, x / 16, y / 16);
}

int ReadFrameNumber(const uint32_t* pixels, int width, int height, std::ptrdiff_t stride)
{
    const int bits = FrameNumberBits(width);
    // Returns -1 for a picture too narrow for one cell or shorter than the bar. Otherwise it
    // samples each cell's centre on the bar's middle row and reads bits 8..15 of the pixel above
    // 128 as a 1; numbers of 2^bits or more come back as their low bits.
    if (bits == 0 || height < kBarHeight) return -1;
    int frame = 0;
    for (int i = 0; i < bits; ++i)
    {
        const uint32_t p = pixels[kBarHeight / 2 * stride + i * kBarCell + kBarCell / 2];
        if (((p >> 8) & 0xFF) > 128) frame |= 1 << i;
    }
    return frame;
}

float ToneSample(const Options& o, int channel, long i)
{
    const double kPi = 3.14159265358979323846;
    // A sine of amplitude 0.25 at toneHz, each channel a quarter cycle later than the one before.
    return float(0.25 * std::sin(2 * kPi * o.toneHz * double(i) / o.sampleRate + channel * kPi / 2));
}

std::vector<uint8_t> MakeClip(const Options& o)
{
    Stream video, sound;
    // No frames means no video stream. Bad sizes, or a failed video or sound encode, give an empty
    // result, which main reports.
    if (o.frames > 0 && (o.width <= 0 || o.height <= 0 || !EncodeVideo(o, video))) return {};
    if (o.sound && !EncodeSound(o, sound)) return {};

    std::vector<uint8_t> out;
    // The first pages lead, in the order --vorbis-first picks, and the rest of both streams'
    // headers follow.
    if (o.vorbisFirst)
    {
        Put(out, sound.first);
        Put(out, video.first);
    }
    else
    {
        Put(out, video.first);
        Put(out, sound.first);
    }
    Put(out, video.headers);
    Put(out, sound.headers);
    // Data pages in the order of their times, as a muxer writes them.
    std::vector<Page> data;
    data.reserve(video.data.size() + sound.data.size());
    // Each list is already in time order, since an untimed page keeps its predecessor's time. On
    // equal times, merge puts video first.
    std::merge(video.data.begin(), video.data.end(), sound.data.begin(), sound.data.end(),
               std::back_inserter(data), [](const Page& a, const Page& b) { return a.time < b.time; });
    Put(out, data);
    return out;
}

} // namespace ko::videogen
