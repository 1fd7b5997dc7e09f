/*
 * Builds and serves one read-only buffer of clips: a 32-bit count, then an index of id and offset
 * entries sorted by id, then each clip's block of a header, object records and a zero terminator.
 * Load first takes the cache file from the game pack, copies it to an aligned buffer if needed,
 * and walks every entry, block and record through CheckCache, CheckBlock and CheckRecord before
 * using it in place. If the cache is missing or fails, Compile parses the clips XML, or each file
 * under the clips folder, through three parser callbacks that build one clip at a time in a zeroed
 * work buffer held by a ParseContext. Finished blocks gather in a map by id, which Compile lays
 * out behind the sorted index that FindClip binary-searches and SaveBindump writes back. A Load
 * that replaces a buffer moves the old one to a retired list, and the destructor frees them all.
 */
#include "anim/ClipsLoader.h"

#include "core/files/FileMapping.h"
#include "core/files/Files.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/resources/CacheString.h"
#include "core/text/NumberText.h"
#include "core/xml/XmlParser.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace ko::misc::anim
{

namespace
{

// The cache's name in narrow form for the pack and the log lines; the wide form below is used for
// writing it back.
const char* const kCacheName = "properties/clips.bindump";
const char16_t* const kCacheNameW = u"properties/clips.bindump";
const char16_t* const kXmlName = u"properties/clips.xml";
const char16_t* const kClipsPattern = u"clips/*.xml";
const char16_t* const kGroupsFile = u"clips/groups.xml";
// Byte capacity of a text object's text field; ReadText keeps at most one byte less.
constexpr uint32_t kTextCapacity = 56;

// Created on first use by Instance; only ResetForTests deletes it.
CClipsLoader* g_Instance = nullptr;

uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    // Copies rather than dereferencing, so counts and sizes can be read at any byte position of a
    // buffer not yet checked.
    std::memcpy(&v, p, 4);
    return v;
}

// ---- the cache check ----

// A stored string as every cache checks it, with its hash computed: the buffer is used read-only, and
// lookups take the stored hash as it is.
template <unsigned N> bool ValidString(const uint8_t* raw)
{
    const String<char, N>& s = *reinterpret_cast<const String<char, N>*>(raw);
    // A zero stored hash fails, so a string whose hash was never computed is refused.
    return core::IsWellFormedCacheString(s) && s.StoredHash() != 0;
}

bool Fail(std::string* why, const std::string& text)
{
    // why may be null when the caller wants only the verdict.
    if (why) *why = text;
    return false;
}

// One object record at `at` of a block whose records must end before `limit`.
bool CheckRecord(const uint8_t* block, uint32_t at, uint32_t limit, std::string* why)
{
    // The message is made only for a record that fails.
    auto where = [at] { return "record at " + std::to_string(at); };
    // Sums in 64 bits so an offset near the top of the 32-bit range cannot wrap below the limit;
    // the base must fit before its kind or counts are read.
    if (uint64_t(at) + kObjectBaseSize > limit) return Fail(why, where() + " passes its block");
    const ClipObjectBase* record = reinterpret_cast<const ClipObjectBase*>(block + at);
    // The kinds run from KindPath to KindText, so one range test refuses every other value.
    if (record->kind < KindPath || record->kind > KindText)
        return Fail(why, where() + " has the unknown kind " + std::to_string(record->kind));
    uint32_t pathPoints = 0;
    if (record->kind == KindPath)
    {
        // A path record's size depends on its point count, which sits in its payload, so that
        // payload's fixed part must lie in the block before the count is read.
        if (uint64_t(at) + kObjectBaseSize + kPathPayloadSize > limit)
            return Fail(why, where() + " passes its block");
        pathPoints = record->PayloadAs<PathPayload>().count;
    }
    // Example: a path with 3 points, 2 key points and 1 sound point must measure kObjectBaseSize +
    // kPathPayloadSize + 3 × kPathPointSize + 2 × kKeyPointSize + kSoundPointSize, summed in 64
    // bits so large counts cannot wrap to a small size.
    const uint64_t expected = uint64_t(kObjectBaseSize) + PayloadSizeOf(record->kind, pathPoints) +
                              uint64_t(kKeyPointSize) * record->keyPointCount +
                              uint64_t(kSoundPointSize) * record->soundPointCount;
    if (record->size != expected) return Fail(why, where() + " has the wrong size");
    // Once size equals expected, this bound also covers the key and sound points read below.
    if (uint64_t(at) + record->size > limit) return Fail(why, where() + " passes its block");

    // Every record carries an id and a path in its base; the payload strings checked next depend
    // on the kind, and a path's payload holds none.
    bool strings = ValidString<88>(block + at + offsetof(ClipObjectBase, id)) &&
                   ValidString<88>(block + at + offsetof(ClipObjectBase, path));
    const uint8_t* payload = record->Payload();
    switch (record->kind)
    {
    case KindImage:
    case KindClip:
    case KindParticle:
        strings = strings && ValidString<88>(payload);
        break;
    case KindText:
        strings = strings && ValidString<88>(payload + offsetof(TextPayload, fontId)) &&
                  ValidString<88>(payload + offsetof(TextPayload, backgroundId)) &&
                  ValidString<kTextCapacity>(payload + offsetof(TextPayload, text));
        break;
    default:
        break;
    }
    // The walk over key points steps from one to the next in time; the compiler puts them in order.
    const ClipObjectBase::KeyPoint* keyPoints = record->KeyPoints();
    // Starting at 1, an object with zero or one key point passes; equal neighbouring times are
    // allowed.
    for (uint32_t i = 1; i < record->keyPointCount; ++i)
        if (keyPoints[i].time < keyPoints[i - 1].time)
            return Fail(why, where() + " has key points out of time order");
    const uint8_t* sounds = reinterpret_cast<const uint8_t*>(record->SoundPoints());
    // strings is in the loop condition, so the walk stops at the first bad sound id.
    for (uint32_t i = 0; strings && i < record->soundPointCount; ++i)
        strings = ValidString<88>(sounds + i * kSoundPointSize + offsetof(ClipObjectBase::SoundPoint, id));
    if (!strings) return Fail(why, where() + " holds a bad string");
    return true;
}

bool CheckBlock(const uint8_t* data, size_t size, uint32_t offset, const uint8_t* indexId, std::string* why)
{
    auto where = [offset] { return "block at " + std::to_string(offset); };
    // Records are read in place as ints and floats, so each block must start on a 4-byte boundary
    // of the buffer.
    if (offset % 4 != 0) return Fail(why, where() + " is not 4-aligned");
    // The header and terminator must both fit before the size word at the block's start is read.
    if (uint64_t(offset) + kClipHeaderSize + kClipTerminatorSize > size)
        return Fail(why, where() + " passes the file");
    const uint8_t* block = data + offset;
    const uint32_t blockSize = ReadU32(block);
    // The smallest block is a header followed straight by its terminator, with no objects.
    if (blockSize < kClipHeaderSize + kClipTerminatorSize || blockSize % 4 != 0 ||
        uint64_t(offset) + blockSize > size)
        return Fail(why, where() + " has a bad size");
    if (!ValidString<88>(block + offsetof(ClipHeader, id))) return Fail(why, where() + " holds a bad id");
    // Ties the block to its index entry, so FindClip, which goes by the index id, returns the
    // block of that very clip.
    if (!(reinterpret_cast<const ClipHeader*>(block)->id == *reinterpret_cast<const StringA88*>(indexId)))
        return Fail(why, where() + " has another id than its index entry");

    // Example: for a block of 400 bytes, records are walked from kClipHeaderSize up to 400 -
    // kClipTerminatorSize, and the last one must end on that offset.
    const uint32_t terminator = blockSize - kClipTerminatorSize;
    uint32_t at = kClipHeaderSize;
    while (at < terminator)
    {
        if (!CheckRecord(block, at, terminator, why)) return false;
        // CheckRecord proved this size equals at least kObjectBaseSize, so each step moves forward
        // and the walk ends.
        at += ReadU32(block + at);
    }
    // The word in the terminator's place must also read zero.
    if (at != terminator || ReadU32(block + terminator) != 0)
        return Fail(why, where() + " has no terminator");
    return true;
}

// ---- compiling the XML ----

enum ElementTag
{
    // What an element stands for, kept through the parser record's user pointer; a record with no
    // user pointer reads as TagNone.
    TagNone,
    // A skipped element; its children and attributes are skipped with it.
    TagIgnored,
    TagClip,
    TagObject,
    TagKeyPoint,
    TagSoundPoint,
    TagPathPoint
};

// The record tags live in static storage so the parser's user pointers can name them.
ElementTag g_Tags[] = {TagNone, TagIgnored, TagClip, TagObject, TagKeyPoint, TagSoundPoint, TagPathPoint};

void* TagPointer(ElementTag tag)
{
    // Indexes by the enum value, so g_Tags must list the tags in enum order.
    return &g_Tags[tag];
}

ElementTag TagOf(const XmlRecord& record)
{
    return record.user ? *static_cast<ElementTag*>(record.user) : TagNone;
}

// Cursor value for nothing open; the cursors are byte offsets into work.
constexpr int64_t kNone = -1;

struct ParseContext
{
    // Used only to name the file in log lines.
    std::u16string path;
    CClipsLoader::ClipMap* clips = nullptr;
    uint8_t* work = nullptr; // kMaxClipBlockSize bytes, 4-aligned
    // The bytes of work that earlier clips may have written: each clip starts on zeros, and clearing
    // only these keeps a file of many small clips from clearing the whole block for each.
    uint64_t dirty = kMaxClipBlockSize;
    // True between a <Clip> start and its end; a second <Clip> inside is out of place.
    bool inClip = false;
    // Set when the open clip will not be kept: its later elements and attributes are skipped and
    // its end stores nothing.
    bool dropClip = false;
    // Set only by Fits, to choose the size message at the clip's end.
    bool overflow = false;
    bool malformedLogged = false;
    // Offset in work of the object being built; the point cursors below mark the one point open,
    // if any.
    int64_t object = kNone;
    int64_t keyPoint = kNone;
    int64_t soundPoint = kNone;
    int64_t pathPoint = kNone;

    // The header always sits at offset 0 of work.
    ClipHeader& Header() { return *reinterpret_cast<ClipHeader*>(work); }
    // Valid only while object is not kNone.
    ClipObjectBase& Object() { return *reinterpret_cast<ClipObjectBase*>(work + object); }
    template <class T> T& At(int64_t offset) { return *reinterpret_cast<T*>(work + offset); }

    void ClearCursors() { object = keyPoint = soundPoint = pathPoint = kNone; }

    // Nesting the layout cannot follow (an object outside a clip or inside another object, points
    // without their owner or out of order) is skipped with its attributes; one line per file says so.
    void Malformed(XmlRecord& record)
    {
        // The tag lets OnElementStart skip the element's children and OnAttribute its attributes.
        record.user = TagPointer(TagIgnored);
        if (malformedLogged) return;
        malformedLogged = true;
        CLog::Instance().Print("anim", LogWarning,
                               "Clip file '%s': element <%.*s> out of place, ignored (and any other like it)",
                               WideToAnsi(path).c_str(), int(record.name.size), record.name.data);
    }

    // Whether `extra` more bytes fit the block with its terminator; a clip that would pass the work
    // buffer is dropped.
    bool Fits(uint64_t extra)
    {
        // The open object is not counted in the header's size until it closes, so both are added.
        const uint64_t used = uint64_t(Header().size) + (object != kNone ? Object().size : 0);
        // Example: a header size of 100, an object of 60 and a 40-byte addition need 200 plus the
        // terminator to be at most kMaxClipBlockSize.
        if (used + extra + kClipTerminatorSize <= kMaxClipBlockSize)
        {
            // Widens the span the next <Clip> clears, so every byte this clip may write is zero
            // again for the next.
            dirty = std::max(dirty, used + extra + kClipTerminatorSize);
            return true;
        }
        overflow = true;
        dropClip = true;
        return false;
    }

    // Key points are walked in time order (a loop steps from each to the next): an object that gives
    // them out of order has them sorted, equal times keeping their order, and the file and place said.
    void KeyPointsInTimeOrder()
    {
        ClipObjectBase& o = Object();
        // Key points follow the object's base and payload, so where they start moves with the
        // payload size.
        auto* first = &At<ClipObjectBase::KeyPoint>(object + kObjectBaseSize + o.PayloadSize());
        auto* end = first + o.keyPointCount;
        const auto earlier = [](const ClipObjectBase::KeyPoint& a, const ClipObjectBase::KeyPoint& b)
        { return a.time < b.time; };
        // Input already in order changes nothing and logs nothing.
        if (std::is_sorted(first, end, earlier)) return;
        // stable_sort keeps equal times in file order, which CheckRecord accepts.
        std::stable_sort(first, end, earlier);
        CLog::Instance().Print("anim", LogWarning,
                               "Clip file '%s': Clip '%s' object '%s': key points out of time order, put in "
                               "order",
                               WideToAnsi(path).c_str(), Header().id.c_str(), o.id.c_str());
    }

    // More than 255 points in one object: the box the game always showed, and the clip is dropped.
    void TooMany(const char* text)
    {
        message::ShowDefaultA(text);
        // The clip stays open, so its remaining children are skipped and its end logs it as
        // dropped.
        dropClip = true;
    }
};

bool NameIs(const XmlSlice& name, std::string_view keyword)
{
    return name.View() == keyword;
}

// A value as the zero-terminated text it was always copied into: a decoded "&#0;" ends it.
std::string_view ValueText(const XmlSlice& value)
{
    std::string_view v = value.View();
    // Example: "12&#0;34" decodes to 12, a zero byte, then 34, and reads as "12"; with no zero
    // byte find gives npos and min keeps the whole view.
    return v.substr(0, std::min(v.size(), v.find('\0')));
}

int ReadInt(std::string_view v)
{
    return core::ReadLeadingInt32(v);
}

// A number that is not finite as a float leaves the field as it was.
void ReadFloat(std::string_view v, float& field)
{
    core::ReadLeadingFloat(v, field);
}

void ReadFloats(std::string_view v, float* out, int count)
{
    core::ReadLeadingFloats(v, out, count);
}

void ReadVector(std::string_view v, FloatVector& out)
{
    // Seeds the array with the current values, which come back unchanged wherever the reader
    // writes nothing.
    float f[2] = {out.x, out.y};
    ReadFloats(v, f, 2);
    out = FloatVector(f[0], f[1]);
}

void ReadPoly(std::string_view v, Poly4& out)
{
    // Flattens the four points as x,y pairs in order, so "1 2 3 4 5 6 7 8" gives (1,2), (3,4),
    // (5,6) and (7,8).
    float f[8];
    for (int i = 0; i < 4; ++i)
    {
        f[2 * i] = out.points[i].x;
        f[2 * i + 1] = out.points[i].y;
    }
    ReadFloats(v, f, 8);
    for (int i = 0; i < 4; ++i) out.points[i] = FloatVector(f[2 * i], f[2 * i + 1]);
}

void ReadRect(std::string_view v, FloatRect& out)
{
    float f[4] = {out.x, out.y, out.width, out.height};
    ReadFloats(v, f, 4);
    out = FloatRect(f[0], f[1], f[2], f[3]);
}

bool ReadBool(std::string_view v)
{
    // Only the exact text "true" counts; "1" or "True" read as false.
    return v == "true";
}

void ReadColor(std::string_view v, graphics::Color& out)
{
    // The integer is taken as an ARGB word; the cast keeps the bits of a negative number, so -1
    // gives 0xFFFFFFFF.
    out.InitFromARGB(static_cast<uint32_t>(ReadInt(v)));
}

template <unsigned N> void ReadString(std::string_view v, String<char, N>& out)
{
    out.assign(v.data(), v.size());
    // Hashing after the assign gives the stored hash that lookups and the cache check use.
    out.hash();
}

// The text as it is stored: converted to the ANSI code page, cut to its field on a character boundary.
void ReadText(std::string_view v, StringA56& out)
{
    // The conversion runs before the cut, so the limit counts bytes of the converted text.
    const std::string text = Utf8ToAnsi(std::string(v));
    size_t n = text.size();
    if (n > kTextCapacity - 1)
    {
        n = kTextCapacity - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        CLog::Instance().Print("anim", LogWarning, "Clip text '%s' cut to %u bytes", text.c_str(),
                               unsigned(n));
    }
    out.assign(text.data(), n);
    out.hash();
}

void ObjectAttribute(ClipObjectBase& o, std::string_view name, std::string_view v)
{
    // Base attributes apply to every kind; unknown names are ignored.
    if (name == "id")
        ReadString(v, o.id);
    else if (name == "p")
        ReadVector(v, o.pos);
    else if (name == "py")
        ReadPoly(v, o.poly);
    else if (name == "a")
        ReadFloat(v, o.angle);
    else if (name == "c")
        ReadColor(v, o.color);
    else if (name == "flip")
        o.flipFlags = ReadInt(v);
    else if (name == "uflags")
        o.userFlags = ReadInt(v);
    else if (name == "at")
        o.animationType = ReadInt(v);
    else if (name == "ad")
        o.animationDirection = ReadInt(v);
    else if (name == "path")
        ReadString(v, o.path);
    else if (name == "snap")
        o.snap = ReadBool(v);
    else if (name == "add_b")
        o.additive = ReadBool(v);
    else if (name == "vis")
        o.visible = ReadBool(v);

    // The payload follows the base; payload names are looked up by the record's kind after the
    // base chain has run.
    uint8_t* payload = reinterpret_cast<uint8_t*>(&o) + kObjectBaseSize;
    switch (o.kind)
    {
    case KindPath:
        // Any nonzero integer closes the path, unlike the attributes read as "true".
        if (name == "closed") reinterpret_cast<PathPayload*>(payload)->closed = ReadInt(v) != 0;
        break;
    case KindImage:
        if (name == "i_id") ReadString(v, reinterpret_cast<ImagePayload*>(payload)->imageId);
        break;
    case KindParticle:
    {
        ParticlePayload& p = *reinterpret_cast<ParticlePayload*>(payload);
        if (name == "p_id")
            ReadString(v, p.templateId);
        else if (name == "adv_time")
            p.advanceTime = ReadInt(v);
        else if (name == "fix_emit")
            p.fixedEmitter = ReadBool(v);
        else if (name == "scale")
            p.scale = ReadBool(v);
        break;
    }
    case KindClip:
        if (name == "clip_id") ReadString(v, reinterpret_cast<ClipViewPayload*>(payload)->clipId);
        break;
    case KindText:
    {
        TextPayload& p = *reinterpret_cast<TextPayload*>(payload);
        if (name == "ft")
            ReadString(v, p.fontId);
        else if (name == "tx_fl")
            p.textFlags = ReadInt(v);
        else if (name == "bnd")
            ReadRect(v, p.bounds);
        else if (name == "bk")
            ReadString(v, p.backgroundId);
        else if (name == "bk_c")
            ReadColor(v, p.backgroundColor);
        else if (name == "ins")
            ReadFloats(v, p.insets, 4);
        else if (name == "tx")
            ReadText(v, p.text);
        break;
    }
    default:
        break;
    }
}

void KeyPointAttribute(ClipObjectBase::KeyPoint& k, std::string_view name, std::string_view v)
{
    if (name == "t")
        k.time = ReadInt(v);
    else if (name == "itpl")
        k.interpolate = ReadBool(v);
    else if (name == "p")
        ReadVector(v, k.pos);
    else if (name == "k")
        ReadFloat(v, k.pathDistance);
    else if (name == "py")
        ReadPoly(v, k.poly);
    else if (name == "a")
        ReadFloat(v, k.angle);
    else if (name == "c")
        ReadColor(v, k.color);
    else if (name == "fl")
        k.flipFlags = ReadInt(v);
    else if (name == "cf")
        k.customFlags = ReadInt(v);
}

// A new object record with the defaults, and its payload's.
void ConstructObject(uint8_t* at, uint32_t kind, uint32_t payloadSize)
{
    // Zeroes base and payload first, so fields the constructors leave unset and any padding are
    // zero in the stored block.
    std::memset(at, 0, kObjectBaseSize + payloadSize);
    ClipObjectBase* o = new (at) ClipObjectBase();
    o->kind = kind;
    o->size = kObjectBaseSize + payloadSize;
    // Each string carries a computed hash even when no attribute sets it.
    o->id.hash();
    o->path.hash();
    uint8_t* payload = at + kObjectBaseSize;
    // A path's payload stays all zeros: no points, and not closed.
    switch (kind)
    {
    case KindImage:
        new (payload) ImagePayload();
        reinterpret_cast<ImagePayload*>(payload)->imageId.hash();
        break;
    case KindClip:
        new (payload) ClipViewPayload();
        reinterpret_cast<ClipViewPayload*>(payload)->clipId.hash();
        break;
    case KindParticle:
        new (payload) ParticlePayload();
        reinterpret_cast<ParticlePayload*>(payload)->templateId.hash();
        break;
    case KindText:
    {
        TextPayload* p = new (payload) TextPayload();
        p->fontId.hash();
        p->backgroundId.hash();
        p->text.hash();
        break;
    }
    default:
        break;
    }
}

void OnElementStart(void* context, XmlRecord* records, int level)
{
    ParseContext& ctx = *static_cast<ParseContext*>(context);
    XmlRecord& record = records[level];
    const XmlSlice& name = record.name;
    // Whatever lies inside a skipped element goes with it.
    if (level > 0 && TagOf(records[level - 1]) == TagIgnored)
    {
        record.user = TagPointer(TagIgnored);
        return;
    }

    if (NameIs(name, "Clip"))
    {
        if (ctx.inClip) return ctx.Malformed(record);
        // Clears only what the previous clip could have written; the first clip clears the whole
        // buffer, as dirty starts at kMaxClipBlockSize and work comes uninitialized from new.
        std::memset(ctx.work, 0, ctx.dirty);
        // The smallest clip is a header plus terminator; Fits widens this as the clip grows.
        ctx.dirty = kClipHeaderSize + kClipTerminatorSize;
        ClipHeader* header = new (ctx.work) ClipHeader();
        header->size = kClipHeaderSize;
        header->id.hash();
        ctx.inClip = true;
        // The flags are per clip, so a drop affects only its own clip.
        ctx.dropClip = ctx.overflow = false;
        ctx.ClearCursors();
        record.user = TagPointer(TagClip);
        return;
    }

    // Everything inside a clip that is being dropped is skipped quietly.
    if (ctx.inClip && ctx.dropClip) return;

    uint32_t kind = 0;
    if (NameIs(name, "image"))
        kind = KindImage;
    else if (NameIs(name, "text"))
        kind = KindText;
    else if (NameIs(name, "particle"))
        kind = KindParticle;
    else if (NameIs(name, "clip"))
        kind = KindClip;
    else if (NameIs(name, "path") && level == 1)
        kind = KindPath;
    if (kind)
    {
        // An object outside a clip or inside another object.
        if (!ctx.inClip || ctx.object != kNone) return ctx.Malformed(record);
        const uint32_t payloadSize = PayloadSizeOf(kind, 0);
        // When it does not fit, Fits has already marked the clip dropped.
        if (!ctx.Fits(kObjectBaseSize + payloadSize)) return;
        // The new object starts where the clip so far ends, which the header's size measures
        // because the open object is added only at its end.
        ctx.object = ctx.Header().size;
        ConstructObject(ctx.work + ctx.object, kind, payloadSize);
        record.user = TagPointer(TagObject);
        return;
    }

    const bool keyPoint = NameIs(name, "kp"), soundPoint = NameIs(name, "sd"), pathPoint = NameIs(name, "p");
    if (!keyPoint && !soundPoint && !pathPoint) return;
    // A point needs its object open around it and no other point open; the layout also needs the path
    // points first, then the key points, then the sound points.
    const bool pointOpen = ctx.keyPoint != kNone || ctx.soundPoint != kNone || ctx.pathPoint != kNone;
    // Example: a <kp> inside another <kp>, or outside any object.
    if (ctx.object == kNone || pointOpen) return ctx.Malformed(record);
    ClipObjectBase& o = ctx.Object();
    // Example: a <kp> after an <sd>, or a <p> on an image, or after any key point.
    if ((keyPoint && o.soundPointCount) ||
        (pathPoint && (o.kind != KindPath || o.keyPointCount || o.soundPointCount)))
        return ctx.Malformed(record);

    if (keyPoint)
    {
        // Checked before the count grows, so 255 is the most an object keeps.
        if (o.keyPointCount == 255)
            return ctx.TooMany("ClipsLoader - clip can't have more than 255 keypoints, aborting");
        if (!ctx.Fits(kKeyPointSize)) return;
        // Key points go after the payload and earlier key points; no sound point exists yet, so
        // nothing has to move.
        ctx.keyPoint =
            ctx.object + kObjectBaseSize + o.PayloadSize() + int64_t(kKeyPointSize) * o.keyPointCount;
        // The key point's bytes were zeroed by the clip's clear, so it starts from zeros.
        ++o.keyPointCount;
        o.size += kKeyPointSize;
        record.user = TagPointer(TagKeyPoint);
    }
    else if (soundPoint)
    {
        if (o.soundPointCount == 255)
            return ctx.TooMany("ClipsLoader - clip can't have more than 255 soundpoints, aborting");
        if (!ctx.Fits(kSoundPointSize)) return;
        ctx.soundPoint = ctx.object + kObjectBaseSize + o.PayloadSize() +
                         int64_t(kKeyPointSize) * o.keyPointCount +
                         int64_t(kSoundPointSize) * o.soundPointCount;
        // Unlike key points, sound points are constructed so their id carries a hash.
        ClipObjectBase::SoundPoint* sound = new (ctx.work + ctx.soundPoint) ClipObjectBase::SoundPoint();
        sound->time = 0;
        sound->id.hash();
        ++o.soundPointCount;
        o.size += kSoundPointSize;
        record.user = TagPointer(TagSoundPoint);
    }
    else
    {
        PathPayload& payload = ctx.At<PathPayload>(ctx.object + kObjectBaseSize);
        if (payload.count == 255)
            return ctx.TooMany("ClipsLoader - path can't have more than 255 points, aborting");
        if (!ctx.Fits(kPathPointSize)) return;
        // Path points extend the payload itself, which is why they must come before any key or
        // sound point.
        ctx.pathPoint =
            ctx.object + kObjectBaseSize + kPathPayloadSize + int64_t(kPathPointSize) * payload.count;
        ++payload.count;
        o.size += kPathPointSize;
        record.user = TagPointer(TagPathPoint);
    }
}

void OnAttribute(void* context, XmlRecord* records, int level, XmlSlice nameSlice, XmlSlice value, int)
{
    ParseContext& ctx = *static_cast<ParseContext*>(context);
    const ElementTag tag = TagOf(records[level]);
    // Skipped elements, attributes outside a clip and attributes of a dropped clip change nothing.
    if (tag == TagIgnored || !ctx.inClip || ctx.dropClip) return;
    const std::string_view name = nameSlice.View();
    const std::string_view v = ValueText(value);

    // Clip attributes go to the header; otherwise an attribute read while a point is open goes to
    // that point, not its object.
    if (tag == TagClip)
    {
        ClipHeader& h = ctx.Header();
        if (name == "id")
            ReadString(v, h.id);
        else if (name == "x")
            ReadFloat(v, h.rect.x);
        else if (name == "y")
            ReadFloat(v, h.rect.y);
        else if (name == "w")
            ReadFloat(v, h.rect.width);
        else if (name == "h")
            ReadFloat(v, h.rect.height);
    }
    else if (ctx.keyPoint != kNone)
    {
        KeyPointAttribute(ctx.At<ClipObjectBase::KeyPoint>(ctx.keyPoint), name, v);
    }
    else if (ctx.soundPoint != kNone)
    {
        ClipObjectBase::SoundPoint& s = ctx.At<ClipObjectBase::SoundPoint>(ctx.soundPoint);
        if (name == "k")
            s.time = ReadInt(v);
        else if (name == "id")
            ReadString(v, s.id);
    }
    else if (ctx.pathPoint != kNone)
    {
        PathPoint& p = ctx.At<PathPoint>(ctx.pathPoint);
        if (name == "a")
            ReadVector(v, p.a);
        else if (name == "p1")
            ReadVector(v, p.p1);
        else if (name == "p2")
            ReadVector(v, p.p2);
    }
    else if (ctx.object != kNone)
    {
        ObjectAttribute(ctx.Object(), name, v);
    }
}

void OnElementEnd(void* context, XmlRecord* records, int level)
{
    ParseContext& ctx = *static_cast<ParseContext*>(context);
    switch (TagOf(records[level]))
    {
    case TagKeyPoint:
        ctx.keyPoint = kNone;
        break;
    case TagSoundPoint:
        ctx.soundPoint = kNone;
        break;
    case TagPathPoint:
        ctx.pathPoint = kNone;
        break;
    case TagObject:
        ctx.KeyPointsInTimeOrder();
        // The object joins the clip's size only here, which is why Fits and new objects add its
        // size apart from the header's.
        ctx.Header().size += ctx.Object().size;
        ctx.object = kNone;
        break;
    case TagClip:
    {
        ClipHeader& h = ctx.Header();
        ctx.inClip = false;
        ctx.ClearCursors();
        // An overflow gets its own message; the plain drop message below is then skipped.
        if (ctx.overflow)
            CLog::Instance().Print("anim", LogError, "Clip '%s' is larger than %u bytes and is dropped",
                                   h.id.c_str(), unsigned(kMaxClipBlockSize));
        if (ctx.dropClip)
        {
            if (!ctx.overflow) CLog::Instance().Print("anim", LogError, "Clip '%s' is dropped", h.id.c_str());
            break;
        }
        // The terminator goes right after the last object; Fits kept room for it.
        std::memset(ctx.work + h.size, 0, kClipTerminatorSize);
        h.size += kClipTerminatorSize;
        // A later clip with the same id, from this or another file, replaces this one in the map.
        h.id.hash();
        (*ctx.clips)[h.id] = std::vector<uint8_t>(ctx.work, ctx.work + h.size);
        break;
    }
    default:
        break;
    }
}

} // namespace

