/*
 * Compiles the XML image declarations into the byte layout that CResourcesCache reads. ParseXml
 * drives three callbacks that fill one Compiler. Surfaces come from level-2 elements under a
 * level-1 surfaces element. Groups nest through a stack of open group indices. One image at a time
 * gathers its attributes and parts. On its end tag it is finished into a frame block and stored by
 * name, so a later duplicate replaces it. Place then sorts surfaces by path, drops images that
 * would overflow the size limit, and writes the header, the three tables and the blocks, filling
 * every offset.
 */
#include "graphics/resources/ResourcesCompiler.h"

#include "core/log/Log.h"
#include "core/xml/XmlParser.h"
#include "graphics/images/ImageDecoder.h"
#include "graphics/images/PVRLoader.h"
#include "graphics/resources/ResourcesCache.h"
#include "graphics/resources/TexturesBlob.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace ko
{
namespace graphics
{

namespace
{

using misc::XmlRecord;
using misc::XmlSlice;

// The log channel of every message below.
const char* const kChannel = "texman";
// The number of fixed cell, delay and frame-map slots in a block, used as the cap for cells,
// delays and play sequences.
constexpr unsigned kSlots = unsigned(TextureFrameInfo::kMaxCells);

// A part rectangle in surface pixels, each value clamped to the 16-bit range when read.
struct Part
{
    int16_t x = 0, y = 0, w = 0, h = 0;
};

// A group record under construction; parent is the index of the enclosing group in the groups
// vector, or -1 at top level, and becomes a cache offset only in Place.
struct Group
{
    GroupRecord record{};
    int parent = -1;
};

// The image being read; its fields hold the declaration until FinishImage turns them into the
// block.
struct Image
{
    StringA88 name;
    int32_t animType = 0;
    uint32_t flags = 0;
    int group = -1;
    int surface = -1;
    std::string path;
    bool hasPath = false;
    int cols = 0;
    int rows = 0;
    std::vector<int> delays;   // as declared
    std::vector<int> frameMap; // as declared
    std::vector<Part> parts;
    // Parts past kMaxParts are counted here instead of stored, and FinishImage reports the count.
    uint32_t droppedParts = 0;
    std::vector<uint8_t> block; // the finished block; offsets filled at placement
};

// The state the callbacks share through the parser's context pointer, kept between calls because
// each callback sees only one element or attribute.
struct Compiler
{
    // The default limit; Compile overwrites it with the caller's.
    uint32_t maxSize = CResourcesCompiler::kMaxCacheSize;
    std::vector<SurfaceRecord> surfaces;
    std::vector<Group> groups;
    // Indices of groups whose end tag has not come yet. The top is the parent of a new group and
    // the group of a new image.
    std::vector<int> openGroups;
    // This order becomes the order of the image entries in the cache, which the cache's binary
    // search and Validate require.
    std::map<std::string, Image> images; // by name, in the order of String::compare (unsigned bytes)
    // Only one image is open at a time. An image element met while one is open is ignored at its
    // start, and its end is ignored too because its level differs from imageLevel.
    bool imageOpen = false;
    int imageLevel = -1;
    Image image;
    // True only between the start and end of an accepted part. A part past the limit leaves it
    // false, so its attributes cannot land in the previous part.
    bool partOpen = false;

    // The header plus the surface and group tables so far. Image entries and blocks are not
    // counted here, because images are measured in Place.
    uint32_t TablesSize() const
    {
        return CResourcesCache::kHeaderSize +
               uint32_t(surfaces.size() * sizeof(SurfaceRecord) + groups.size() * sizeof(GroupRecord));
    }
    void FinishImage();
    void Place(std::vector<uint8_t>& out);
};

// Records are built in zeroed memory so the cache holds no stray bytes past a string's terminator.
template <typename T> void Zero(T& value)
{
    std::memset(static_cast<void*>(&value), 0, sizeof(T));
}

// Rebuilds the target from the source's text and length only, then calls hash() on the copy.
template <unsigned N> void CopyString(String<char, N>& to, const String<char, N>& from)
{
    to.clear();
    to.assign(from.c_str(), from.length());
    to.hash();
}

// An exact, case-sensitive byte comparison.
bool Is(const XmlSlice& s, const char* text)
{
    return s.View() == std::string_view(text);
}

// A value as the zero-terminated text it becomes in the cache: a decoded "&#0;" ends it.
std::string Text(const XmlSlice& s)
{
    // For example, a value decoding to "ab", a zero byte and "cd" gives "ab". find returns npos
    // when there is no zero byte, and min then keeps the whole value.
    const std::string_view v = s.View();
    return std::string(v.substr(0, std::min(v.size(), v.find('\0'))));
}

int ToInt(const std::string& s)
{
    // Reads a leading decimal number; text with no leading number gives 0 and anything after the
    // number is ignored.
    return int(std::strtol(s.c_str(), nullptr, 10));
}

int ClampInt(long v, long low, long high)
{
    return int(std::min(std::max(v, low), high));
}

// Tokens separated by commas and blanks, each read as a decimal number.
std::vector<int> SplitNumbers(const std::string& text)
{
    // For example, "100, 200\t-1" gives {100, 200, -1}, a token "7x" gives 7, a token "abc" gives
    // 0, and each value is clamped to the 16-bit signed range.
    std::vector<int> out;
    std::size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && (text[i] == ',' || text[i] == ' ' || text[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ',' && text[j] != ' ' && text[j] != '\t') ++j;
        if (j > i)
            out.push_back(ClampInt(std::strtol(text.substr(i, j - i).c_str(), nullptr, 10), -32768, 32767));
        i = j;
    }
    return out;
}

int AnimTypeOf(const std::string& value, int current)
{
    // A value matches a name it is a case-insensitive prefix of, and the first match wins. "loop"
    // gives 2 and "LOOP" gives 2. "backward" gives 4 because it prefixes "backward loop" first.
    // "loopy" matches nothing, and the declared type is kept. The result is 1-based, so 0 stays
    // the value of an image that declares no type.
    static const char* const kNames[] = {"once", "loop", "pingpong", "backward loop", "backward pingpong"};
    for (int i = 0; i < 5; ++i)
        if (strncasecmp(value.c_str(), kNames[i], value.size()) == 0) return i + 1;
    return current;
}

bool IsPVR(const char* path)
{
    // The suffix may appear anywhere in the path, and the test is case-sensitive.
    return std::strstr(path, ".pvr") != nullptr;
}

// Size and format of an image file; false (and zeros) when it cannot be read.
bool ReadImageInfo(const char* path, uint32_t& width, uint32_t& height, uint8_t& format)
{
    width = height = 0;
    // The default format, as for surfaces declared in the XML.
    format = 1;
    bool ok;
    if (IsPVR(path))
        ok = LoadPVRInfo(path, &width, &height, &format);
    else
        ok = misc::imagelib::LoadImageSize(path, width, height);
    // Sizes past 16 bits are refused because surface records and frame headers store them in 16
    // bits.
    if (!ok || width > 0xFFFF || height > 0xFFFF)
    {
        width = height = 0;
        return false;
    }
    return true;
}

void OnElementStart(void* context, XmlRecord* records, int level)
{
    Compiler& c = *static_cast<Compiler*>(context);
    const XmlSlice& name = records[level].name;
    // Only a surface at level 2 directly under a level-1 surfaces element is a declaration.
    if (Is(name, "surface") && level == 2 && Is(records[1].name, "surfaces"))
    {
        // The tables are checked as elements arrive. A refused element gets a non-null user
        // marker, which the attribute and end callbacks at its level test, so its attributes are
        // skipped and, for a group, the stack is not popped for a group that was never pushed.
        if (c.TablesSize() + sizeof(SurfaceRecord) > c.maxSize)
        {
            CLog::Instance().Print(kChannel, LogError, "Resources cache is full: a surface is dropped");
            records[level].user = &c; // marks the dropped element
            return;
        }
        c.surfaces.push_back(SurfaceRecord{});
        c.surfaces.back().format = 1;
    }
    else if (Is(name, "group"))
    {
        if (c.TablesSize() + sizeof(GroupRecord) > c.maxSize)
        {
            CLog::Instance().Print(kChannel, LogError, "Resources cache is full: a group is dropped");
            records[level].user = &c;
            return;
        }
        Group g;
        // A group nested in another records the enclosing one as its parent. Parents are thus
        // always at lower indices, which keeps parent offsets below their children's as Validate
        // demands.
        g.parent = c.openGroups.empty() ? -1 : c.openGroups.back();
        c.groups.push_back(g);
        c.openGroups.push_back(int(c.groups.size()) - 1);
    }
    else if (Is(name, "image") && !c.imageOpen)
    {
        // Resets every field, so nothing of the previous image carries over.
        c.image = Image();
        c.imageOpen = true;
        c.imageLevel = level;
        // An image takes the group flags as they stand at its start. An image inside a refused
        // group falls to the nearest accepted enclosing group, because the refused one was never
        // pushed.
        if (!c.openGroups.empty())
        {
            c.image.group = c.openGroups.back();
            c.image.flags = c.groups[c.image.group].record.flags;
        }
    }
    else if (Is(name, "part") && c.imageOpen && level == c.imageLevel + 1)
    {
        if (c.image.parts.size() >= CResourcesCompiler::kMaxParts)
        {
            ++c.image.droppedParts;
            return;
        }
        c.image.parts.push_back(Part());
        c.partOpen = true;
    }
}

void OnAttribute(void* context, XmlRecord* records, int level, XmlSlice name, XmlSlice value, int)
{
    Compiler& c = *static_cast<Compiler*>(context);
    const XmlSlice& element = records[level].name;
    // Elements refused at their start take no attributes.
    if (records[level].user) return; // dropped
    // Values are cut at a decoded zero byte, as they will be stored.
    const std::string v = Text(value);

    if (Is(element, "surface") && level == 2 && Is(records[1].name, "surfaces"))
    {
        // The surface just started is the last one pushed.
        SurfaceRecord& s = c.surfaces.back();
        if (Is(name, "path"))
        {
            s.path.assign(v.c_str(), v.size());
            // The marker may appear anywhere in the path.
            s.flags = v.find("!nearest") != std::string::npos ? CResourcesCache::kSurfaceFlagNearest : 0;
            uint32_t w, h;
            uint8_t format = 1;
            // Only a PVR file's header gives the format here. The size read alongside is not kept,
            // and width and height come from their own attributes.
            if (IsPVR(s.path.c_str()) && LoadPVRInfo(s.path.c_str(), &w, &h, &format)) s.format = format;
        }
        else if (Is(name, "width"))
            s.width = uint16_t(ClampInt(ToInt(v), 0, 0xFFFF));
        else if (Is(name, "height"))
            s.height = uint16_t(ClampInt(ToInt(v), 0, 0xFFFF));
    }
    else if (Is(element, "group") && !c.imageOpen)
    {
        // This group was pushed at its start, so it is the top of the stack. Group attributes are
        // ignored while an image is open.
        GroupRecord& g = c.groups[c.openGroups.back()].record;
        if (Is(name, "id"))
            g.id.assign(v.c_str(), v.size());
        else if (Is(name, "flags"))
            g.flags = v.find("load_on_demand") != std::string::npos ? 1 : 0;
    }
    else if (Is(element, "image") && c.imageOpen && level == c.imageLevel)
    {
        Image& im = c.image;
        if (Is(name, "id"))
            im.name.assign(v.c_str(), v.size());
        else if (Is(name, "anim_type"))
            im.animType = AnimTypeOf(v, im.animType);
        else if (Is(name, "cols"))
            im.cols = ClampInt(ToInt(v), 0, 255);
        else if (Is(name, "rows"))
            im.rows = ClampInt(ToInt(v), 0, 255);
        else if (Is(name, "frame_delay"))
            im.delays = SplitNumbers(v);
        else if (Is(name, "frame_map"))
            im.frameMap = SplitNumbers(v);
        else if (Is(name, "path"))
        {
            // A later path attribute replaces an earlier one.
            im.path = v;
            im.hasPath = true;
            im.surface = -1;
            // The surface is found by exact path among the surfaces declared so far, so a surface
            // must come before the images that use it; with no match the image keeps -1.
            for (std::size_t i = 0; i < c.surfaces.size(); ++i)
                if (c.surfaces[i].path == v.c_str())
                {
                    im.surface = int(i);
                    break;
                }
        }
    }
    else if (Is(element, "part") && c.partOpen && level == c.imageLevel + 1)
    {
        Part& p = c.image.parts.back();
        // Each part value is clamped to the 16-bit range before the attribute name is even
        // checked.
        const int16_t n = int16_t(ClampInt(ToInt(v), -32768, 32767));
        if (Is(name, "rect_x"))
            p.x = n;
        else if (Is(name, "rect_y"))
            p.y = n;
        else if (Is(name, "rect_w"))
            p.w = n;
        else if (Is(name, "rect_h"))
            p.h = n;
    }
}

void OnElementEnd(void* context, XmlRecord* records, int level)
{
    Compiler& c = *static_cast<Compiler*>(context);
    const XmlSlice& name = records[level].name;
    if (records[level].user) return; // dropped
    // Group ends pop the stack even inside an open image, matching the push their start made.
    if (Is(name, "group") && !c.openGroups.empty())
        c.openGroups.pop_back();
    else if (Is(name, "image") && c.imageOpen && level == c.imageLevel)
    {
        // Only the end at the open image's own level finishes it.
        c.FinishImage();
        c.imageOpen = false;
        c.imageLevel = -1;
    }
    else if (Is(name, "part") && c.imageOpen && level == c.imageLevel + 1)
        c.partOpen = false;
}

// Turns the open image into its frame block: it reports what went wrong, derives the frame size
// and the UV rectangles, fills delays, play sequence and total time for an animation or the
// one-frame defaults, copies header and rectangles into the block, and files the image by name.
void Compiler::FinishImage()
{
    Image& im = image;
    CLog& log = CLog::Instance();
    const char* id = im.name.c_str();
    if (im.droppedParts)
        log.Print(kChannel, LogError, "Image \"%s\": more than %u parts, %u dropped", id,
                  CResourcesCompiler::kMaxParts, im.droppedParts);
    if (!im.hasPath)
        log.Print(kChannel, LogError, "Image \"%s\" has no path", id);
    else if (im.surface < 0)
        log.Print(kChannel, LogError, "Image \"%s\": surface \"%s\" is not declared", id, im.path.c_str());

    SurfaceRecord* surface = im.surface >= 0 ? &surfaces[im.surface] : nullptr;
    // Only the first part decides. When its width or height is 0 the grid path below is taken and
    // all parts are ignored.
    const bool hasParts = !im.parts.empty() && im.parts[0].w != 0 && im.parts[0].h != 0;
    // Zero columns or rows count as one here so divisions stay defined, while the header keeps the
    // declared values.
    const int cols = im.cols > 0 ? im.cols : 1;
    const int rows = im.rows > 0 ? im.rows : 1;

    TextureFrameInfo header;
    Zero(header);
    CopyString(header.id, im.name);
    header.animType = im.animType;
    header.flags = im.flags;
    header.cols = uint8_t(im.cols);
    header.rows = uint8_t(im.rows);
    std::vector<UVRect> rects;

    // With parts, the surface's size comes from its declaration, not from the file.
    uint32_t W = surface ? surface->width : 0, H = surface ? surface->height : 0;
    if (hasParts)
    {
        if (W == 0 || H == 0)
            log.Print(kChannel, LogError, "Image \"%s\": surface \"%s\" has no declared size for its parts",
                      id, im.path.c_str());
        for (const Part& p : im.parts)
        {
            UVRect r;
            // For example, a part at x 32, width 32 on a 128-pixel-wide surface gives u from 0.25
            // to 0.5. Without a declared size the rect is still pushed, so the rect count matches
            // the part count.
            if (W && H)
                r = UVRect{float(p.x) / W, float(p.y) / H, float(p.x + p.w) / W, float(p.y + p.h) / H};
            rects.push_back(r);
        }
        // The frame size is the first part's.
        header.width = uint16_t(im.parts[0].w);
        header.height = uint16_t(im.parts[0].h);
    }
    else
    {
        // Without parts, the surface file itself is read, and its size and format overwrite the
        // surface record's. A read failure leaves zeros there and makes the frame size 0.
        uint32_t w = 0, h = 0;
        uint8_t format = 1;
        if (surface)
        {
            if (!ReadImageInfo(surface->path.c_str(), w, h, format))
                core::CTexturesBlob::ReportUnreadablePicture("Cannot load surface dimensions",
                                                             surface->path.c_str());
            surface->width = uint16_t(w);
            surface->height = uint16_t(h);
            surface->format = format;
            surface->flags = surface->path.find("!nearest") >= 0 ? CResourcesCache::kSurfaceFlagNearest : 0;
        }
        W = w;
        H = h;
        // For example, a 256 x 64 surface with 4 columns and 1 row gives 64 x 64 frames.
        header.width = uint16_t(W / cols);
        header.height = uint16_t(H / rows);
    }

    // The raw declared values are used, so 0 columns or rows give 0 cells. Such an image, or one
    // with no anim_type, is built as a single frame below.
    const uint32_t declaredCells = uint32_t(im.cols) * uint32_t(im.rows);
    if (declaredCells > 1 && im.animType != 0)
    {
        uint32_t cells = declaredCells;
        if (cells > kSlots)
        {
            log.Print(kChannel, LogError, "Image \"%s\": %u frame cells, only the first %u are used", id,
                      cells, kSlots);
            cells = kSlots;
        }
        if (!hasParts)
        {
            // Cell rectangles on the grid; without a known size the grid is laid over the whole surface.
            const uint32_t cw = W / cols, ch = H / rows;
            for (uint32_t c = 0; c < cells; ++c)
            {
                const uint32_t k = c % cols, j = c / cols;
                if (W && H)
                    rects.push_back(UVRect{float(k * cw) / W, float(j * ch) / H, float((k + 1) * cw) / W,
                                           float((j + 1) * ch) / H});
                else
                    rects.push_back(
                        UVRect{float(k) / cols, float(j) / rows, float(k + 1) / cols, float(j + 1) / rows});
            }
        }

        // Delays: the declared ones up to the first -1, then the last declared one repeated.
        if (im.delays.size() > kSlots)
            log.Print(kChannel, LogError, "Image \"%s\": more than %u frame delays, %u dropped", id, kSlots,
                      unsigned(im.delays.size() - kSlots));
        // For example, frame_delay "100,200,-1" over 4 cells gives delays 100, 200, 200, 200.
        // Negative values other than -1 become 0, and with no delays declared every cell gets 0.
        int last = 0;
        bool ended = false;
        for (uint32_t c = 0; c < cells; ++c)
        {
            if (!ended && c < im.delays.size() && c < kSlots && im.delays[c] != -1)
                last = std::max(im.delays[c], 0);
            else
                ended = true;
            header.delays[c] = int16_t(last);
        }
        // A -1 after the last cell marks the end when a slot is left.
        if (cells < kSlots) header.delays[cells] = -1;
        header.cellCount = uint8_t(cells);

        // Play order: the declared frame map, or the one of the animation type.
        std::vector<int> sequence;
        uint32_t declaredMap = 0;
        // The map stops at -1 or 255. declaredMap counts every entry read, valid or not, so the
        // type's default order is used only when the map declares none.
        for (int entry : im.frameMap)
        {
            if (entry == -1 || entry == 255) break;
            if (++declaredMap > kSlots) continue;
            if (entry < 0 || uint32_t(entry) >= cells)
                log.Print(kChannel, LogError, "Image \"%s\": frame map entry %d names no frame cell, dropped",
                          id, entry);
            else
                sequence.push_back(entry);
        }
        if (declaredMap > kSlots)
            log.Print(kChannel, LogError, "Image \"%s\": more than %u frame map entries, %u dropped", id,
                      kSlots, declaredMap - kSlots);
        if (declaredMap == 0)
        {
            // With 4 cells, ping-pong plays 0 1 2 3 2 1, backward ping-pong 3 2 1 0 1 2, and
            // backward loop 3 2 1 0. Other types, and ping-pongs of at most 2 cells, play 0 1 2 3.
            const int C = int(cells);
            const int type = im.animType;
            if (type == TextureAnimBackwardLoop)
                for (int i = C - 1; i >= 0; --i) sequence.push_back(i);
            else if (type == TextureAnimPingPong && C > 2)
            {
                for (int i = 0; i < C; ++i) sequence.push_back(i);
                for (int i = C - 2; i >= 1; --i) sequence.push_back(i);
            }
            else if (type == TextureAnimBackwardPingPong && C > 2)
            {
                for (int i = C - 1; i >= 0; --i) sequence.push_back(i);
                for (int i = 1; i <= C - 2; ++i) sequence.push_back(i);
            }
            else
                for (int i = 0; i < C; ++i) sequence.push_back(i);
            // A ping-pong plays 2C - 2 frames, so it can exceed the slots even though the cells
            // fit.
            if (sequence.size() > kSlots)
            {
                log.Print(kChannel, LogError, "Image \"%s\": play sequence of %u frames cut to %u", id,
                          unsigned(sequence.size()), kSlots);
                sequence.resize(kSlots);
            }
        }
        // The total is the sum of the delays of the frames in play order. For example, sequence 0
        // 1 2 1 with delays 100, 200, 300 gives 800. It is capped to fit the 16-bit field.
        int total = 0;
        for (std::size_t i = 0; i < sequence.size(); ++i)
        {
            header.frameMap[i] = int8_t(sequence[i]);
            total += header.delays[sequence[i]];
        }
        if (sequence.size() < kSlots) header.frameMap[sequence.size()] = -1;
        header.sequenceLength = uint8_t(sequence.size());
        if (total > 32767)
        {
            log.Print(kChannel, LogError, "Image \"%s\": animation of %d ms is longer than 32767 ms", id,
                      total);
            total = 32767;
        }
        header.totalTime = int16_t(total);
    }
    else
    {
        // One frame covering the whole surface, unless the parts supply the rectangles.
        if (!hasParts) rects.push_back(UVRect{0, 0, 1, 1});
        header.delays[0] = 0;
        header.delays[1] = -1;
        header.frameMap[0] = 0;
        header.frameMap[1] = -1;
        header.cellCount = 1;
        header.sequenceLength = 1;
        header.totalTime = 0;
    }
    header.rectCount = uint16_t(rects.size());

    // The block is the header followed directly by its UV rectangles.
    im.block.resize(TextureFrameInfo::BlockSize(header.rectCount));
    std::memcpy(im.block.data(), static_cast<const void*>(&header), sizeof(header));
    if (!rects.empty())
        std::memcpy(im.block.data() + sizeof(header), rects.data(), rects.size() * sizeof(UVRect));

    // A later image of the same name replaces the earlier one.
    images[std::string(im.name.c_str(), im.name.length())] = std::move(im);
}

// Writes the cache. Its size is the tables plus every image that fits, and nothing is padded or
// reserved. The group, surface and block offsets inside blocks are filled here, once the places
// are known.
void Compiler::Place(std::vector<uint8_t>& out)
{
    // Surfaces in path order; images refer to them by their new places.
    std::vector<uint32_t> order(surfaces.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // The sort is stable, so equal paths keep their declaration order. placeOf maps a declared
    // index to its sorted slot. For example, paths b, a, c give order {1, 0, 2} and placeOf {1, 0,
    // 2}, so an image using the first declared surface points at slot 1.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return surfaces[a].path.compare(surfaces[b].path) < 0; });
    std::vector<uint32_t> placeOf(surfaces.size());
    for (uint32_t i = 0; i < order.size(); ++i) placeOf[order[i]] = i;

    const uint32_t S = uint32_t(surfaces.size()), G = uint32_t(groups.size());
    const uint32_t groupsAt = CResourcesCache::kHeaderSize + S * uint32_t(sizeof(SurfaceRecord));
    const uint32_t entriesAt = groupsAt + G * uint32_t(sizeof(GroupRecord));
    // Index -1 becomes offset 0, meaning none. Groups keep their declaration order, so a group's
    // offset follows from its index alone.
    auto groupOffset = [&](int index) { return index < 0 ? 0u : groupsAt + uint32_t(index) * 104u; };
    auto surfaceOffset = [&](int index)
    { return index < 0 ? 0u : CResourcesCache::kHeaderSize + placeOf[uint32_t(index)] * 136u; };

    // Images that would not fit the cache are dropped, in name order.
    std::vector<const Image*> placed;
    // Images are taken in name order. A large image that does not fit is skipped, while a later,
    // smaller one may still fit.
    uint64_t used = entriesAt;
    for (const auto& item : images)
    {
        const uint64_t need = sizeof(ImageEntry) + item.second.block.size();
        if (used + need > maxSize)
        {
            CLog::Instance().Print(kChannel, LogError, "Resources cache is full: image \"%s\" dropped",
                                   item.second.name.c_str());
            continue;
        }
        used += need;
        placed.push_back(&item.second);
    }
    const uint32_t N = uint32_t(placed.size());

    // The buffer is zero-filled, so any byte not written below stays 0.
    out.assign(std::size_t(used), 0);
    auto put32 = [&](uint32_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
    put32(0, CResourcesCache::kTag);
    put32(4, S);
    put32(8, G);
    put32(12, N);
    // Surfaces are written in sorted order, each rebuilt in a zeroed record.
    for (uint32_t i = 0; i < S; ++i)
    {
        const SurfaceRecord& from = surfaces[order[i]];
        SurfaceRecord record;
        Zero(record);
        CopyString(record.path, from.path);
        record.width = from.width;
        record.height = from.height;
        record.format = from.format;
        record.flags = from.flags;
        std::memcpy(out.data() + CResourcesCache::kHeaderSize + i * sizeof(SurfaceRecord),
                    static_cast<const void*>(&record), sizeof(record));
    }
    for (uint32_t i = 0; i < G; ++i)
    {
        GroupRecord record;
        Zero(record);
        CopyString(record.id, groups[i].record.id);
        record.flags = groups[i].record.flags;
        record.parentOffset = groupOffset(groups[i].parent);
        std::memcpy(out.data() + groupsAt + i * sizeof(GroupRecord), static_cast<const void*>(&record),
                    sizeof(record));
    }
    // Blocks follow the whole entry table, in the same order as the entries.
    uint32_t blockAt = entriesAt + N * uint32_t(sizeof(ImageEntry));
    for (uint32_t i = 0; i < N; ++i)
    {
        const Image& im = *placed[i];
        ImageEntry entry;
        std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
        CopyString(entry.name, im.name);
        entry.blockOffset = blockAt;
        entry.groupOffset = groupOffset(im.group);
        std::memcpy(out.data() + entriesAt + i * sizeof(ImageEntry), static_cast<const void*>(&entry),
                    sizeof(entry));

        std::memcpy(out.data() + blockAt, im.block.data(), im.block.size());
        TextureFrameInfo* block = reinterpret_cast<TextureFrameInfo*>(out.data() + blockAt);
        // The flags are taken from the image's group as finally read, replacing those copied at
        // the image's start, and always carry the shared flag the cache's check requires.
        block->flags = (im.group >= 0 ? groups[im.group].record.flags : 0) | TextureFrameInfo::FlagShared;
        block->groupOffset = entry.groupOffset;
        block->surfaceOffset = surfaceOffset(im.surface);
        blockAt += uint32_t(im.block.size());
    }
}

} // namespace

// Parses, then places whatever was read even when parsing stops early. The result reports only
// whether the XML was read to its end, and out is always replaced.
bool CResourcesCompiler::Compile(const char* xml, std::size_t length, std::vector<uint8_t>& out,
                                 uint32_t maxSize)
{
    Compiler c;
    c.maxSize = maxSize;
    const bool parsed =
        misc::ParseXml(xml, length, &c, OnElementStart, OnAttribute, nullptr, OnElementEnd, nullptr) != 0;
    if (!parsed)
        CLog::Instance().Print(kChannel, LogError,
                               "Image declarations cannot be read to their end; the declarations read "
                               "before the damage are used");
    c.Place(out);
    return parsed;
}

} // namespace graphics
} // namespace ko
