/*
 * Keeps the drawing-state stacks (matrix, colour, blend mode, pixel shader, clip polygon) and
 * prepares vertices for the batcher: TransformAndClip maps them through the top matrix and the
 * aspect transform, clips them to the top clip polygon and shifts them by half a pixel. Clip
 * polygons are stored in window space; SetClipPoly intersects each new quad with the current clip.
 * Both kinds of clipping run through IntersectConvexPolygons, which cuts a convex subject by each
 * edge of a convex clip in turn. The clip stack stays empty, meaning no clipping, until
 * SetClipPoly is first called.
 */
#include "graphics/device/RenderState.h"

#include "core/log/Log.h"

#include <algorithm>
#include <cmath>

namespace ko::graphics
{

namespace
{

// Tolerance for lying on a line: in ClipByEdge it bounds a*x+b*y+c, a distance times the edge's
// length, and in Orientation twice a triangle's area.
constexpr float kOnLine = 0.1f;
// Room for any intersection of a 12-point clip with a polygon of up to 16 points.
constexpr int kWorkPoints = 32;

void LogOnce(bool& done, const char* text)
{
    if (done) return;
    done = true;
    CLog::Instance().Print("renderer", LogWarning, "%s", text);
}

bool g_LoggedClipPoints = false;
bool g_LoggedOutput = false;

// Clips the polygon in[] by the line of the edge (x1, y1) -> (x2, y2), keeping the positive side.
int ClipByEdge(const misc::FloatVector& p1, const misc::FloatVector& p2, const misc::FloatVector* in,
               int count, misc::FloatVector* out, int capacity, bool& dropped)
{
    if (count < 2) return 0;
    // Example: p1 (0,0) and p2 (10,0) give a 0, b -10, c 0; the point (5,-3) scores 30 and is
    // kept, (5,3) scores -30 and is cut.
    const float a = p2.y - p1.y, b = p1.x - p2.x, c = -(a * p1.x + b * p1.y);
    int n = 0;
    auto emit = [&](const misc::FloatVector& v)
    {
        if (n < capacity)
            out[n++] = v;
        else
            dropped = true;
    };
    for (int i = 0; i < count; ++i)
    {
        const misc::FloatVector& cur = in[i];
        const misc::FloatVector& prev = in[i == 0 ? count - 1 : i - 1];
        const float dc = a * cur.x + b * cur.y + c, dp = a * prev.x + b * prev.y + c;
        // Points within the tolerance count both as on the line and as inside, and are kept as
        // they are.
        const bool curOn = std::fabs(dc) < kOnLine, prevOn = std::fabs(dp) < kOnLine;
        const bool curIn = dc > -kOnLine, prevIn = dp > -kOnLine;
        if (curOn)
            emit(cur);
        else if (prevOn && !curIn)
            continue;
        else if (curIn && prevIn)
            emit(cur);
        else if (!curIn && prevIn)
        {
            // The crossing point lies at the ratio of the two scores: dp 2 and dc -6 give t 0.25.
            const float t = dp / (dp - dc);
            emit(misc::FloatVector(prev.x + (cur.x - prev.x) * t, prev.y + (cur.y - prev.y) * t));
        }
        else if (curIn && !prevIn)
        {
            const float t = dp / (dp - dc);
            emit(misc::FloatVector(prev.x + (cur.x - prev.x) * t, prev.y + (cur.y - prev.y) * t));
            emit(cur);
        }
    }
    return n;
}

// Drops the points that cut away the least area until the polygon fits; the result lies inside the
// original, so nothing outside the clip region becomes visible.
int ReducePolygon(misc::FloatVector* points, int count, int limit)
{
    // Each pass removes the corner whose triangle with its two neighbours has the least area: 14
    // points with limit 12 take two passes.
    while (count > limit)
    {
        int best = 0;
        float bestArea = INFINITY;
        for (int i = 0; i < count; ++i)
        {
            const misc::FloatVector& p = points[(i + count - 1) % count];
            const misc::FloatVector& q = points[i];
            const misc::FloatVector& r = points[(i + 1) % count];
            float area = std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y));
            if (area < bestArea)
            {
                bestArea = area;
                best = i;
            }
        }
        std::copy(points + best + 1, points + count, points + best);
        --count;
    }
    return count;
}

} // namespace