uint32_t PayloadSizeOf(uint32_t kind, uint32_t pathPointCount)
{
    switch (kind)
    {
    case KindPath:
        // Example: a path with 3 points has a payload of kPathPayloadSize + 3 × kPathPointSize.
        return kPathPayloadSize + kPathPointSize * pathPointCount;
    case KindImage:
        return sizeof(ImagePayload);
    case KindParticle:
        return sizeof(ParticlePayload);
    case KindClip:
        return sizeof(ClipViewPayload);
    case KindText:
        return sizeof(TextPayload);
    default:
        // Other kinds have no payload.
        return 0;
    }
}

CClipsLoader& CClipsLoader::Instance()
{
    // Never destroyed: clips held by static objects point into its buffers until the process ends.
    if (!g_Instance) g_Instance = new CClipsLoader();
    return *g_Instance;
}

void CClipsLoader::ResetForTests()
{
    // Clips taken from the deleted loader then point into freed memory.
    delete g_Instance;
    g_Instance = nullptr;
}

CClipsLoader::~CClipsLoader()
{
    // Moves the live buffer to the retired list so one loop frees every pack file; heap buffers go
    // with their unique_ptr.
    Retire();
    for (Holder& holder : m_Retired)
        if (holder.packData) core::CGamePack::Instance().FreeFile(holder.packData);
}

