/*
 * Walks the loaded quest XML and appends one level block per "level" element to a byte buffer, in
 * the order the level builder reads them back. Each record is reserved zero-filled and its fields
 * are written by offset. Its strings are appended after it, and its nested blocks after those.
 * Counts and block sizes that depend on what follows stay zero until the nested content is
 * appended, then are written by Put32 or PatchSize. m_Level, m_Scene and m_Object track the
 * current path so that Refuse can name where a failure happened, and every failure unwinds through
 * false returns with the buffer cleared.
 */
#include "quest/image/QuestCompiler.h"

#include "quest/image/QuestImageFormat.h"
#include "quest/model/BaseSceneObject.h"
#include "quest/model/QuestId.h"
#include "quest/model/QuestValues.h"
#include "quest/model/Scene.h"

#include "core/log/Log.h"
#include "core/settings/SettingsGroup.h"

#include <set>
#include <string>

namespace qe::image
{

using ko::core::CSettingsGroup;
using ko::core::WriteF32;
using ko::core::WriteU16;
using ko::core::WriteU32;

namespace
{

const char* const kChannel = "quest";

class Compiler
{
public:
    explicit Compiler(std::vector<uint8_t>& out) : m_Out(out) {}

    // The magic goes first even when the document has no top element, so an empty document gives
    // an image of only the magic, for which HasLevels reports false. Top-level children other than
    // "level" only warn; the first level that fails ends the run.
    bool Run(const CSettingsGroup& document)
    {
        m_Out.clear();
        Put32(Reserve(kMagicSize), kMagic);
        const CSettingsGroup* top = document.GetFirstChildRef();
        if (!top) return true;
        for (const auto& child : top->GetChildren())
        {
            if (!Named(*child, "level"))
            {
                Skip(*child);
                continue;
            }
            if (!Level(*child)) return false;
        }
        return true;
    }

private:
    static bool Named(const CSettingsGroup& e, const char* name) { return e.GetId() == name; }

    using Nodes = std::vector<const CSettingsGroup*>;

    // The loaders' rule, so a level comes out of the image as it comes out of the XML: the first element
    // of that name below e (depth first), then every sibling after it, whatever its name.
    static Nodes Walk(const CSettingsGroup& e, const char* name)
    {
        Nodes nodes;
        // The search goes below e, not only through its direct children; the loop then follows
        // that match's sibling chain, so siblings with another name are taken too and each caller
        // decides what to do with them.
        for (const CSettingsGroup* n = e.GetChildRef(name, true); n; n = n->GetNextSiblingRef())
            nodes.push_back(n);
        return nodes;
    }

    // The children of e that the walk did not take: those before its first element (after it, the walk
    // takes every sibling), but for the one holding that element deeper down.
    void SkipOthers(const CSettingsGroup& e, const Nodes& taken)
    {
        // With nothing taken, first and holder are null, so every child of e is warned about.
        // Example: children a, b, c with the first match inside b: holder climbs to b, so a and c
        // are skipped and b is kept; were the match c itself, a and b would be skipped and the
        // loop would stop at c.
        const CSettingsGroup* first = taken.empty() ? nullptr : taken.front();
        const CSettingsGroup* holder = first;
        while (holder && holder->GetParent() != &e) holder = holder->GetParent();
        for (const auto& child : e.GetChildren())
        {
            if (child.get() == first) return;
            if (child.get() != holder) Skip(*child);
        }
    }

    void Skip(const CSettingsGroup& e)
    {
        // Warns once per element name for the whole compile; m_Skipped holds the names already
        // reported.
        const std::string name = e.GetId().c_str();
        if (m_Skipped.insert(name).second)
            CLog::Instance().Print(kChannel, LogWarning,
                                   "quest.xml: element \"%s\" has no place in the quest image and is skipped",
                                   name.c_str());
    }

    bool Refuse(const char* problem)
    {
        CLog::Instance().Print(kChannel, LogError, "quest.xml: level \"%s\", scene \"%s\", object \"%s\": %s",
                               m_Level.c_str(), m_Scene.c_str(), m_Object.c_str(), problem);
        // Every failure path goes through here, so the caller's buffer ends empty whatever was
        // already appended.
        m_Out.clear();
        return false;
    }

    // Appends n zero bytes and returns where they start; offsets stay valid as the buffer grows.
    std::size_t Reserve(std::size_t n)
    {
        const std::size_t at = m_Out.size();
        m_Out.resize(at + n, 0);
        return at;
    }
    void Put16(std::size_t at, uint16_t v) { WriteU16(&m_Out[at], v); }
    void Put32(std::size_t at, uint32_t v) { WriteU32(&m_Out[at], v); }
    void PutF(std::size_t at, float v) { WriteF32(&m_Out[at], v); }
    void PutPoint(std::size_t at, const ko::misc::Vector<float>& p)
    {
        PutF(at, p.x);
        PutF(at + 4, p.y);
    }

