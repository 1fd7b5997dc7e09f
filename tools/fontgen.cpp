// Rasterises a TrueType font with FreeType into the engine's bitmap font format: a PNG atlas (white,
// alpha = coverage, every cell a full line high, 1-pixel transparent gutters) and the XML properties
// file the font manager reads ("Padding", "PixHeight", "Baseline" first, since later attributes are
// computed from earlier ones; hinted advances; kerning pairs from FreeType in whole pixels).
// Usage: fontgen [font file] [pixel size] [output folder] [name]
//   defaults: /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 18 demo/fonts default
// Writes <folder>/<name>.png and <folder>/<name>.xml. Built only where FreeType is installed
// (bash scripts/setup.sh --tools); the game reads the committed outputs and never needs FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H
#include "PngFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr int kAtlasWidth = 512;

struct Glyph
{
    uint32_t code;
    FT_UInt index;
    int advance;
    int left, top; // bitmap offset from the pen on the baseline (top counts upwards)
    int width, rows;
    std::vector<uint8_t> coverage;
    int cellX = 0, cellY = 0, cellWidth = 0;
};

// Printable Latin-1 and the typographic marks a game's texts use most.
std::vector<uint32_t> Codes()
{
    std::vector<uint32_t> codes;
    for (uint32_t c = 0x20; c <= 0x7E; ++c) codes.push_back(c);
    for (uint32_t c = 0xA0; c <= 0xFF; ++c) codes.push_back(c);
    for (uint32_t c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2026u, 0x20ACu})
        codes.push_back(c);
    return codes;
}

