/*
 * Exposes geometry value types (int and float vectors, three rectangle kinds, four-point polygons,
 * 3x3 matrices, locations), a file watcher, string tables, local strings, an XML writer and its
 * elements, and a set of free functions to Lua under ko.misc. Small static wrappers fit native
 * operators, methods and free functions to the binder's calls, mostly taking arguments by
 * reference and returning results by value. Factory constructors that return a new heap object,
 * and the int-vector division, are declared through CheckedDeclarer on the same class declaration
 * as the plain members. RegisterMiscLuaApi is the entry point: it opens registration on the state,
 * binds the std and text globals, builds the ko and misc namespace tree, fills misc with classes
 * and then functions, registers the tree once and closes registration.
 */
#include "luaapi/MiscLuaApi.h"

#include "core/app/StandaloneApplicationWindows.h"
#include "core/files/Crc.h"
#include "core/files/Files.h"
#include "core/files/Gzip.h"
#include "core/log/Log.h"
#include "core/math/FloatMatrix.h"
#include "core/math/Geometry.h"
#include "core/math/Location.h"
#include "core/math/Poly4.h"
#include "core/math/Poly4Mapping.h"
#include "core/math/Rect.h"
#include "core/math/Vector.h"
#include "core/memory/MemoryBudget.h"
#include "core/memory/RefCountedObj.h"
#include "core/text/LocalString.h"
#include "core/text/String.h"
#include "core/text/StringTable.h"
#include "core/xml/XmlElement.h"
#include "core/xml/XmlWriter.h"
#include "lua/binding/std/CheckedCall.h"
#include "lua/binding/Declare.h"
#include "lua/host/FileWatcher.h"
#include "lua/binding/GenericDeclarers.h"
#include "lua/host/Lua.h"
#include "lua/binding/std/StdTable.h"
#include "luaapi/AnimLuaApi.h"
#include "luaapi/StringLuaApi.h"

#include <cstring>
#include <unistd.h>

