// A renderer on the memory sink plus fonts loaded the way the game loads them: the test writes an atlas
// PNG, its image declarations, "properties/fonts.xml" and the properties files into a scratch working
// folder, then the real textures blob, texture manager, resource declarations and font manager read them.
//
// The font "blocks" (properties "fonts/blocks.xml"): Padding 1 2 3 4 (left, top, right, bottom),
// PixHeight 10 without padding (line height 16, line step 12 with LineGap 2), stored Baseline 4,
// Space 5, no SymbolGap, pairs "AV" -2 and "To" -3. Letters (and U+00E9, e acute) advance 10 (V: 11)
// on cells 8 pixels wide, U+00A0 advances 5, U+3000 advances 8; '#' is a solid white cell. Every other
// cell is an opaque block whose colour depends on the glyph and the pixel, so a misplaced cell shows.
#pragma once

#include "core/files/GamePack.h"
#include "core/resources/ResourceDeclarations.h"
#include "graphics/ImageWriters.h"
#include "support/RendererFixture.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/resources/TexturesBlob.h"
#include "graphics/text/FontManager.h"
#include "graphics/text/TextRender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ko::graphics::testing
{

struct BlockGlyph
{
    char16_t code;
    int advance;
    int cellWidth;
};

inline const std::vector<BlockGlyph>& BlockGlyphs()
{
    static const std::vector<BlockGlyph> glyphs = []
    {
        std::vector<BlockGlyph> g;
        for (char16_t c = u'a'; c <= u'z'; ++c) g.push_back({c, 10, 8});
        g.push_back({u'A', 10, 8});
        g.push_back({u'V', 11, 8});
        g.push_back({u'T', 10, 8});
        g.push_back({u'#', 10, 8});
        g.push_back({u'\u00A0', 5, 4});
        g.push_back({u'\u3000', 8, 6});
        g.push_back({u'\u00E9', 10, 8});
        return g;
    }();
    return glyphs;
}

constexpr int kBlockCellStep = 12; // cells sit 12 pixels apart, 16 per row, rows 20 apart
constexpr int kBlockAtlasWidth = 192;
constexpr int kBlockAtlasHeight = 64;
constexpr int kBlockLineHeight = 16;

inline int BlockCellX(size_t i)
{
    return int(i % 16) * kBlockCellStep;
}
inline int BlockCellY(size_t i)
{
    return int(i / 16) * 20;
}

inline std::string Utf8Of(char16_t c)
{
    return WideToUtf8(std::u16string(1, c));
}

inline std::string BlocksFontXml()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<Font Padding=\"1 2 3 4\" PixHeight=\"16\" Baseline=\"6\" Space=\"5\" SymbolGap=\"0\" "
                      "LineGap=\"2\" KernPairs=\"AV To\" KernData=\"-2 -3\">\n";
    const std::vector<BlockGlyph>& glyphs = BlockGlyphs();
    for (size_t i = 0; i < glyphs.size(); ++i)
        xml += "<Char Rect=\"" + std::to_string(BlockCellX(i)) + " " + std::to_string(BlockCellY(i)) + " " +
               std::to_string(BlockCellX(i) + glyphs[i].cellWidth) + " " +
               std::to_string(BlockCellY(i) + kBlockLineHeight - 1) + "\" Width=\"" +
               std::to_string(glyphs[i].advance) + "\" Code=\"" + Utf8Of(glyphs[i].code) + "\"/>\n";
    return xml + "</Font>\n";
}

// The atlas pixel (x, y): opaque inside a cell, transparent in the gutters.
inline uint32_t BlockAtlasPixel(int x, int y)
{
    const std::vector<BlockGlyph>& glyphs = BlockGlyphs();
    for (size_t i = 0; i < glyphs.size(); ++i)
    {
        const int cx = x - BlockCellX(i), cy = y - BlockCellY(i);
        if (cx < 0 || cy < 0 || cx >= glyphs[i].cellWidth || cy >= kBlockLineHeight) continue;
        if (glyphs[i].code == u'#') return 0xFFFFFFFFu;
        return Argb(255, int(60 + 5 * i), 20 + 20 * cx, 10 + 14 * cy);
    }
    return 0;
}

inline test::Bytes BlocksAtlasPng(int width = kBlockAtlasWidth, int height = kBlockAtlasHeight)
{
    return test::ArgbPng(width, height, BlockAtlasPixel);
}

inline test::Bytes TextBytes(const std::string& s)
{
    return test::Bytes(s.begin(), s.end());
}

class TextTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        core::CTextureManager::ResetForTests();
        core::CFontManager::ResetForTests();
    }

    void TearDown() override
    {
        core::CFontManager::ResetForTests();
        core::CTextureManager::ResetForTests();
        m_Blob.Release();
        RendererTest::TearDown();
    }

    // Writes the blocks atlas and its image "blocks_tex" (plus extra image declarations), the font
    // declarations and the properties files given as (path, text).
    void WriteData(const std::string& fontsXml,
                   const std::vector<std::pair<std::string, std::string>>& properties = {{"fonts/blocks.xml",
                                                                                          BlocksFontXml()}},
                   const std::string& extraImages = "")
    {
        m_Folder.Write("fonts/blocks.png", BlocksAtlasPng());
        m_Folder.Write("properties/resources.xml",
                       TextBytes("<?xml version=\"1.0\"?><r><surfaces><surface path=\"fonts/blocks.png\"/>"
                                 "</surfaces><group id=\"fonts\"><image id=\"blocks_tex\" "
                                 "path=\"fonts/blocks.png\"/>" +
                                 extraImages + "</group></r>"));
        m_Folder.Write("properties/fonts.xml",
                       TextBytes("<?xml version=\"1.0\"?><fonts>" + fontsXml + "</fonts>"));
        for (const auto& [path, text] : properties) m_Folder.Write(path, TextBytes(text));
    }

    // Reads the declarations and loads every declared font, as the game's start-up does.
    void LoadFonts()
    {
        core::CGamePack::ResetForTests();
        if (!core::CTextureManager::Instance().IsReady())
        {
            ASSERT_TRUE(m_Blob.Load());
            core::CTextureManager::Instance().CreateTextureInformation(m_Blob);
        }
        core::CResourceDeclarations declarations;
        declarations.Load("properties/fonts.xml", nullptr);
        core::CFontManager::Instance().Load(declarations.GetRoot(), nullptr);
    }

    // The standard font "blocks", loaded.
    const CFont* Blocks()
    {
        WriteData("<font id=\"blocks\" image=\"blocks_tex\" file=\"fonts/blocks.xml\"/>");
        LoadFonts();
        const CFont* font = core::CFontManager::Instance().GetItem("blocks");
        EXPECT_NE(font, nullptr);
        return font;
    }

    CTextRender& Text() { return *m_Renderer->GetTextRender(); }

    test::ScratchFolder m_Folder{"text"};
    core::CTexturesBlob m_Blob;
};

} // namespace ko::graphics::testing