void CClipsLoader::Retire()
{
    // Moving keeps the bytes where they are, so clips pointing into them stay valid.
    if (m_Holder.packData || m_Holder.heap) m_Retired.push_back(std::move(m_Holder));
    m_Holder = Holder();
    m_Buffer = nullptr;
    m_Size = 0;
    m_Compiled = false;
    m_Source.clear();
}

uint32_t CClipsLoader::GetClipCount() const
{
    // The count is the buffer's first word.
    return m_Buffer ? ReadU32(m_Buffer) : 0;
}

bool CClipsLoader::CheckCache(const uint8_t* data, size_t size, std::string* why)
{
    if (!data || size < 4) return Fail(why, "no clip count");
    // 64 bits keep 4 + kClipIndexEntrySize × count from wrapping for a huge count.
    const uint64_t count = ReadU32(data);
    const uint64_t indexEnd = 4 + kClipIndexEntrySize * count;
    if (indexEnd > size) return Fail(why, "the index passes the file");
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint8_t* entry = data + 4 + kClipIndexEntrySize * i;
        if (!ValidString<88>(entry)) return Fail(why, "index entry " + std::to_string(i) + " holds a bad id");
        // Strict order, so a duplicate id fails too; FindClip's binary search needs ids sorted
        // this way.
        if (i > 0)
        {
            const ClipIndexEntry* previous =
                reinterpret_cast<const ClipIndexEntry*>(entry - kClipIndexEntrySize);
            if (!(previous->id < reinterpret_cast<const ClipIndexEntry*>(entry)->id))
                return Fail(why, "the index is not sorted");
        }
        const uint32_t offset = ReadU32(entry + offsetof(ClipIndexEntry, offset));
        // A block must lie past the index.
        if (offset < indexEnd) return Fail(why, "a block lies inside the index");
        if (!CheckBlock(data, size, offset, entry, why)) return false;
    }
    return true;
}