int Orientation(const misc::FloatVector* p)
{
    float o = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
    // Sign of the cross product of p1-p0 and p2-p0, with magnitudes below kOnLine taken as 0.
    return o > kOnLine ? 1 : o < -kOnLine ? -1 : 0;
}

int IntersectConvexPolygons(const misc::FloatVector* c, int cCount, const misc::FloatVector* s, int sCount,
                            misc::FloatVector* out, int outCapacity, bool* dropped)
{
    bool lost = false;
    // A clip of fewer than 3 points or an empty subject yields nothing and reports no loss.
    if (cCount < 3 || sCount <= 0)
    {
        if (dropped) *dropped = false;
        return 0;
    }
    misc::FloatVector bufA[kWorkPoints], bufB[kWorkPoints];
    int n = std::min(sCount, kWorkPoints);
    lost = sCount > kWorkPoints;
    std::copy(s, s + n, bufA);
    misc::FloatVector* src = bufA;
    misc::FloatVector* dst = bufB;
    // The first three corners may barely turn (a repeated corner, a short first edge) while the polygon
    // is wide: then the turn of the whole polygon decides, or its inside would count as outside.
    int orientation = Orientation(c);
    if (orientation == 0)
    {
        float area = 0.0f;
        // Sum of the cross products of the fan from c[0]; a total of exactly zero counts as -1.
        for (int i = 1; i + 1 < cCount; ++i)
            area += (c[i].x - c[0].x) * (c[i + 1].y - c[0].y) - (c[i + 1].x - c[0].x) * (c[i].y - c[0].y);
        orientation = area > 0.0f ? 1 : -1;
    }
    const bool reversed = orientation == 1;
    for (int e = 0; e < cCount; ++e)
    {
        // Edges with the inside on their positive side.
        misc::FloatVector p1, p2;
        if (reversed)
        {
            // Reversed, with 4 points: edge 0 runs c[0] to c[3], edge 1 c[3] to c[2]; otherwise
            // edge 0 runs c[3] to c[0], edge 1 c[0] to c[1].
            p1 = c[(cCount - e) % cCount];
            p2 = c[cCount - 1 - e];
        }
        else
        {
            p1 = c[(e + cCount - 1) % cCount];
            p2 = c[e];
        }
        // Results alternate between the two buffers; once fewer than 2 points remain, every later
        // edge returns 0.
        n = ClipByEdge(p1, p2, src, n, dst, kWorkPoints, lost);
        std::swap(src, dst);
    }
    if (n > outCapacity)
    {
        lost = true;
        n = outCapacity;
    }
    std::copy(src, src + n, out);
    if (dropped) *dropped = lost;
    return n;
}

CRenderState::CRenderState()
{
    Reset();
}

void CRenderState::Reset()
{
    // Every stack but the clips gets one base entry: identity matrix, opaque white, BlendNormal
    // and no shader.
    m_Matrices.Clear();
    m_Colors.Clear();
    m_Clips.Clear();
    m_BlendModes.Clear();
    m_Shaders.Clear();
    m_Matrices.Push(misc::MatrixIdentity());
    Color white;
    white.InitFromARGB(0xFFFFFFFFu);
    m_Colors.Push(white);
    m_BlendModes.Push(BlendNormal);
    m_Shaders.Push(nullptr);
}

void CRenderState::PushState()
{
    m_Matrices.Push(m_Matrices.Top());
    m_Colors.Push(m_Colors.Top());
    m_BlendModes.Push(m_BlendModes.Top());
    // A clip first set after PushState is the only entry, so the matching PopState removes it and
    // drawing is unclipped again.
    if (!m_Clips.IsEmpty()) m_Clips.Push(m_Clips.Top());
    m_Shaders.Push(m_Shaders.Top());
}

void CRenderState::PopState()
{
    m_Matrices.Pop();
    m_Colors.Pop();
    m_BlendModes.Pop();
    if (!m_Clips.IsEmpty()) m_Clips.Pop();
    m_Shaders.Pop();
}

void CRenderState::ApplyMatrix(const FloatMatrix& matrix)
{
    // With row vectors (p * m) the new matrix acts on points first, then the matrices already on
    // top.
    m_Matrices.Top() = matrix * m_Matrices.Top();
}

