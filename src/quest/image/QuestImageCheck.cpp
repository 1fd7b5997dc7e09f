/*
 * Walks a quest image once, front to back, before it is used in place: levels in turn, in each its
 * scenes, in each scene its objects then its areas, in groups their children. Every record is
 * bounds-checked against the end of the block holding it before its fields are read, ids and
 * strings are checked for size and terminator, and each block's stored size must fit inside its
 * parent. The first problem stops the walk and is written to why as record name, offset and
 * problem.
 */
#include "quest/image/QuestImageCheck.h"

#include "quest/image/QuestImageFormat.h"

#include <cinttypes>
#include <cstdio>

namespace qe::image
{

using ko::core::ReadU16;
using ko::core::ReadU32;

namespace
{

// Offsets are 64-bit, so no sum of sizes read from the image can wrap.
class Checker
{
public:
    Checker(const uint8_t* data, uint64_t size, std::string* why) : m_Data(data), m_Size(size), m_Why(why) {}

    bool Run()
    {
        if (m_Size < kMagicSize) return Fail("file", 0, "shorter than its magic");
        if (ReadU32(m_Data) != kMagic) return Fail("file", 0, "wrong magic");
        uint64_t at = kMagicSize;
        // Each Level call moves at to its block's end, so the loop either reaches the file end
        // exactly or fails.
        while (at < m_Size)
            if (!Level(at)) return false;
        return true;
    }

private:
    // snprintf cuts the message to 159 characters; with a null why the failure is only returned.
    bool Fail(const char* record, uint64_t at, const char* problem)
    {
        if (m_Why)
        {
            char text[160];
            std::snprintf(text, sizeof text, "%s at offset %" PRIu64 ": %s", record, at, problem);
            *m_Why = text;
        }
        return false;
    }

    bool Fits(uint64_t at, uint64_t bytes, uint64_t limit) const
    {
        // Tests at <= limit first so limit - at cannot wrap, and never computes at + bytes.
        return at <= limit && bytes <= limit - at;
    }

    bool Id(const char* record, uint64_t at)
    {
        const uint8_t* p = m_Data + at;
        const uint16_t length = ReadU16(p);
        // A length below kIdCapacity and a capacity field equal to it are required before
        // text[length] is read.
        if (length >= kIdCapacity || ReadU16(p + 2) != kIdCapacity) return Fail(record, at, "bad id size");
        const char* text = IdText(p);
        // A zero exactly at text[length] and none before it, so reading the id by its length or up
        // to its zero gives the same text.
        if (text[length] != 0 || std::memchr(text, 0, length)) return Fail(record, at, "bad id text");
        const uint16_t hash = ReadU16(p + 4);
        // A zero hash is accepted unchecked; any other value must match the text's hash.
        if (hash != 0 && hash != uint16_t(ko::detail::HashText(text, length)))
            return Fail(record, at, "bad id hash");
        return true;
    }

    // A stored string of the given size at at; at moves past it.
    bool Text(const char* record, uint64_t& at, uint64_t bytes, uint64_t limit)
    {
        if (bytes == 0) return true;
        // Sizes come in whole 4-byte units and the last stored byte must be zero, so TakeText's
        // strnlen always stops inside the string.
        if (bytes % 4 != 0) return Fail(record, at, "string size not a multiple of 4");
        if (!Fits(at, bytes, limit)) return Fail(record, at, "string past the end of its block");
        if (m_Data[at + bytes - 1] != 0) return Fail(record, at, "string without its terminating zero");
        at += bytes;
        return true;
    }

    bool Level(uint64_t& at)
    {
        const uint64_t start = at;
        if (!Fits(at, level::kSize, m_Size)) return Fail("level record", at, "cut");
        if (!Id("level record", at)) return false;
        const uint8_t* p = m_Data + at;
        const uint64_t blockSize = ReadU32(p + level::kBlockSize);
        // The block must hold at least its own record and end inside the file; everything in it is
        // then checked against its end, not the file's.
        if (blockSize < level::kSize || !Fits(at, blockSize, m_Size))
            return Fail("level record", at, "block size outside the file");
        const uint64_t end = start + blockSize;
        const uint32_t scenes = ReadU32(p + level::kSceneCount);
        uint64_t q = at + level::kSize;
        if (!Text("level script", q, ReadU16(p + level::kScriptLevel), end)) return false;
        if (!Text("level start script", q, ReadU16(p + level::kScriptStart), end)) return false;
        // Each scene takes at least its record, so a huge count ends at the block's end.
        for (uint32_t i = 0; i < scenes; ++i)
            if (!Scene(q, end)) return false;
        // The scenes end inside the block (each was checked against its end). Blocks the count leaves out
        // may follow them, from a writer that counts only "scene" elements but writes a block for every
        // child: they are skipped by the size and never read. So in scene and group blocks.
        at = end;
        return true;
    }