bool CClipsLoader::Load()
{
    Retire();
    uint32_t size = 0;
    const void* cache = core::CGamePack::Instance().LoadFile(kCacheName, &size);
    if (cache)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(cache);
        if (reinterpret_cast<uintptr_t>(cache) % 4 == 0)
        {
            m_Holder.packData = cache;
        }
        else
        {
            // Records are read in place as floats and ints: a cache at an odd place in the pack is copied
            // to an aligned buffer first.
            m_Holder.heap.reset(new uint32_t[(size + 3) / 4]);
            std::memcpy(m_Holder.heap.get(), cache, size);
            // The pack copy is freed at once; only the heap copy remains.
            core::CGamePack::Instance().FreeFile(cache);
            bytes = reinterpret_cast<const uint8_t*>(m_Holder.heap.get());
        }
        std::string why;
        if (CheckCache(bytes, size, &why))
        {
            m_Buffer = bytes;
            m_Size = size;
            m_Source = kCacheName;
        }
        else
        {
            CLog::Instance().Print("anim", LogError, "%s is damaged (%s); the clips XML is read instead",
                                   kCacheName, why.c_str());
            // Frees an aligned pack copy; an unaligned cache's heap copy goes with the reset
            // below.
            if (m_Holder.packData) core::CGamePack::Instance().FreeFile(m_Holder.packData);
            m_Holder = Holder();
        }
    }
    // Also runs when the pack holds no cache file.
    if (!m_Buffer) Compile();
    CLog::Instance().Print("anim", LogInfo, "Clips loaded");
    // Load always reports success; when the XML yields nothing, Compile still builds a buffer with
    // a count of zero.
    return true;
}