void CRenderState::SetAspect(const misc::FloatVector& scale, const misc::FloatVector& offset)
{
    // Applied after every stack matrix, scale then offset: scale (2,2) and offset (10,0) send
    // (1,1) to (12,2).
    m_Aspect = misc::MatrixScale(scale.x, scale.y) * misc::MatrixTranslation(offset.x, offset.y);
}

void CRenderState::SetClipPoly(const Poly4& poly)
{
    // The corners are fixed in window space when set, so later matrix changes do not move this
    // clip.
    const FloatMatrix m = m_Matrices.Top() * m_Aspect;
    ClipPolygon clip;
    for (int i = 0; i < 4; ++i) clip.points[i] = poly.points[i] * m;
    clip.top = 3;
    if (m_Clips.IsEmpty())
    {
        m_Clips.Push(clip);
        return;
    }
    ClipPolygon& top = m_Clips.Top();
    if (top.Count() < 3) return;
    // A clip equal to the current one within half a pixel replaces it without intersecting, so
    // repeating a clip gains no points.
    if (top.Count() == clip.Count())
    {
        bool same = true;
        for (int i = 0; i < clip.Count() && same; ++i)
            same = std::fabs(top.points[i].x - clip.points[i].x) < 0.5f &&
                   std::fabs(top.points[i].y - clip.points[i].y) < 0.5f;
        if (same)
        {
            top = clip;
            return;
        }
    }
    misc::FloatVector result[kWorkPoints];
    // The top clips the new polygon, so a clip nested inside the current one keeps its own corners in
    // their order (and a rectangle stays on the rectangle fast path).
    int n = IntersectConvexPolygons(top.points, top.Count(), clip.points, clip.Count(), result, kWorkPoints);
    // More than kMaxPoints corners are reduced within the intersection, and this is logged once.
    if (n > ClipPolygon::kMaxPoints)
    {
        LogOnce(g_LoggedClipPoints,
                "clip polygon has more than 12 points; the smallest corners were cut off");
        n = ReducePolygon(result, n, ClipPolygon::kMaxPoints);
    }
    // Fewer than 3 points leave an empty clip with top -1, and ClipVertices then removes every
    // primitive.
    if (n < 3) n = 0;
    std::copy(result, result + n, top.points);
    top.top = n - 1;
}

void CRenderState::TransformAndClip(Vertex* vertices, int& count, int capacity)
{
    const FloatMatrix m = m_Matrices.Top() * m_Aspect;
    for (int i = 0; i < count; ++i)
    {
        misc::FloatVector p = misc::FloatVector(vertices[i].x, vertices[i].y) * m;
        vertices[i].x = p.x;
        vertices[i].y = p.y;
    }
    ClipVertices(vertices, count, capacity);
    for (int i = 0; i < count; ++i)
    {
        // The half-pixel shift comes after clipping, so vertices are compared with the clip
        // unshifted.
        vertices[i].x -= 0.5f;
        vertices[i].y -= 0.5f;
    }
}