    // Length, capacity and 16-bit hash come first, the text at offset 8; the byte after the text
    // keeps Reserve's zero, which the checker requires as the id's terminator.
    void PutId(std::size_t at, const std::string& value)
    {
        const ko::StringA88 id = QuestId(value);
        Put16(at, uint16_t(id.length()));
        Put16(at + 2, uint16_t(kIdCapacity));
        Put16(at + 4, uint16_t(ko::detail::HashText(id.c_str(), id.length())));
        std::memcpy(&m_Out[at + 8], id.c_str(), id.length());
    }

    // Appends a stored string; its size goes into the record at sizeAt (16 or 32 bits).
    bool PutText(const std::string& text, std::size_t sizeAt, bool wide, const char* what)
    {
        const uint64_t stored = StoredSize(text.size());
        // The limit follows the field width: 0xFFFF stored bytes for a 16-bit size field,
        // 0xFFFFFFFF for the scene script's 32-bit one.
        if (stored > (wide ? 0xFFFFFFFFull : 0xFFFFull))
        {
            const std::string problem = std::string(what) + " is too long for the quest image";
            return Refuse(problem.c_str());
        }
        if (wide)
            Put32(sizeAt, uint32_t(stored));
        else
            Put16(sizeAt, uint16_t(stored));
        if (stored == 0) return true;
        const std::size_t at = Reserve(std::size_t(stored));
        // Only text.size() bytes are copied, so stored bytes past the text keep Reserve's zeros.
        std::memcpy(&m_Out[at], text.data(), text.size());
        return true;
    }

    std::string Ansi(const CSettingsGroup& e, const char* name) const
    {
        return ko::Utf8ToAnsi(e.GetValue(name));
    }

    // A block's size from start to the end of the buffer, written at sizeAt.
    bool PatchSize(std::size_t start, std::size_t sizeAt)
    {
        // The size covers everything appended since start, nested blocks included, so a reader
        // skips the whole block by it. The whole buffer is tested because CreateLevel walks the
        // image with a 32-bit offset.
        const uint64_t bytes = m_Out.size() - start;
        if (m_Out.size() > 0xFFFFFFFFull) return Refuse("the quest image would be larger than 4 GiB");
        Put32(sizeAt, uint32_t(bytes));
        return true;
    }

    bool Level(const CSettingsGroup& e)
    {
        // Set before anything is written so a failure below names this level; scene and object are
        // cleared so a level-script error does not name the previous level's scene and object.
        m_Level = e.GetValue("id");
        m_Scene.clear();
        m_Object.clear();
        const std::size_t start = Reserve(level::kSize);
        PutId(start + level::kId, m_Level);
        if (!PutText(Ansi(e, "s1"), start + level::kScriptLevel, false, "the level script")) return false;
        if (!PutText(Ansi(e, "s2"), start + level::kScriptStart, false, "the start script")) return false;
        // Every node the walk returns becomes a scene block whatever its element name, so the
        // count written afterwards matches the blocks written.
        uint32_t scenes = 0;
        const Nodes list = Walk(e, "scene");
        SkipOthers(e, list);
        for (const CSettingsGroup* child : list)
        {
            if (!Scene(*child)) return false;
            ++scenes;
        }
        Put32(start + level::kSceneCount, scenes);
        return PatchSize(start, start + level::kBlockSize);
    }

    // The kind an element of "objects" compiles to, or 0 for one the format has no place for.
    static uint16_t ObjectKind(const CSettingsGroup& e)
    {
        if (Named(e, "group")) return KindGroup;
        return Named(e, "object") ? PictureKind(e) : 0;
    }
    // A group's children are made by their "type" alone, whatever the element's name.
    static uint16_t PictureKind(const CSettingsGroup& e)
    {
        const std::string& type = e.GetValue("type");
        return type == "image" ? KindImage : type == "clip" ? KindClip : 0;
    }

    bool Scene(const CSettingsGroup& e)
    {
        m_Scene = e.GetValue("id");
        m_Object.clear();
        const std::size_t start = Reserve(scene::kSize);
        PutId(start + scene::kId, m_Scene);
        Put32(start + scene::kFlags, ReadQuestFlags(e, "flags", CScene::kSceneFlags));
        // Held and said as the XML loaders hold and say them, so both forms build the same level.
        PutPoint(start + scene::kSizeXY, ReadQuestSize(e, "size"));
        PutPoint(start + scene::kOffsetXY, ReadQuestPos(e, "offset"));
        if (!PutText(Ansi(e, "script"), start + scene::kScript, true, "the scene script")) return false;

        uint32_t objects = 0;
        if (const CSettingsGroup* list = e.GetChildRef("objects"))
            for (const auto& child : list->GetChildren())
            {
                const uint16_t kind = ObjectKind(*child);
                if (!kind)
                {
                    Skip(*child);
                    continue;
                }
                // Incremented before the test, so the 65,536th object is refused before anything
                // of it is written and the count always fits its 16-bit field.
                if (++objects > 0xFFFF) return Refuse("more than 65,535 objects in the scene");
                if (!Object(*child, kind)) return false;
            }
        // Cleared so that an error after the last object, such as the size patch, does not name
        // that object; each area sets it again.
        m_Object.clear();
        uint32_t areas = 0;
        if (const CSettingsGroup* list = e.GetChildRef("areas", true))
        {
            const Nodes areaNodes = Walk(*list, "area");
            SkipOthers(*list, areaNodes);
            for (const CSettingsGroup* child : areaNodes)
            {
                if (++areas > 0xFFFF) return Refuse("more than 65,535 areas in the scene");
                if (!Object(*child, KindArea)) return false;
            }
        }
        Put16(start + scene::kObjectCount, uint16_t(objects));
        Put16(start + scene::kAreaCount, uint16_t(areas));
        return PatchSize(start, start + scene::kBlockSize);
    }

