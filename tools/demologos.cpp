// Paints the bundled demo's two logo pictures for the splash of its loading window and writes them as
// JPEG files: a lantern over a hill (the maker) and a moonlit attic window (the game).
// Usage: demologos [demo folder]   (default "demo"; writes <folder>/branch/logo1.jpg and logo2.jpg)
#include "JpegFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 480;
constexpr int kHeight = 240;

// shade(x, y, rgb) paints one pixel.
template <typename F> bool SaveLogo(const std::string& path, F shade)
{
    std::vector<uint8_t> rgb(std::size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            float c[3];
            shade(float(x) + 0.5f, float(y) + 0.5f, c);
            for (int i = 0; i < 3; ++i)
                rgb[(std::size_t(y) * kWidth + x) * 3 + i] =
                    uint8_t(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255));
        }
    return ko::tools::WriteJpegFile(path, kWidth, kHeight, rgb, 92);
}

void Lantern(float x, float y, float* c)
{
    // Night sky to a dark hill, with the lantern's glow above its top.
    const float t = y / kHeight;
    c[0] = 0.05f + 0.10f * t, c[1] = 0.06f + 0.08f * t, c[2] = 0.16f + 0.05f * t;
    const float hill = 190 - 40 * std::cos((x - 240) / 160);
    if (y > hill) c[0] = 0.06f, c[1] = 0.10f, c[2] = 0.07f;
    const float dx = x - 240, dy = y - 110, r = std::sqrt(dx * dx + dy * dy);
    const float glow = std::exp(-r / 40);
    c[0] += 0.95f * glow, c[1] += 0.70f * glow, c[2] += 0.25f * glow;
    if (std::fabs(dx) < 14 && std::fabs(dy) < 22) c[0] = 1.0f, c[1] = 0.85f, c[2] = 0.45f;
}

void Window(float x, float y, float* c)
{
    // A round attic window with moonlight across its panes.
    c[0] = 0.12f, c[1] = 0.09f, c[2] = 0.07f;
    const float dx = x - 240, dy = y - 120, r = std::sqrt(dx * dx + dy * dy);
    if (r < 95)
    {
        const float moon = 0.35f + 0.5f * std::max(0.0f, 1 - std::fabs(dx + dy * 0.5f) / 120);
        c[0] = 0.30f * moon, c[1] = 0.40f * moon, c[2] = 0.75f * moon;
        if (std::fabs(dx) < 4 || std::fabs(dy) < 4) c[0] = 0.25f, c[1] = 0.18f, c[2] = 0.12f;
    }
    else if (r < 108)
        c[0] = 0.35f, c[1] = 0.24f, c[2] = 0.15f;
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = std::filesystem::path(argc > 1 ? argv[1] : "demo") / "branch";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string first = (folder / "logo1.jpg").string(), second = (folder / "logo2.jpg").string();
    if (!SaveLogo(first, Lantern) || !SaveLogo(second, Window))
    {
        std::fprintf(stderr, "demologos: cannot write the logos into %s\n", folder.string().c_str());
        return 1;
    }
    std::printf("demologos: wrote %s and %s\n", first.c_str(), second.c_str());
    return 0;
}
