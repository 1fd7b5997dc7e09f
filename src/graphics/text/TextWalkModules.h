// The seven modules of the text walk: each does one job as the walk reaches a line or a character.
// Only the text render uses them.
#pragma once

#include "graphics/text/TextRender.h"

#include <vector>

namespace ko::graphics
{

// Gathers each glyph's quad while the lines are laid out and draws them all at the end, over the line
// backgrounds, selections and decoration lines drawn on the way.
class CTextRender::WalkModuleNormalRender : public WalkModule
{
public:
    bool Begin(Context& context) override;
    bool LayoutLine(Context& context, int line, int64_t y, int64_t x, int64_t width) override;
    bool ProcessChar(Context& context, const CharRecord& c) override;
    bool End(Context& context) override;

private:
    std::vector<Vertex> m_Vertices; // six per glyph, in virtual-screen units
    size_t m_Count = 0;             // how many of them this text has written
    uint32_t m_NormalColor = 0;
    uint32_t m_SelectedColor = 0;
    platform::CDirect3DTexture9* m_Texture = nullptr;
};

// Fills the selection background behind runs of selected characters, one rectangle per line.
class CTextRender::WalkModuleSelectionRender : public WalkModule
{
public:
    bool Begin(Context& context) override;
    bool LayoutLine(Context& context, int line, int64_t y, int64_t x, int64_t width) override;
    bool ProcessChar(Context& context, const CharRecord& c) override;
    bool End(Context& context) override;

private:
    void Close(Context& context);

    bool m_Open = false;
    int64_t m_Left = 0, m_Top = 0, m_Right = 0;
};

class CTextRender::WalkModuleCharPosCalculator : public WalkModule
{
public:
    void Set(int target, misc::IntRect* out)
    {
        m_Target = target;
        m_Out = out;
    }
    bool Begin(Context& context) override;
    bool ProcessChar(Context& context, const CharRecord& c) override;

private:
    int m_Target = 0;
    misc::IntRect* m_Out = nullptr;
};

class CTextRender::WalkModuleHitTester : public WalkModule
{
public:
    void Set(const misc::IntVector& point, bool exact)
    {
        m_Point = point;
        m_Exact = exact;
    }
    bool Begin(Context& context) override;
    bool ProcessChar(Context& context, const CharRecord& c) override;
    bool End(Context& context) override;

    int m_Index = -1;
    bool m_LeftHalf = false;
    bool m_UpperHalf = false;

private:
    void Take(Context& context, const CharRecord& c);

    misc::IntVector m_Point;
    bool m_Exact = false;
    bool m_Found = false;
    bool m_HaveCandidate = false;
    CharRecord m_Candidate{};
    int64_t m_Best = 0;
};

class CTextRender::WalkModuleTextSizeCalculator : public WalkModule
{
public:
    bool Begin(Context& context) override;
    bool LayoutLine(Context& context, int line, int64_t y, int64_t x, int64_t width) override;
    bool WantsChars() const override { return false; }

    int64_t m_Width = 0;
    int64_t m_Height = 0;
};

class CTextRender::WalkModuleUnderlineRender : public WalkModule
{
public:
    bool LayoutLine(Context& context, int line, int64_t y, int64_t x, int64_t width) override;
    bool WantsChars() const override { return false; }
};

class CTextRender::WalkModuleStrikethroughRender : public WalkModule
{
public:
    bool LayoutLine(Context& context, int line, int64_t y, int64_t x, int64_t width) override;
    bool WantsChars() const override { return false; }
};

} // namespace ko::graphics