    bool Scene(uint64_t& at, uint64_t limit)
    {
        const uint64_t start = at;
        if (!Fits(at, scene::kSize, limit)) return Fail("scene record", at, "cut");
        if (!Id("scene record", at)) return false;
        const uint8_t* p = m_Data + at;
        const uint64_t blockSize = ReadU32(p + scene::kBlockSize);
        if (blockSize < scene::kSize || !Fits(at, blockSize, limit))
            return Fail("scene record", at, "block size outside its level");
        const uint64_t end = start + blockSize;
        uint64_t q = at + scene::kSize;
        if (!Text("scene script", q, ReadU32(p + scene::kScript), end)) return false;
        const uint16_t objects = ReadU16(p + scene::kObjectCount);
        const uint16_t areas = ReadU16(p + scene::kAreaCount);
        // Objects come before areas, as the builder reads them; areaList tells Object which kinds
        // each list may hold.
        for (uint32_t i = 0; i < objects; ++i)
            if (!Object(q, end, false, false)) return false;
        for (uint32_t i = 0; i < areas; ++i)
            if (!Object(q, end, true, false)) return false;
        at = end;
        return true;
    }

    // An object block (a group, image or clip; in a group only images and clips) or an area block.
    bool Object(uint64_t& at, uint64_t limit, bool areaList, bool inGroup)
    {
        if (!Fits(at, common::kSize, limit)) return Fail("object record", at, "cut");
        if (!Id("object record", at)) return false;
        const uint8_t* p = m_Data + at;
        const uint16_t kind = ReadU16(p + common::kKind);
        // In the area list only areas pass; elsewhere images and clips, and groups only at scene
        // level, so groups never nest.
        const bool allowed = areaList
                                 ? kind == KindArea
                                 : (kind == KindImage || kind == KindClip || (kind == KindGroup && !inGroup));
        if (!allowed) return Fail("object record", at, "kind not allowed here");
        uint64_t q = at + common::kSize;
        if (!Text("object hint", q, ReadU16(p + common::kHint), limit)) return false;
        for (int s = 0; s < common::kScriptCount; ++s)
            if (!Text("object script", q, ReadU16(p + common::kScripts + 2 * s), limit)) return false;
        switch (kind)
        {
        case KindGroup:
        {
            // The group's block size counts from its group record; children are checked against
            // that end and the walk resumes there.
            if (!Fits(q, group::kSize, limit)) return Fail("group record", q, "cut");
            const uint64_t blockSize = ReadU32(m_Data + q + group::kBlockSize);
            if (blockSize < group::kSize || !Fits(q, blockSize, limit))
                return Fail("group record", q, "block size outside its scene");
            const uint64_t end = q + blockSize;
            const uint32_t children = ReadU32(m_Data + q + group::kChildCount);
            q += group::kSize;
            for (uint32_t i = 0; i < children; ++i)
                if (!Object(q, end, false, true)) return false;
            q = end;
            break;
        }
        case KindImage:
        case KindClip:
        {
            const uint64_t bytes = kind == KindImage ? picture::kSize : picture::kClipSize;
            if (!Fits(q, bytes, limit))
                return Fail(kind == KindImage ? "image record" : "clip record", q, "cut");
            // Only the resource id in an image or clip record is checked; its other fields are
            // taken as they are.
            if (!Id(kind == KindImage ? "image record" : "clip record", q)) return false;
            q += bytes;
            break;
        }
        default: // area
        {
            if (!Fits(q, area::kSize, limit)) return Fail("area record", q, "cut");
            // Held in 64 bits, so points * kPointSize cannot wrap for any 32-bit count.
            const uint64_t points = ReadU32(m_Data + q + area::kPointCount);
            if (!Fits(q + area::kSize, points * area::kPointSize, limit))
                return Fail("area record", q, "points past the end of the scene");
            q += area::kSize + points * area::kPointSize;
            break;
        }
        }
        at = q;
        return true;
    }

    const uint8_t* m_Data;
    uint64_t m_Size;
    std::string* m_Why;
};

} // namespace

bool CheckQuestImage(const uint8_t* data, std::size_t size, std::string* why)
{
    // A null pointer runs with size 0, so it fails as shorter than its magic without a byte read.
    if (!data) return Checker(data, 0, why).Run();
    return Checker(data, size, why).Run();
}

} // namespace qe::image