void CClipsLoader::Compile()
{
    ClipMap clips;
    m_Source = WideToAnsi(kXmlName);
    // LoadClipFile returns false only when the file cannot be mapped, so a clips XML that fails to
    // parse still stops the folder search.
    if (!LoadClipFile(kXmlName, clips))
    {
        m_Source = WideToAnsi(kClipsPattern);
        std::vector<std::u16string> files;
        core::FindFiles(files, kClipsPattern);
        CLog::Instance().Print("anim", LogTrace, "Found %i clips", int(files.size()));
        for (const std::u16string& file : files)
        {
            std::u16string normalized = file;
            // Backslashes become slashes so the groups file is recognised whichever separator
            // FindFiles gives.
            std::replace(normalized.begin(), normalized.end(), u'\\', u'/');
            if (normalized == kGroupsFile) continue;
            LoadClipFile(file, clips);
        }
    }

    // Example: two clips of 300 and 500 bytes need 4 + 2 × kClipIndexEntrySize + 800 bytes,
    // rounded up to whole words; the "()" below zeroes the padding.
    uint64_t size = 4 + uint64_t(kClipIndexEntrySize) * clips.size();
    for (const auto& clip : clips) size += clip.second.size();
    m_Holder.heap.reset(new uint32_t[(size + 3) / 4]());
    uint8_t* buffer = reinterpret_cast<uint8_t*>(m_Holder.heap.get());
    const uint32_t count = uint32_t(clips.size());
    std::memcpy(buffer, &count, 4);
    // Blocks start right after the index and follow in map order, sorted by id, which gives the
    // sorted index CheckCache demands and FindClip searches.
    uint32_t offset = 4 + kClipIndexEntrySize * count;
    uint32_t k = 0;
    for (auto& clip : clips)
    {
        ClipIndexEntry* entry = new (buffer + 4 + kClipIndexEntrySize * k++) ClipIndexEntry();
        entry->id = clip.first;
        entry->id.hash();
        entry->offset = offset;
        std::memcpy(buffer + offset, clip.second.data(), clip.second.size());
        offset += uint32_t(clip.second.size());
        // Frees each block's copy once it is in the buffer, so the map and the buffer hold every
        // clip together only briefly.
        std::vector<uint8_t>().swap(clip.second);
    }
    m_Buffer = buffer;
    m_Size = uint32_t(size);
    m_Compiled = true;
}