    bool Object(const CSettingsGroup& e, uint16_t kind)
    {
        m_Object = e.GetValue("id");
        // The common record (id, flags, kind, hint and four script sizes) comes first with its
        // strings right after it; the kind's own record follows those strings, where BuildCommon
        // in the builder returns.
        const std::size_t start = Reserve(common::kSize);
        PutId(start + common::kId, m_Object);
        Put32(start + common::kFlags, ReadQuestFlags(e, "object_flags", CBaseSceneObject::kObjectFlags));
        Put16(start + common::kKind, kind);
        if (!PutText(Ansi(e, "hint"), start + common::kHint, false, "the hint")) return false;
        static const char* const kScripts[common::kScriptCount] = {"s1", "s2", "s3", "s4"};
        for (int s = 0; s < common::kScriptCount; ++s)
            if (!PutText(Ansi(e, kScripts[s]), start + common::kScripts + 2 * s, false, "a script"))
                return false;

        switch (kind)
        {
        case KindGroup:
        {
            // The group record is reserved before its children, and its block size is measured
            // from this record rather than from the common record, so a reader skips from here
            // past every child.
            const std::size_t at = Reserve(group::kSize);
            uint32_t children = 0;
            // Each child's Object call overwrites m_Object; the saved id is restored after the
            // loop so a failing size patch names the group.
            const std::string groupId = m_Object;
            const Nodes list = Walk(e, "object");
            SkipOthers(e, list);
            for (const CSettingsGroup* child : list)
            {
                // Children are typed by their "type" value alone, so no child compiles to a group;
                // one of another type is warned about and not counted.
                const uint16_t childKind = PictureKind(*child);
                if (!childKind)
                {
                    Skip(*child);
                    continue;
                }
                ++children;
                if (!Object(*child, childKind)) return false;
            }
            m_Object = groupId;
            Put32(at + group::kChildCount, children);
            return PatchSize(at, at + group::kBlockSize);
        }
        case KindImage:
        case KindClip:
        {
            const std::size_t at = Reserve(kind == KindImage ? picture::kSize : picture::kClipSize);
            PutId(at + picture::kResourceId, e.GetValue(kind == KindImage ? "image_id" : "clip_id"));
            const ko::graphics::Color color = e.GetColor("color");
            // Stored as four 16-bit words in red, green, blue, alpha order; negative values keep
            // their bit pattern through the uint16_t cast, and the builder casts them back to
            // int16_t.
            const int16_t channels[4] = {color.red, color.green, color.blue, color.alpha};
            for (int c = 0; c < 4; ++c) Put16(at + picture::kColor + 2 * c, uint16_t(channels[c]));
            PutPoint(at + picture::kPos, ReadQuestPos(e, "offset"));
            PutPoint(at + picture::kSizeXY, ReadQuestSize(e, "size"));
            PutF(at + picture::kAngle, e.GetFloat("angle"));
            // Only the exact text "true" stores 1; any other value, or none, stores 0.
            if (kind == KindClip)
                m_Out[at + picture::kClipUseAlpha] = e.GetValue("use_alpha") == "true" ? 1 : 0;
            return true;
        }
        default: // area
        {
            // An area has no block size: a reader finds the next block from the point count, so
            // the points are appended right after this record, kPointSize bytes each.
            const std::size_t at = Reserve(area::kSize);
            PutPoint(at + area::kOffsetXY, e.GetPoint("offset"));
            PutPoint(at + area::kSizeXY, e.GetPoint("size"));
            PutF(at + area::kAngle, e.GetFloat("angle"));
            uint32_t points = 0;
            // Points as the area reads them: from the first "point" (depth first), its siblings of that name.
            const Nodes list = Walk(e, "point");
            SkipOthers(e, list);
            for (const CSettingsGroup* child : list)
            {
                // Siblings of the first point may carry other names; they are warned about and
                // left out of the count, so the count matches the points written.
                if (!Named(*child, "point"))
                {
                    Skip(*child);
                    continue;
                }
                PutPoint(Reserve(area::kPointSize), ReadQuestPos(*child, "offset"));
                ++points;
            }
            Put32(at + area::kPointCount, points);
            return true;
        }
        }
    }

    // The caller's vector, so the image is built directly in it and a Refuse leaves it empty.
    std::vector<uint8_t>& m_Out;
    std::string m_Level, m_Scene, m_Object;
    std::set<std::string> m_Skipped;
};

} // namespace

bool CompileQuest(const CSettingsGroup& document, std::vector<uint8_t>& out)
{
    return Compiler(out).Run(document);
}

} // namespace qe::image
