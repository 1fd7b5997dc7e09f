// What the renderer applies to every primitive: stacks of transformation, colour, clip polygon, blend
// mode and pixel shader, the aspect matrix from the virtual screen to the window, and the clipping of
// each primitive's vertices against the current convex clip polygon.
#pragma once

#include "graphics/device/BlendModes.h"
#include "graphics/device/FixedStack.h"
#include "graphics/device/RenderBatcher.h"
#include "core/math/Color.h"
#include "core/math/FloatMatrix.h"
#include "core/math/Poly4.h"
#include "core/math/Vector.h"

namespace ko::graphics
{

using misc::FloatMatrix;
using misc::Poly4;

class CPixelShader;

// A convex clip region in window pixels; fewer than 3 points is empty and shows nothing.
struct ClipPolygon
{
    static constexpr int kMaxPoints = 12;
    misc::FloatVector points[kMaxPoints];
    int top = -1;

    int Count() const { return top + 1; }
};

// Clips the subject polygon S by the convex polygon C into out (at most outCapacity points) and
// returns the number of points. Points that would not fit are dropped and reported through dropped.
int IntersectConvexPolygons(const misc::FloatVector* c, int cCount, const misc::FloatVector* s, int sCount,
                            misc::FloatVector* out, int outCapacity, bool* dropped = nullptr);
// 1 when the first three points turn one way (o > 0.1), -1 the other way (o < -0.1), else 0.
int Orientation(const misc::FloatVector* points);

class CRenderState
{
public:
    static constexpr int kStackDepth = 32;
    // A vertex buffer this large takes the clipped result of a call of up to four triangles (the
    // renderer's largest) against any clip polygon: 4 triangles x 13 fan triangles x 3 vertices.
    static constexpr int kMaxClippedVertices = 156;

    CRenderState();

    void Reset();
    void PushState();
    void PopState();

    const FloatMatrix& GetMatrix() const { return m_Matrices.Top(); }
    // Top = matrix x top: the argument acts first, in local coordinates.
    void ApplyMatrix(const FloatMatrix& matrix);
    // Top = matrix: drawing in the space it gives whatever was applied before (virtual-screen space for
    // the identity).
    void SetMatrix(const FloatMatrix& matrix) { m_Matrices.Top() = matrix; }
    void PushMatrix() { m_Matrices.Push(m_Matrices.Top()); }
    void PopMatrix() { m_Matrices.Pop(); }

    const Color& GetColor() const { return m_Colors.Top(); }
    void SetColor(const Color& color) { m_Colors.Top() = color; }
    void PushColor() { m_Colors.Push(m_Colors.Top()); }
    void PopColor() { m_Colors.Pop(); }

    int GetBlendMode() const { return m_BlendModes.Top(); }
    void SetBlendMode(int mode) { m_BlendModes.Top() = mode; }
    void PushBlendMode() { m_BlendModes.Push(m_BlendModes.Top()); }
    void PopBlendMode() { m_BlendModes.Pop(); }

    CPixelShader* GetPixelShader() const { return m_Shaders.Top(); }
    void SetPixelShader(CPixelShader* shader) { m_Shaders.Top() = shader; }

    void SetAspect(const misc::FloatVector& scale, const misc::FloatVector& offset);
    const FloatMatrix& GetAspect() const { return m_Aspect; }

    // Narrows the clip region by a four-corner polygon in virtual coordinates of the current matrix.
    void SetClipPoly(const Poly4& poly);
    // The clip polygon on top, or null when nothing clips.
    const ClipPolygon* GetClipPolygon() const { return m_Clips.IsEmpty() ? nullptr : &m_Clips.Top(); }

    // Transforms positions by the top matrix and the aspect, clips them, and shifts them by half a
    // pixel. count is in/out; vertices has room for capacity vertices. Triangles whose clipped form
    // would not fit are dropped (logged once).
    void TransformAndClip(Vertex* vertices, int& count, int capacity);
    // The same clipping for vertices already in window pixels.
    void ClipVertices(Vertex* vertices, int& count, int capacity);

private:
    FixedStack<FloatMatrix, kStackDepth> m_Matrices;
    FixedStack<Color, kStackDepth> m_Colors;
    FixedStack<ClipPolygon, kStackDepth> m_Clips;
    FixedStack<int, kStackDepth> m_BlendModes;
    FixedStack<CPixelShader*, kStackDepth> m_Shaders;
    FloatMatrix m_Aspect;
    Vertex m_Output[kMaxClippedVertices];
};

} // namespace ko::graphics