std::string Utf8(uint32_t c)
{
    std::string s;
    if (c < 0x80)
        s += char(c);
    else if (c < 0x800)
    {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    }
    else
    {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

std::string XmlText(uint32_t c)
{
    switch (c)
    {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    default:
        return Utf8(c);
    }
}

bool SavePng(const std::string& path, int width, int height, const std::vector<uint8_t>& alpha)
{
    return ko::tools::WritePngFile(path, width, height, true, ko::tools::kDefaultPngCompression,
                                   [&](int y, png_byte* row)
                                   {
                                       for (int x = 0; x < width; ++x)
                                       {
                                           row[size_t(x) * 4 + 0] = row[size_t(x) * 4 + 1] =
                                               row[size_t(x) * 4 + 2] = 255;
                                           row[size_t(x) * 4 + 3] = alpha[size_t(y) * width + x];
                                       }
                                   });
}

} // namespace

int main(int argc, char** argv)
{
    const std::string fontFile = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const int pixels = argc > 2 ? std::atoi(argv[2]) : 18;
    const std::filesystem::path folder = argc > 3 ? argv[3] : "demo/fonts";
    const std::string name = argc > 4 ? argv[4] : "default";
    if (pixels <= 0 || pixels > 256)
    {
        std::fprintf(stderr, "fontgen: pixel size must be 1 to 256\n");
        return 1;
    }

    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, fontFile.c_str(), 0, &face) ||
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels)))
    {
        std::fprintf(stderr, "fontgen: cannot open %s at %d px\n", fontFile.c_str(), pixels);
        return 1;
    }

    // Hinted outlines rendered as 8-bit coverage; advances are the hinted ones, whole pixels.
    std::vector<Glyph> glyphs;
    for (uint32_t code : Codes())
    {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
        {
            std::fprintf(stderr, "fontgen: no glyph for U+%04X, left out\n", code);
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        Glyph g{code,
                index,
                int((slot->advance.x + 32) >> 6),
                slot->bitmap_left,
                slot->bitmap_top,
                int(slot->bitmap.width),
                int(slot->bitmap.rows),
                {}};
        g.coverage.resize(size_t(g.width) * g.rows);
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x)
                g.coverage[size_t(y) * g.width + x] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
        glyphs.push_back(std::move(g));
    }

    // The line: ascender above the baseline, descender below; padding takes in what reaches beyond.
    const int ascender = int(face->size->metrics.ascender >> 6);
    const int descender = int(-(face->size->metrics.descender >> 6));
    const int lineStep = int(face->size->metrics.height >> 6);
    int padLeft = 0, padRight = 0, padTop = 0, padBottom = 0;
    for (const Glyph& g : glyphs)
    {
        if (g.width == 0 || g.rows == 0) continue;
        padLeft = std::max(padLeft, -g.left);
        padRight = std::max(padRight, g.left + g.width - g.advance);
        padTop = std::max(padTop, g.top - ascender);
        padBottom = std::max(padBottom, g.rows - g.top - descender);
    }
    const int pixHeight = ascender + descender;
    const int cellHeight = padTop + pixHeight + padBottom;
    const int baselineRow = padTop + ascender;

    // Cells in rows, each as wide as its advance or its ink, whichever reaches further.
    int x = 1, y = 1;
    for (Glyph& g : glyphs)
    {
        g.cellWidth = padLeft + std::max(g.advance, g.left + g.width);
        if (g.code == ' ') g.cellWidth = 0; // the space is generated from "Space"
        if (x + g.cellWidth + 1 > kAtlasWidth)
        {
            x = 1;
            y += cellHeight + 1;
        }
        g.cellX = x;
        g.cellY = y;
        x += g.cellWidth + 1;
    }
    const int atlasHeight = y + cellHeight + 1;
    std::vector<uint8_t> alpha(size_t(kAtlasWidth) * atlasHeight, 0);
    for (const Glyph& g : glyphs)
        for (int row = 0; row < g.rows; ++row)
            for (int col = 0; col < g.width; ++col)
            {
                const int ax = g.cellX + padLeft + g.left + col, ay = g.cellY + baselineRow - g.top + row;
                if (ax >= 0 && ax < kAtlasWidth && ay >= 0 && ay < atlasHeight)
                    alpha[size_t(ay) * kAtlasWidth + ax] = g.coverage[size_t(row) * g.width + col];
            }

    // Kerning in whole pixels, non-zero pairs only; pairs with the space are never used.
    std::string pairs, data;
    int pairCount = 0;
    if (FT_HAS_KERNING(face))
        for (const Glyph& a : glyphs)
            for (const Glyph& b : glyphs)
            {
                if (a.code == ' ' || b.code == ' ') continue;
                FT_Vector delta;
                if (FT_Get_Kerning(face, a.index, b.index, FT_KERNING_DEFAULT, &delta)) continue;
                const int offset = int(delta.x >= 0 ? (delta.x + 32) >> 6 : -((-delta.x + 32) >> 6));
                if (offset == 0) continue;
                if (pairCount++)
                {
                    pairs += ' ';
                    data += ' ';
                }
                pairs += XmlText(a.code) + XmlText(b.code);
                data += std::to_string(offset);
            }

    // The text render draws the underline 8 pixels below the stored "Baseline" value (PixHeight minus
    // the attribute): the value is chosen so that the underline runs one pixel below the baseline.
    const int storedBaseline = baselineRow + 1 - 8;
    const int spaceAdvance = [&]
    {
        for (const Glyph& g : glyphs)
            if (g.code == ' ') return g.advance;
        return pixels / 3;
    }();

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string pngPath = (folder / (name + ".png")).string();
    const std::string xmlPath = (folder / (name + ".xml")).string();
    if (!SavePng(pngPath, kAtlasWidth, atlasHeight, alpha))
    {
        std::fprintf(stderr, "fontgen: cannot write %s\n", pngPath.c_str());
        return 1;
    }
    std::ofstream xml(xmlPath, std::ios::binary);
    xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        << "<!-- " << face->family_name << " " << face->style_name << ", " << pixels
        << " px, made by tools/fontgen from " << std::filesystem::path(fontFile).filename().string()
        << ". -->\n"
        << "<Font Padding=\"" << padLeft << " " << padTop << " " << padRight << " " << padBottom << "\""
        << " PixHeight=\"" << cellHeight << "\" Baseline=\"" << pixHeight - storedBaseline << "\""
        << " Space=\"" << spaceAdvance << "\" SymbolGap=\"0\" LineGap=\"" << lineStep - pixHeight << "\"\n"
        << "      KernPairs=\"" << pairs << "\"\n      KernData=\"" << data << "\">\n";
    for (const Glyph& g : glyphs)
    {
        if (g.code == ' ') continue;
        // "Rect" is x1 y1 x2 y2 with width x2 - x1 and height y2 - y1 + 1.
        xml << "  <Char Rect=\"" << g.cellX << " " << g.cellY << " " << g.cellX + g.cellWidth << " "
            << g.cellY + cellHeight - 1 << "\" Width=\"" << g.advance << "\" Code=\"" << XmlText(g.code)
            << "\"/>\n";
    }
    xml << "</Font>\n";
    xml.close();
    if (!xml)
    {
        std::fprintf(stderr, "fontgen: cannot write %s\n", xmlPath.c_str());
        return 1;
    }
    std::printf("fontgen: wrote %s (%d x %d) and %s: %zu glyphs, %d kerning pairs, line %d px\n",
                pngPath.c_str(), kAtlasWidth, atlasHeight, xmlPath.c_str(), glyphs.size(), pairCount,
                cellHeight);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