bool CClipsLoader::LoadClipFile(const std::u16string& path, ClipMap& clips)
{
    uint32_t size = 0;
    const void* bytes = core::MapFileW(path, &size);
    if (!bytes)
    {
        CLog::Instance().Print("anim", LogError, "Can't load clip: '%s'", WideToAnsi(path).c_str());
        return false;
    }
    // One work buffer per file, made of uint32_t so records written in it are 4-aligned.
    std::unique_ptr<uint32_t[]> work(new uint32_t[kMaxClipBlockSize / 4]);
    ParseContext ctx;
    ctx.path = path;
    ctx.clips = &clips;
    ctx.work = reinterpret_cast<uint8_t*>(work.get());
    // The parser calls the callbacks in document order with ctx as their context; OnElementEnd
    // copies each finished clip into clips.
    const int parsed = ParseXml(static_cast<const char*>(bytes), size, &ctx, OnElementStart, OnAttribute,
                                nullptr, OnElementEnd, nullptr);
    core::UnmapFile(bytes);
    // The complete clips read before a parse failure are kept, but the file is not reported as loaded.
    if (parsed)
        CLog::Instance().Print("anim", LogTrace, "Loaded clip: '%s'", WideToAnsi(path).c_str());
    else
        CLog::Instance().Print("anim", LogError, "Can't parse clip: '%s'", WideToAnsi(path).c_str());
    return true;
}

