/*
 * Implements the walk modules that CTextRender drives. NormalRender collects glyph quads in a
 * reused vertex buffer, hands them to the batcher at End and fills line backgrounds as lines are
 * laid out. SelectionRender merges neighbouring selected characters into one rectangle per run.
 * CharPosCalculator and HitTester answer from character records, while TextSizeCalculator and the
 * decoration modules here act only in LayoutLine. One instance of each module serves every
 * request, so modules that keep state reset it in Begin, and CTextRender reads their results back
 * after the walk.
 */
#include "graphics/text/TextWalkModules.h"

#include "core/math/Poly4.h"
#include "graphics/device/ColorOps.h"
#include "graphics/device/RenderState.h"
#include "graphics/images/Surface.h"
#include "graphics/images/Texture.h"
#include "graphics/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ko::graphics
{

namespace
{
int ToInt(int64_t v)
{
    // IntRect fields are int, so 64-bit positions are clamped rather than wrapped.
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int Advance(const CTextRender::CharRecord& c)
{
    // A record without a glyph counts as zero wide.
    return c.glyph ? c.glyph->advance : 0;
}
} // namespace

// ---- Glyphs ---------------------------------------------------------------------------------------

bool CTextRender::WalkModuleNormalRender::Begin(Context& context)
{
    // The buffer grows with the glyphs that can show, never with the text's length.
    m_Count = 0;
    const Color& top = context.state->GetColor();
    const Color& fontColor = context.font->GetColor();
    // The glyph colour is the product of the request's colour, the state's current colour and the
    // font's colour, worked out once per walk rather than per glyph.
    m_NormalColor = (context.textColor * top * fontColor).ToARGB();
    m_SelectedColor = (context.selectedTextColor * top * fontColor).ToARGB();
    m_Texture = nullptr;
    // With no texture or surface, m_Texture stays null: ProcessChar then adds no quads, but line
    // backgrounds are still drawn.
    if (const CTexture* texture = context.font->GetTexture())
        if (CSurface* surface = const_cast<CTexture*>(texture)->GetSurface())
            m_Texture = surface->GetD3DTexture();
    return true;
}

bool CTextRender::WalkModuleNormalRender::LayoutLine(Context& context, int, int64_t y, int64_t x,
                                                     int64_t width)
{
    // A background of ARGB 0 draws nothing.
    if (context.lineBackground.ToARGB() == 0) return true;
    const misc::FloatRect line(float(context.rect.x + x), float(context.rect.y + y), float(width),
                               context.lineHeight);
    context.renderer->RenderFilledPoly4(misc::Poly4FromRect(line), context.lineBackground);
    return true;
}

bool CTextRender::WalkModuleNormalRender::ProcessChar(Context& context, const CharRecord& c)
{
    // Blank cells (the space, the line feed) would only add empty triangles.
    if (!m_Texture || !c.glyph || c.glyph->width == 0) return true;
    const FontGlyph& g = *c.glyph;
    // The quad starts the font's left padding to the left of the pen position and is lineHeight
    // tall, which includes the top and bottom padding.
    const float x0 = float(context.rect.x + c.x - context.font->GetLeftPadding());
    const float y0 = float(context.rect.y + c.y);
    const float x1 = x0 + float(g.width), y1 = y0 + context.lineHeight;
    // A glyph wholly outside what can be seen would put no pixel anywhere.
    if (std::max(x0, x1) < context.visibleLeft || std::min(x0, x1) > context.visibleRight ||
        std::max(y0, y1) < context.visibleTop || std::min(y0, y1) > context.visibleBottom)
        return true;
    // Selection bounds are inclusive. With the default -1 and -1, no index is at most -1, so
    // nothing is selected.
    const bool selected = c.index >= context.selectionFirst && c.index <= context.selectionLast;
    const uint32_t color = selected ? m_SelectedColor : m_NormalColor;
    const UVRect& uv = g.uv;
    // The buffer only grows; Begin resets m_Count, so later requests reuse its storage.
    if (m_Count + 6 > m_Vertices.size()) m_Vertices.resize(m_Count + 6);
    Vertex* v = m_Vertices.data() + m_Count;
    m_Count += 6;
    // The six vertices make two triangles that share the edge from top-right to bottom-left.
    v[0] = Vertex{x0, y0, 0.0f, 1.0f, color, 0u, uv.u1, uv.v1};
    v[1] = Vertex{x1, y0, 0.0f, 1.0f, color, 0u, uv.u2, uv.v1};
    v[2] = Vertex{x0, y1, 0.0f, 1.0f, color, 0u, uv.u1, uv.v2};
    v[3] = v[2];
    v[4] = v[1];
    v[5] = Vertex{x1, y1, 0.0f, 1.0f, color, 0u, uv.u2, uv.v2};
    return true;
}

bool CTextRender::WalkModuleNormalRender::End(Context& context)
{
    if (m_Count == 0 || !context.renderer) return true;
    CRenderBatcher& batcher = context.renderer->GetBatcher();
    CRenderState& state = *context.state;
    batcher.SetBlendMode(state.GetBlendMode());
    // Without a clip polygon nothing is cut: the whole text is transformed in one pass and batched at once.
    if (!state.GetClipPolygon())
    {
        int count = int(m_Count);
        // Without a clip polygon, a single transform call covers all the vertices, with the input
        // count as the output limit.
        state.TransformAndClip(m_Vertices.data(), count, count);
        batcher.SetTexture(0, m_Texture);
        batcher.AddPrimitives(platform::D3DPT_TRIANGLELIST, m_Vertices.data(), uint32_t(count));
        return true;
    }
    // With a clip polygon each quad is clipped on its own into a buffer sized for the clipper's
    // largest output.
    Vertex quad[CRenderState::kMaxClippedVertices];
    for (size_t i = 0; i + 6 <= m_Count; i += 6)
    {
        std::copy(m_Vertices.begin() + std::ptrdiff_t(i), m_Vertices.begin() + std::ptrdiff_t(i + 6), quad);
        int count = 6;
        state.TransformAndClip(quad, count, CRenderState::kMaxClippedVertices);
        // Two vertices or fewer cannot form a triangle, so the quad was cut away completely.
        if (count <= 2) continue;
        batcher.SetTexture(0, m_Texture);
        batcher.AddPrimitives(platform::D3DPT_TRIANGLELIST, quad, uint32_t(count));
    }
    return true;
}

// ---- Selection ------------------------------------------------------------------------------------

bool CTextRender::WalkModuleSelectionRender::Begin(Context&)
{
    m_Open = false;
    return true;
}

void CTextRender::WalkModuleSelectionRender::Close(Context& context)
{
    // The rectangle runs from the run's first character to the right edge of its last one, and is
    // one lineHeight tall.
    if (!m_Open) return;
    m_Open = false;
    const misc::FloatRect r(float(m_Left), float(m_Top), float(m_Right - m_Left), context.lineHeight);
    context.renderer->RenderFilledPoly4(misc::Poly4FromRect(r), context.selectionBackground);
}

bool CTextRender::WalkModuleSelectionRender::LayoutLine(Context& context, int, int64_t, int64_t, int64_t)
{
    // A new line closes any run from the line before, so a selection across lines gives one
    // rectangle per line.
    Close(context);
    return true;
}

bool CTextRender::WalkModuleSelectionRender::ProcessChar(Context& context, const CharRecord& c)
{
    // An unselected character ends the current run.
    if (c.index < context.selectionFirst || c.index > context.selectionLast)
    {
        Close(context);
        return true;
    }
    // Example: selected characters at x 0, 10 and 20, each 10 wide, open one run at 0 and extend
    // its right edge to 30.
    const int64_t left = context.rect.x + c.x;
    if (m_Open)
        m_Right = left + Advance(c);
    else
    {
        m_Open = true;
        m_Left = left;
        m_Top = context.rect.y + c.y;
        m_Right = left + Advance(c);
    }
    return true;
}

// Closes a run that lasted to the end of the text.
bool CTextRender::WalkModuleSelectionRender::End(Context& context)
{
    Close(context);
    return true;
}

// ---- Queries --------------------------------------------------------------------------------------

bool CTextRender::WalkModuleCharPosCalculator::Begin(Context&)
{
    *m_Out = misc::IntRect();
    return true;
}

bool CTextRender::WalkModuleCharPosCalculator::ProcessChar(Context& context, const CharRecord& c)
{
    *m_Out = misc::IntRect(ToInt(context.rect.x + c.x), ToInt(context.rect.y + c.y), Advance(c),
                           context.font->GetPixHeight());
    // Returning false stops the walk at the first character whose index reaches the target, so its
    // rectangle is the one left in out.
    return c.index < m_Target;
}

bool CTextRender::WalkModuleHitTester::Begin(Context&)
{
    m_Index = -1;
    m_LeftHalf = m_UpperHalf = false;
    m_Found = m_HaveCandidate = false;
    // A candidate must lie closer than this many units in x to count as the nearest.
    m_Best = 1000000;
    return true;
}

void CTextRender::WalkModuleHitTester::Take(Context& context, const CharRecord& c)
{
    m_Found = true;
    m_Index = c.index;
    // Example: a glyph at x 20 with advance 10: a point at x 24 is in the left half, and one at x
    // 25 is not.
    m_LeftHalf = m_Point.x < c.x + Advance(c) / 2;
    m_UpperHalf = double(m_Point.y) < double(c.y) + double(context.lineHeight) * 0.5;
}

bool CTextRender::WalkModuleHitTester::ProcessChar(Context& context, const CharRecord& c)
{
    const int64_t px = m_Point.x, py = m_Point.y;
    // Both line edges are inclusive, and the point is compared with the record's positions
    // relative to the rectangle.
    const bool onLine = py >= c.y && double(py) <= double(c.y) + double(context.lineHeight);
    const bool inside = onLine && px >= c.x && px <= c.x + Advance(c);
    if (inside)
    {
        Take(context, c);
        // The first character whose box holds the point wins, and the walk stops there.
        return false;
    }
    // In exact mode only a direct hit counts. Otherwise the candidate is the character whose
    // middle is nearest the point, and on a tie the earlier one stays, because the test is strict.
    if (m_Exact || !onLine) return true;
    const int64_t distance = std::llabs(c.x + Advance(c) / 2 - px);
    if (distance < m_Best)
    {
        m_Best = distance;
        m_Candidate = c;
        m_HaveCandidate = true;
    }
    return true;
}

bool CTextRender::WalkModuleHitTester::End(Context& context)
{
    // The nearest candidate is used only when no box held the point.
    if (!m_Found && m_HaveCandidate) Take(context, m_Candidate);
    return true;
}

bool CTextRender::WalkModuleTextSizeCalculator::Begin(Context&)
{
    m_Width = m_Height = 0;
    return true;
}

bool CTextRender::WalkModuleTextSizeCalculator::LayoutLine(Context& context, int, int64_t y, int64_t,
                                                           int64_t width)
{
    m_Width = std::max(m_Width, width);
    // Height is the bottom of the lowest line. Example: lines at y 0 and 20 with lineHeight 22
    // give trunc(20 + 22) = 42.
    m_Height = std::max(m_Height, int64_t(std::trunc(double(y) + double(context.lineHeight))));
    return true;
}

// ---- Decoration lines -----------------------------------------------------------------------------

bool CTextRender::WalkModuleUnderlineRender::LayoutLine(Context& context, int, int64_t y, int64_t x,
                                                        int64_t width)
{
    const float left = float(context.rect.x + x);
    // The underline sits 8 units below the baseline, measured from the line's top.
    const float at = float(context.rect.y + y + context.font->GetBaseline() + 8);
    context.renderer->RenderLine(misc::FloatVector(left, at), misc::FloatVector(left + float(width), at),
                                 context.textColor);
    return true;
}

bool CTextRender::WalkModuleStrikethroughRender::LayoutLine(Context& context, int, int64_t y, int64_t x,
                                                            int64_t width)
{
    const int64_t baseline = context.font->GetBaseline();
    const float left = float(context.rect.x + x);
    // Example: with a baseline of 12, integer division puts the strike-through at 12 + 4 = 16
    // below the line's top.
    const float at = float(context.rect.y + y + baseline + baseline / 3);
    // The line runs 30 units past the text's end.
    context.renderer->RenderLine(misc::FloatVector(left, at),
                                 misc::FloatVector(left + float(width) + 30.0f, at), context.textColor);
    return true;
}

} // namespace ko::graphics
