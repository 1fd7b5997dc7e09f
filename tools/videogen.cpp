// Writes a generated Ogg Theora clip (flat blocks, the frame number in a bar, an optional Vorbis tone; or
// with --intro the demo's intro and its sound track).
// Usage: videogen OUTPUT [--size WxH] [--fps N/D] [--frames N] [--chroma 420|422|444] [--quality Q]
//                        [--alpha luma|lower] [--sound RATE CHANNELS]
//                        [--sound-seconds S] [--sound-quality Q] [--vorbis-first] [--intro]
// The demo's intro clip (8 seconds):
//     videogen demo/video/intro.ogv --intro --size 640x360 --frames 200 --quality 32 --sound 44100 2
//              --sound-quality 0
#include "videogen/VideoGen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

// Prints the option summary and returns exit status 2, so that every parse error can end main with
// return Usage().
int Usage()
{
    std::fprintf(stderr,
                 "usage: videogen OUTPUT [--size WxH] [--fps N/D] [--frames N] [--chroma 420|422|444]\n"
                 "                [--quality Q] [--alpha luma|lower]\n"
                 "                [--sound RATE CHANNELS] [--sound-seconds S] [--sound-quality Q]\n"
                 "                [--vorbis-first] [--intro]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    ko::videogen::Options o;
    const std::string output = argv[1];
    // Options are tested in order. A flag with a missing value, or with a value that fails to
    // parse, matches no test and ends in Usage.
    for (int i = 2; i < argc; ++i)
    {
        const std::string a = argv[i];
        // Whether a value follows. The ++i inside each test consumes that value only after this
        // check has passed.
        const bool more = i + 1 < argc;
        // With a malformed size such as "640", sscanf fills one field. The test then fails after i
        // has already stepped past the value, and the flag falls through to Usage.
        if (a == "--size" && more && std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) == 2) continue;
        if (a == "--fps" && more && std::sscanf(argv[++i], "%d/%d", &o.fpsNumerator, &o.fpsDenominator) == 2)
            continue;
        if (a == "--frames" && more)
        {
            // atoi gives 0 for text that is not a number. That passes the check below and leads to
            // a clip without video.
            o.frames = std::atoi(argv[++i]);
            continue;
        }
        if (a == "--chroma" && more)
        {
            const std::string c = argv[++i];
            // Any value other than 444 or 422 selects 4:2:0.
            o.chroma = c == "444"   ? ko::videogen::Chroma::Yuv444
                       : c == "422" ? ko::videogen::Chroma::Yuv422
                                    : ko::videogen::Chroma::Yuv420;
            continue;
        }
        if (a == "--quality" && more)
        {
            o.quality = std::atoi(argv[++i]);
            continue;
        }
        if (a == "--alpha" && more)
        {
            // Only "lower" picks the lower-half layout; any other word means Luma.
            o.alpha = std::strcmp(argv[++i], "lower") == 0 ? ko::videogen::Alpha::LowerHalf
                                                           : ko::videogen::Alpha::Luma;
            continue;
        }
        // Needs two values after the flag: the rate, then the channel count.
        if (a == "--sound" && i + 2 < argc)
        {
            o.sound = true;
            o.sampleRate = std::atoi(argv[++i]);
            o.channels = std::atoi(argv[++i]);
            continue;
        }
        if (a == "--sound-seconds" && more)
        {
            o.soundSeconds = std::atof(argv[++i]);
            continue;
        }
        if (a == "--vorbis-first")
        {
            o.vorbisFirst = true;
            continue;
        }
        if (a == "--sound-quality" && more)
        {
            o.soundQuality = float(std::atof(argv[++i]));
            continue;
        }
        if (a == "--intro")
        {
            o.intro = true;
            continue;
        }
        return Usage();
    }
    // Zero frames passes this check, and MakeClip then writes sound only, or nothing at all.
    if (o.width <= 0 || o.height <= 0 || o.fpsNumerator <= 0 || o.fpsDenominator <= 0 || o.frames < 0)
        return Usage();

    const std::vector<uint8_t> clip = ko::videogen::MakeClip(o);
    // Also reached with no frames and no --sound, since both streams are then empty.
    if (clip.empty())
    {
        std::fprintf(stderr, "videogen: the encoder refused these options\n");
        return 1;
    }
    const std::filesystem::path path(output);
    // Missing folders on the way to the output are created first, so the open below can succeed.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(clip.data()), std::streamsize(clip.size()));
    // A stream that failed to open ignores the write and also tests false here, so this one check
    // covers both failures.
    if (!out)
    {
        std::fprintf(stderr, "videogen: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: %zu bytes\n", output.c_str(), clip.size());
    return 0;
}