const ClipHeader* CClipsLoader::FindClip(const StringA88& id) const
{
    if (!m_Buffer) return nullptr;
    const ClipIndexEntry* index = reinterpret_cast<const ClipIndexEntry*>(m_Buffer + 4);
    // high is signed, so an empty index gives -1 and the loop does not run.
    int64_t low = 0, high = int64_t(GetClipCount()) - 1;
    while (low <= high)
    {
        // Example: with 5 entries and the id at index 3, middle 2 sorts before it so low becomes
        // 3, then middle (3+4)/2 = 3 matches.
        const int64_t middle = (low + high) / 2;
        const ClipIndexEntry& entry = index[middle];
        if (entry.id == id) return reinterpret_cast<const ClipHeader*>(m_Buffer + entry.offset);
        // compare > 0 means the entry sorts after id, so the search goes left.
        if (entry.id.compare(id) > 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return nullptr;
}

bool CClipsLoader::SaveBindump() const
{
    // A buffer read from the cache is never written back.
    if (!m_Compiled || !m_Buffer) return false;
    const bool ok = core::WriteFileAtomic(kCacheNameW, m_Buffer, m_Size);
    if (!ok) CLog::Instance().Print("anim", LogError, "Can't write %s", kCacheName);
    return ok;
}

} // namespace ko::misc::anim