namespace ko::luaapi
{
namespace
{
using namespace ko::misc;
using mluabind::Class;
using mluabind::Function;
using mluabind::i::CheckedDeclarer;
using W = const std::u16string&;

// ---- vectors: one family for the float and the int vector ----

template <typename T> struct VectorApi
{
    using V = Vector<T>;
    using O = Vector<std::conditional_t<std::is_same_v<T, float>, int, float>>; // the other vector

    static V* FromOther(const O& o) { return new V(o); }
    static V Neg(const V& a) { return -a; }
    static V Add(const V& a, const V& b) { return a + b; }
    static V Sub(const V& a, const V& b) { return a - b; }
    // Mixed sums are the int vector's own (truncated) or the float one's.
    static V AddOther(const V& a, const O& b)
    {
        if constexpr (std::is_same_v<T, int>)
            return a + b;
        else
            return a + V(b);
    }
    static V SubOther(const V& a, const O& b)
    {
        if constexpr (std::is_same_v<T, int>)
            return a - b;
        else
            return a - V(b);
    }
    static bool Eq(const V& a, const V& b) { return a == b; }
    // Both sides widen to float vectors before comparing, so IntVector(1, 2) equals FloatVector(1,
    // 2), while FloatVector(1.5, 2) can never equal an int vector, whose widened coordinates are
    // whole numbers.
    static bool EqOther(const V& a, const O& b) { return Vector<float>(a) == Vector<float>(b); }
    static V MulMatrix(const V& a, const FloatMatrix& m) { return a * m; }
    // The factor has the vector's own element type, so an IntVector is scaled by an int and a
    // FloatVector by a float.
    static V MulNumber(const V& a, T f) { return a * f; }
    static V DivNumber(const V& a, T f)
    {
        // Integer division by zero is undefined in C++, so the divisor is checked first and Fail
        // turns it into a script error; the float branch divides without a check.
        if constexpr (std::is_same_v<T, int>)
        {
            if (f == 0) mluabind::Fail("IntVector: division by zero");
            return V(misc::detail::Div(a.x, f), misc::detail::Div(a.y, f));
        }
        else
            return a / f;
    }
    static T ModSqr(const V& a) { return a.ModSqr(); }
    // The mixed dot product is cast to this vector's element type by NumCast, so
    // IntVector:Dot(FloatVector) gives an int and FloatVector:Dot(IntVector) a float.
    static T DotOther(const V& a, const O& b) { return misc::detail::NumCast<T>(a.Dot(b)); }
    static T Dot(const V& a, const V& b) { return a.Dot(b); }

    // Every class gets a two-number constructor, a copy constructor and a conversion from the
    // other vector; the float vector lists the copy before the conversion, the int vector the
    // reverse. The names registered twice (OpAdd, OpSub, OpEq, Dot) take the same vector or the
    // other vector as their second argument.
    static mluabind::i::CCl<V>& Declare(const char* name)
    {
        auto& c = Class<V>(name).Value().template Constructor<T, T>();
        // checked wraps the same declaration c, so the division it adds at the end lands on the
        // class returned below.
        CheckedDeclarer<V> checked(c);
        if constexpr (std::is_same_v<T, float>)
            c.template Constructor<const V&>().template Constructor<const O&>();
        else
            c.template Constructor<const O&>().template Constructor<const V&>();
        c.Property("X", &V::x)
            .Property("Y", &V::y)
            .Operator(mluabind::OpUnm, &Neg)
            .Operator(mluabind::OpAdd, &Add)
            .Operator(mluabind::OpAdd, &AddOther)
            .Operator(mluabind::OpSub, &Sub)
            .Operator(mluabind::OpSub, &SubOther)
            .Operator(mluabind::OpEq, &Eq)
            .Operator(mluabind::OpEq, &EqOther)
            .Operator(mluabind::OpMul, &MulMatrix)
            .Operator(mluabind::OpMul, &MulNumber);
        // Division is the only operator here that can call Fail, and it alone is added through the
        // checked declarer.
        checked.Operator(mluabind::OpDiv, &DivNumber);
        c.Method("ModSqr", &ModSqr).Method("Dot", &DotOther).Method("Dot", &Dot);
        return c;
    }
};

// ---- rectangles ----

template <typename T> struct RectApi
{
    using R = Rect<T>;
    // The first vector is the corner and the second the extent: pos (10, 20) with size (30, 40)
    // gives X 10, Y 20, Width 30, Height 40.
    static R* FromPosSize(const Vector<T>& pos, const Vector<T>& size)
    {
        return new R(pos.x, pos.y, size.x, size.y);
    }
    static bool Eq(const R& a, const R& b) { return a == b; }
    static bool IsIntersects(const R& a, const R& b) { return a.IsIntersects(b); }
    static R GetIntersection(const R& a, const R& b) { return a.GetIntersection(b); }
    static R GetUnion(const R& a, const R& b) { return a.GetUnion(b); }
    // IsContains is registered twice: this overload tests a whole rectangle, ContainsPoint a
    // single x, y pair.
    static bool Contains(const R& a, const R& b) { return a.IsContains(b); }
    static bool ContainsPoint(const R& a, T x, T y) { return a.IsContains(x, y); }

    // The constructors differ per class; the rest is one list.
    static mluabind::i::CCl<R>& Members(mluabind::i::CCl<R>& c)
    {
        return c.Property("X", &R::x)
            .Property("Y", &R::y)
            .Property("Width", &R::width)
            .Property("Height", &R::height)
            .Operator(mluabind::OpEq, &Eq)
            .Method("IsIntersects", &IsIntersects)
            .Method("GetIntersection", &GetIntersection)
            .Method("GetUnion", &GetUnion)
            .Method("IsContains", &Contains)
            .Method("IsContains", &ContainsPoint);
    }
};

// Each rectangle class takes four coordinates of its own element type, a FloatRect, an IntRect, or
// a position and a size vector through FromPosSize, and then gets the shared members from RectApi.
mluabind::i::CCl<FloatRect>& DeclareFloatRect()
{
    auto& c = Class<FloatRect>("FloatRect")
                  .Value()
                  .Constructor<float, float, float, float>()
                  .Constructor<const FloatRect&>()
                  .Constructor<const IntRect&>();
    // The position-and-size factory returns a new object, so it goes through the checked declarer,
    // not through Constructor.
    CheckedDeclarer<FloatRect>(c).Construct<&RectApi<float>::FromPosSize>();
    return RectApi<float>::Members(c);
}
mluabind::i::CCl<IntRect>& DeclareIntRect()
{
    auto& c = Class<IntRect>("IntRect")
                  .Value()
                  .Constructor<int, int, int, int>()
                  .Constructor<const FloatRect&>()
                  .Constructor<const IntRect&>();
    CheckedDeclarer<IntRect>(c).Construct<&RectApi<int>::FromPosSize>();
    return RectApi<int>::Members(c);
}
mluabind::i::CCl<ShortRect>& DeclareShortRect()
{
    auto& c = Class<ShortRect>("ShortRect")
                  .Value()
                  .Constructor<short, short, short, short>()
                  .Constructor<const FloatRect&>()
                  .Constructor<const IntRect&>();
    CheckedDeclarer<ShortRect>(c).Construct<&RectApi<short>::FromPosSize>();
    return RectApi<short>::Members(c);
}

// ---- quadrilaterals, matrices, locations ----

Poly4 PolyAdd(const Poly4& p, const FloatVector& v)
{
    return p + v;
}
Poly4 PolyAddInt(const Poly4& p, const IntVector& v)
{
    // The int vector widens to float first, so p + IntVector(1, 2) equals p + FloatVector(1, 2).
    return p + FloatVector(v);
}
Poly4 PolySub(const Poly4& p, const FloatVector& v)
{
    return p - v;
}
Poly4 PolySubInt(const Poly4& p, const IntVector& v)
{
    return p - FloatVector(v);
}
Poly4 PolyMulMatrix(const Poly4& p, const FloatMatrix& m)
{
    return p * m;
}
Poly4 PolyMulNumber(const Poly4& p, float f)
{
    return p * f;
}
bool PolyEq(const Poly4& a, const Poly4& b)
{
    return a == b;
}
bool PolyContains(const Poly4& p, float x, float y)
{
    return p.IsContains(x, y);
}
// Point wraps its index (0..3), so every index reads a point of the polygon.
const FloatVector& PointConst(const Poly4& p, unsigned index)
{
    return p.Point(index);
}
FloatVector& Point(Poly4& p, unsigned index)
{
    // This overload returns a reference into p, not a copy, for a polygon that is not const.
    return p.Point(index);
}
FloatRect BoundingRect(const Poly4& p)
{
    return p.GetBoundingRect();
}
// Corners of either inside the other, or two edges crossing.
bool PolyIntersects(const Poly4& a, const Poly4& b)
{
    // True only when every corner of inner lies in outer; an empty check cannot happen because a
    // Poly4 always has four points.
    auto allInside = [](const Poly4& outer, const Poly4& inner)
    {
        for (const FloatVector& p : inner.points)
            if (!outer.IsContains(p.x, p.y)) return false;
        return true;
    };
    // Containment is tested both ways because a polygon lying wholly inside the other has no
    // crossing edges for the loop below to find.
    if (allInside(a, b) || allInside(b, a)) return true;
    // Edge i runs from point i to point (i + 1) % 4, so edge 3 closes back to point 0; all sixteen
    // edge pairs are tried.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            // at receives the crossing point, which is not needed here; only the found flag
            // matters.
            FloatVector at;
            if (GetSegmentsIntersect(a.points[i], a.points[(i + 1) % 4], b.points[j], b.points[(j + 1) % 4],
                                     at))
                return true;
        }
    return false;
}
void PolyScale(Poly4& p, float sx, float sy)
{
    // Scaling is about the origin, not the polygon's centre: the point (2, 3) with sx 2 and sy 0.5
    // becomes (4, 1.5).
    for (FloatVector& point : p.points) point = FloatVector(point.x * sx, point.y * sy);
}

FloatMatrix* MatrixOf(float a, float b, float c, float d, float e, float f, float g, float h, float k)
{
    FloatMatrix* m = new FloatMatrix();
    const float v[9] = {a, b, c, d, e, f, g, h, k};
    // The nine arguments fill the matrix row by row: i / 3 is the row and i % 3 the column, so the
    // sixth argument f lands in m[1][2].
    for (int i = 0; i < 9; ++i) m->m[i / 3][i % 3] = v[i];
    return m;
}
FloatMatrix MatNeg(const FloatMatrix& a)
{
    return -a;
}
FloatMatrix MatAdd(const FloatMatrix& a, const FloatMatrix& b)
{
    return a + b;
}
FloatMatrix MatSub(const FloatMatrix& a, const FloatMatrix& b)
{
    return a - b;
}
FloatMatrix MatMul(const FloatMatrix& a, const FloatMatrix& b)
{
    return a * b;
}
FloatMatrix MatMulNumber(const FloatMatrix& a, float f)
{
    return a * f;
}
FloatMatrix MatDivNumber(const FloatMatrix& a, float f)
{
    return a / f;
}
float Elem(const FloatMatrix& m, unsigned row, unsigned column)
{
    // Outside 0..2 reads as 0, whatever a script passes.
    return row > 2 || column > 2 ? 0.0f : m.Elem(static_cast<int>(row), static_cast<int>(column));
}

Location* LocationOf(const FloatVector& pos, const Poly4& contour, float angle)
{
    // The location is assembled field by field from the three arguments and returned as a new heap
    // object for the checked factory.
    Location* l = new Location();
    l->pos = pos;
    l->contour = contour;
    l->angle = angle;
    return l;
}
bool LocationContains(const Location& l, const FloatVector& p)
{
    return l.IsContains(p);
}
void LocationScale(Location& l, float sx, float sy)
{
    // Only the contour is scaled; pos and angle stay as they were.
    PolyScale(l.contour, sx, sy);
}
FloatVector PolyPos(const Location& l, const FloatVector& p)
{
    return l.GetPolyPos(p);
}
FloatVector AbsPos(const Location& l, const FloatVector& p)
{
    return l.GetAbsPos(p);
}
Poly4 LocationPoly(const Location& l)
{
    return l.GetPoly();
}

// ---- files, strings, XML ----

CFileWatcher* NewWatcher(bool threaded, unsigned interval)
{
    // The interval is clamped to the largest int before the cast, so a script passing 0xFFFFFFFF
    // gets 0x7FFFFFFF instead of a negative value.
    return new CFileWatcher(threaded, static_cast<int>(std::min(interval, 0x7FFFFFFFu)));
}
bool WatchFile(CFileWatcher& w, W path, bool changed)
{
    return w.WatchFile(path, changed);
}

const char16_t* GetString(const CStringTable& t, int id)
{
    return t.GetString(id);
}
std::u16string FormatWide(const CStringTable& t, W text)
{
    return t.FormatByStringsID(text);
}
std::u16string FormatStd(const CStringTable& t, const std::string& text)
{
    return t.FormatNarrowByStringsID(text);
}
// A null C string is formatted as the empty text.
std::u16string FormatText(const CStringTable& t, const char* text)
{
    return t.FormatNarrowByStringsID(text ? text : "");
}
CStringTable& StringTableInstance()
{
    return CStringTable::Instance();
}

const char16_t* LocalText(const CLocalString& s)
{
    return s.c_str();
}

// The second flag is accepted and not used.
CXmlWriter* NewWriterFlags(bool header, bool)
{
    return new CXmlWriter(header);
}
// False when the file was not written (the old one is then left whole).
bool SaveToFile(const CXmlWriter& w, W path)
{
    return w.SaveToFile(path);
}
// A count past the text's end would read beyond it: the text ends the count.
void WriteText(CXmlWriter& w, const char* text, int length)
{
    // A null text writes nothing and returns before the budget scope is opened.
    if (!text) return;
    // The scope object lives until the function returns, so the write call below runs inside it.
    ko::core::memory::BudgetScope budget("CXmlWriter.Write");
    const std::size_t available = std::strlen(text);
    // A negative or too long count writes the whole text: for "abc", length 10 or -1 writes 3
    // characters and length 2 writes 2.
    w.Write(text, length < 0 || std::size_t(length) > available ? int(available) : length);
}
void WriteWide(CXmlWriter& w, W text)
{
    ko::core::memory::BudgetScope budget("CXmlWriter.Write");
    w.Write(text);
}
CXmlElement* NewChildElement(CXmlElement& parent, const char* name)
{
    // A null name becomes the empty name; the parent is the element the new one is nested in.
    return new CXmlElement(parent, name ? name : "");
}
CXmlElement* NewRootElement(CXmlWriter& writer, const char* name)
{
    return new CXmlElement(writer, name ? name : "");
}
void Attr(CXmlElement& e, const char* name, const char* value)
{
    ko::core::memory::BudgetScope budget("CXmlElement.Attr");
    // Null name or value becomes the empty text, so the element never receives a null pointer.
    e.Attr(name ? name : "", value ? value : "");
}

// ---- free functions ----

bool StringCompare(W a, W b)
{
    // Compares char16_t values lexicographically and is true when a sorts before b or equals it:
    // "ab" against "b" gives true, "b" against "b" true, "c" against "b" false.
    return a.compare(b) <= 0;
}
int BitwiseOr(int a, int b)
{
    return a | b;
}
int BitwiseAnd(int a, int b)
{
    return a & b;
}
int BitwiseXor(int a, int b)
{
    return a ^ b;
}
std::u16string AppendPathOf(W folder, W part)
{
    return core::AppendPath(folder, part);
}
void SetNamedFullAccess(W path, bool inherit)
{
    core::SetNamedFullAccess(path, inherit);
}
mluabind::i::Long32 CalcFileCRC(W path)
{
    // The CRC is cast to the binder's Long32 type before it reaches Lua.
    return static_cast<mluabind::i::Long32>(core::CalcFileCRC(path));
}
void SetCurrentDirectory(W path)
{
    core::SetCurrentDir(path);
}
// Read into a 255-character buffer: a longer path gives the empty text.
std::u16string GetCurrentDirectory()
{
    std::u16string path;
    // The empty text also comes back when GetCurrentDir fails; a path of 254 characters is
    // returned, one of 255 is not, since 255 + 1 exceeds 255.
    if (!core::GetCurrentDir(path) || path.size() + 1 > 255) return std::u16string();
    return path;
}
FloatVector ToLocal(const Poly4& p, const FloatVector& v)
{
    return Poly4ConvertToLocalPos(p, v);
}
FloatVector ToAbs(const Poly4& p, const FloatVector& v)
{
    return Poly4ConvertToAbsPos(p, v);
}
Poly4 FromPoints(const FloatVector& a, const FloatVector& b, const FloatVector& c, const FloatVector& d)
{
    return Poly4FromPoints(a, b, c, d);
}
FloatMatrix Rotation(float angle)
{
    return MatrixRotation(angle);
}
FloatMatrix RotationAbout(float angle, float x, float y)
{
    return MatrixRotation(angle, x, y);
}
FloatMatrix ScaleMatrix(float sx, float sy)
{
    return MatrixScale(sx, sy);
}
FloatMatrix ScaleAbout(float sx, float sy, float cx, float cy)
{
    // With points multiplied as v * m, as the vector and polygon operators here do, the leftmost
    // matrix acts first: the centre moves to the origin, the scale applies, and the centre moves
    // back. With centre (10, 10) and scale 2, the point (12, 10) goes to (2, 0), then (4, 0), then
    // (14, 10), and the centre itself stays put.
    return MatrixTranslation(-cx, -cy) * MatrixScale(sx, sy) * MatrixTranslation(cx, cy);
}
FloatMatrix Invert(const FloatMatrix& m)
{
    return MatrixInvert(m);
}
// Text, then caption; the number is accepted and not used.
void MessageBox(const char* text, const char* caption, unsigned)
{
    // ShowA takes the caption first, the reverse of the script's order, and a null for either
    // becomes the empty text.
    message::ShowA(caption ? caption : "", text ? text : "");
}
void MessageBoxW(const char16_t* text, unsigned)
{
    message::ShowDefaultW(text ? text : u"");
}
bool LinesIntersect(const FloatVector& a, const FloatVector& b, const FloatVector& c, const FloatVector& d,
                    FloatVector& out)
{
    // out is written by GetLinesIntersect; the returned flag tells whether it holds an
    // intersection.
    return GetLinesIntersect(a, b, c, d, out);
}

// The names given twice are overloads told apart by argument count: MatrixRotation takes an angle
// alone or an angle and a centre, MatrixScale two factors or two factors and a centre. Some
// entries bind core or geometry functions directly, without a wrapper.
mluabind::NamespaceDeclaration& Functions(mluabind::NamespaceDeclaration& ns)
{
    return ns.AddFunction(Function("StringCompare", &StringCompare))
        .AddFunction(Function("BitwiseOr", &BitwiseOr))
        .AddFunction(Function("BitwiseAnd", &BitwiseAnd))
        .AddFunction(Function("BitwiseXor", &BitwiseXor))
        .AddFunction(Function("WriteWindowsClipboardAsText", &core::WriteWindowsClipboardAsText))
        .AddFunction(Function("ReadWindowsClipboardAsText", &core::ReadWindowsClipboardAsText))
        .AddFunction(Function("AppendPath", &AppendPathOf))
        .AddFunction(Function("CheckExistPath", &core::CheckExistPath))
        .AddFunction(Function("SetNamedFullAccess", &SetNamedFullAccess))
        .AddFunction(Function("CalcFileCRC", &CalcFileCRC))
        .AddFunction(Function("Compress", &core::Compress))
        .AddFunction(Function("Uncompress", &core::Uncompress))
        .AddFunction(Function("SetCurrentDirectory", &SetCurrentDirectory))
        .AddFunction(Function("GetCurrentDirectory", &GetCurrentDirectory))
        .AddFunction(Function("Poly4ConvertToLocalPos", &ToLocal))
        .AddFunction(Function("Poly4ConvertToAbsPos", &ToAbs))
        .AddFunction(Function("CalculateFloatVectorModule", &CalculateFloatVectorModule))
        .AddFunction(Function("Poly4FromRect", &Poly4FromRect))
        .AddFunction(Function("Poly4FromPoints", &FromPoints))
        .AddFunction(Function("MatrixIdentity", &MatrixIdentity))
        .AddFunction(Function("MatrixRotation", &Rotation))
        .AddFunction(Function("MatrixRotation", &RotationAbout))
        .AddFunction(Function("MatrixTranslation", &MatrixTranslation))
        .AddFunction(Function("MatrixScale", &ScaleMatrix))
        .AddFunction(Function("MatrixInvert", &Invert))
        .AddFunction(Function("MatrixScale", &ScaleAbout))
        .AddFunction(Function("MessageBox", &MessageBox))
        .AddFunction(Function("MessageBoxW", &MessageBoxW))
        .AddFunction(Function("GetOrthogonalPos", &GetOrthogonalPos))
        .AddFunction(Function("GetLinesIntersect", &LinesIntersect))
        .AddFunction(Function("GetBezierPos", &GetBezierPos))
        .AddFunction(Function("GetAngle", &GetAngle));
}

// Every class is built first and then added to ns in one chain, vectors and rectangles before
// polygons, matrices and the rest.
mluabind::NamespaceDeclaration& Classes(mluabind::NamespaceDeclaration& ns)
{
    auto& poly = Class<Poly4>("Poly4")
                     .Value()
                     .Constructor<>()
                     .Constructor<const Poly4&>()
                     .Operator(mluabind::OpAdd, &PolyAdd)
                     .Operator(mluabind::OpAdd, &PolyAddInt)
                     .Operator(mluabind::OpSub, &PolySub)
                     .Operator(mluabind::OpSub, &PolySubInt)
                     .Operator(mluabind::OpMul, &PolyMulMatrix)
                     .Operator(mluabind::OpMul, &PolyMulNumber)
                     .Operator(mluabind::OpEq, &PolyEq)
                     .Method("IsContains", &PolyContains)
                     .Method("Point", &PointConst)
                     .Method("Point", &Point)
                     .Method("GetBoundingRect", &BoundingRect)
                     .Method("IsIntersects", &PolyIntersects)
                     .Method("Scale", &PolyScale);

    // Default, nine-number factory and copy are the matrix's three constructors; the factory goes
    // through the checked declarer between the other two.
    auto& matrix = Class<FloatMatrix>("FloatMatrix").Value().Constructor<>();
    CheckedDeclarer<FloatMatrix>(matrix).Construct<&MatrixOf>();
    matrix.Constructor<const FloatMatrix&>()
        .Operator(mluabind::OpUnm, &MatNeg)
        .Operator(mluabind::OpAdd, &MatAdd)
        .Operator(mluabind::OpSub, &MatSub)
        .Operator(mluabind::OpMul, &MatMul)
        .Operator(mluabind::OpMul, &MatMulNumber)
        .Operator(mluabind::OpDiv, &MatDivNumber)
        .Method("Elem", &Elem);

    // Besides default and copy, a location can come from its three parts through LocationOf, or
    // from a contour alone.
    auto& location = Class<Location>("Location").Value().Constructor<>();
    CheckedDeclarer<Location>(location).Construct<&LocationOf>();
    location.Constructor<const Location&>()
        .Constructor<const Poly4&>()
        .Property("Pos", &Location::pos)
        .Property("Contour", &Location::contour)
        .Property("Angle", &Location::angle)
        .Method("IsContains", &LocationContains)
        .Method("Scale", &LocationScale)
        .Method("GetPolyPos", &PolyPos)
        .Method("GetAbsPos", &AbsPos)
        .Method("GetPoly", &LocationPoly);

    // No plain constructor is declared, so a script makes a watcher only through NewWatcher with a
    // threaded flag and an interval.
    auto& watcher = Class<CFileWatcher>("CFileWatcher").Value();
    CheckedDeclarer<CFileWatcher>(watcher).Construct<&NewWatcher>();
    watcher.Method("WatchFile", &WatchFile)
        .Method("ClearWatches", &CFileWatcher::ClearWatches)
        .Method("IsFilesChanged", &CFileWatcher::IsFilesChanged)
        .Method("GetChangedFiles", &CFileWatcher::GetChangedFiles)
        .Method("ResetChanges", &CFileWatcher::ResetChanges);

    // Besides this class, scripts reach the shared table through ko.misc.g_StringTable.Instance.
    // FormatByStringsID accepts a wide text, a narrow std::string or a C string.
    auto& strings = Class<CStringTable>("CStringTable")
                        .Application()
                        .Constructor<>()
                        .Method("GetString", &GetString)
                        .Method("FormatByStringsID", &FormatWide)
                        .Method("FormatByStringsID", &FormatStd)
                        .Method("FormatByStringsID", &FormatText);

    // c_str hands the wide text to Lua through LocalText rather than binding the member directly.
    auto& local = Class<CLocalString>("CLocalString")
                      .Value()
                      .Constructor<>()
                      .Constructor<const std::u16string&>()
                      .Constructor<const CLocalString&>()
                      .Method("c_str", &LocalText);

    // The two-flag factory only passes the first flag on, so it builds the same writer as the
    // one-bool constructor.
    auto& writer = Class<CXmlWriter>("CXmlWriter").Value().Constructor<>().Constructor<bool>();
    CheckedDeclarer<CXmlWriter>(writer).Construct<&NewWriterFlags>();
    writer.Method("SaveToFile", &SaveToFile).Method("Write", &WriteText).Method("Write", &WriteWide);

    // An element writes into its writer (through its parent) until it ends, also from the collector:
    // it keeps what it writes into alive.
    auto& element = Class<CXmlElement>("CXmlElement").Value();
    // The two factories differ only in what the new element writes into: a parent element or the
    // writer itself.
    CheckedDeclarer<CXmlElement>(element)
        .Construct<&NewChildElement>(mluabind::MakeKeepAlivePolicy(1))
        .Construct<&NewRootElement>(mluabind::MakeKeepAlivePolicy(1));
    element.Method("Flush", &CXmlElement::Flush).Method("Attr", &Attr);

    // VectorApi's Declare and the three rectangle declarers build their classes here, inside the
    // chain, while the others were built above; CRefCountedObj is added with no members at all.
    return ns.AddClass(VectorApi<float>::Declare("FloatVector"))
        .AddClass(VectorApi<int>::Declare("IntVector"))
        .AddClass(DeclareFloatRect())
        .AddClass(DeclareIntRect())
        .AddClass(DeclareShortRect())
        .AddClass(poly)
        .AddClass(matrix)
        .AddClass(location)
        .AddClass(watcher)
        .AddClass(strings)
        .AddClass(local)
        .AddClass(Class<CRefCountedObj>("CRefCountedObj"))
        .AddClass(writer)
        .AddClass(element)
        .AddClass(mluabind::DeclarePairClass<bool, float>("BoolFloatPair"));
}
} // namespace

void RegisterMiscLuaApi(ko::lua::CLua& state)
{
    using namespace mluabind;
    // Every declaration below happens between BeginRegistration and EndRegistration on the same
    // state.
    state.BeginRegistration();
    ko::lua::BindStd(state);
    RegisterTextGlobals(state);
    NamespaceDeclaration& ko = DeclareNamespace("ko");
    AddFixedStrings(ko);
    // misc holds two nested namespaces: g_StringTable, whose only function is Instance, and the
    // one DeclareAnimNamespace builds.
    NamespaceDeclaration& misc =
        DeclareNamespace("misc")
            .AddNamespace(
                DeclareNamespace("g_StringTable").AddFunction(Function("Instance", &StringTableInstance)))
            .AddNamespace(DeclareAnimNamespace());
    // misc is filled with its classes, then its functions, before being nested into ko, so the
    // tree is complete when RegisterNamespace hands it to the state.
    Classes(misc);
    Functions(misc);
    state.RegisterNamespace(ko.AddNamespace(misc));
    state.EndRegistration();
}

} // namespace ko::luaapi