void CRenderState::ClipVertices(Vertex* vertices, int& count, int capacity)
{
    if (m_Clips.IsEmpty()) return;
    const ClipPolygon& clip = m_Clips.Top();
    if (clip.Count() < 3)
    {
        count = 0;
        return;
    }
    // A single point is not clipped, even when it lies outside the clip.
    if (count < 2) return;

    const misc::FloatVector* p = clip.points;
    // Fast path for an axis-aligned rectangle whose edges p0-p1 and p3-p2 are horizontal and p0-p3
    // and p1-p2 vertical.
    if (clip.Count() == 4 && std::fabs(p[0].y - p[1].y) < 0.5f && std::fabs(p[2].y - p[3].y) < 0.5f &&
        std::fabs(p[0].x - p[3].x) < 0.5f && std::fabs(p[1].x - p[2].x) < 0.5f)
    {
        const float left = std::min(p[0].x, p[1].x), right = std::max(p[0].x, p[1].x);
        const float top = std::min(p[0].y, p[2].y), bottom = std::max(p[0].y, p[2].y);
        if (std::fabs(left - right) < 0.5f || std::fabs(top - bottom) < 0.5f)
        {
            count = 0;
            return;
        }
        bool inside = true, allLeft = true, allRight = true, allAbove = true, allBelow = true;
        for (int i = 0; i < count; ++i)
        {
            const float x = vertices[i].x, y = vertices[i].y;
            inside = inside && x >= left && x <= right && y >= top && y <= bottom;
            allLeft = allLeft && x <= left;
            allRight = allRight && x >= right;
            allAbove = allAbove && y <= top;
            allBelow = allBelow && y >= bottom;
        }
        if (inside) return;
        // All vertices beyond one side, touching the edge included, removes everything; a mix
        // falls through to the general path.
        if (allLeft || allRight || allAbove || allBelow)
        {
            count = 0;
            return;
        }
    }

    // General path: each triangle (a line as the degenerate triangle v0, v1, v1) is intersected with
    // the clip and fanned out again, its texture coordinates taken from the triangle's affine map.
    Vertex line[3];
    const Vertex* input = vertices;
    int inputCount = count;
    // A line becomes the triangle v0, v1, v1, so the output is triangles even for a line.
    if (count == 2)
    {
        line[0] = vertices[0];
        line[1] = vertices[1];
        line[2] = vertices[1];
        input = line;
        inputCount = 3;
    }
    const int limit = std::min(capacity, kMaxClippedVertices);
    // Every output vertex starts as a copy of the first input vertex, so it takes that vertex's
    // colour, z and rhw before getting its own position and texture coordinates.
    const Vertex first = input[0];
    int outCount = 0;
    bool overflow = false;
    // The input is read as a triangle list; vertices past the last whole triangle are ignored.
    for (int t = 0; t + 3 <= inputCount && !overflow; t += 3)
    {
        const Vertex* tri = input + t;
        misc::FloatVector subject[3] = {misc::FloatVector(tri[0].x, tri[0].y),
                                        misc::FloatVector(tri[1].x, tri[1].y),
                                        misc::FloatVector(tri[2].x, tri[2].y)};
        misc::FloatVector result[kWorkPoints];
        int m = IntersectConvexPolygons(clip.points, clip.Count(), subject, 3, result, kWorkPoints);
        if (m < 3) continue;

        // u(x, y) and v(x, y) through the triangle's three corners; a degenerate triangle keeps the
        // first corner's coordinates.
        const float x0 = tri[0].x, y0 = tri[0].y;
        const float dx1 = tri[1].x - x0, dy1 = tri[1].y - y0, dx2 = tri[2].x - x0, dy2 = tri[2].y - y0;
        const float det = dx1 * dy2 - dx2 * dy1;
        auto mapAt = [&](float a0, float a1, float a2, float x, float y)
        {
            if (det == 0.0f) return a0;
            const float px = x - x0, py = y - y0;
            // Example: corners (0,0), (10,0), (0,10) give det 100; at (5,0) s is 0.5 and r is 0,
            // so the value lies halfway from the first corner's to the second's.
            const float s = (px * dy2 - dx2 * py) / det, r = (dx1 * py - px * dy1) / det;
            return a0 + (a1 - a0) * s + (a2 - a0) * r;
        };
        // A polygon of m points fans into m - 2 triangles of 3 vertices; when they do not fit,
        // this and every later triangle are dropped and the earlier ones kept.
        if (outCount + (m - 2) * 3 > limit)
        {
            overflow = true;
            break;
        }
        Vertex fan[kWorkPoints];
        for (int k = 0; k < m; ++k)
        {
            fan[k] = first;
            fan[k].x = result[k].x;
            fan[k].y = result[k].y;
            fan[k].u = std::clamp(mapAt(tri[0].u, tri[1].u, tri[2].u, result[k].x, result[k].y), 0.0f, 1.0f);
            fan[k].v = std::clamp(mapAt(tri[0].v, tri[1].v, tri[2].v, result[k].x, result[k].y), 0.0f, 1.0f);
        }
        for (int k = 1; k + 1 < m; ++k)
        {
            m_Output[outCount++] = fan[0];
            m_Output[outCount++] = fan[k];
            m_Output[outCount++] = fan[k + 1];
        }
    }
    if (overflow)
        LogOnce(g_LoggedOutput,
                "clipped primitive does not fit the vertex buffer; the remaining triangles were dropped");
    // The output goes back into the caller's array, never more than capacity vertices.
    std::copy(m_Output, m_Output + outCount, vertices);
    count = outCount;
}

} // namespace ko::graphics
