/*
 * Builds a group tree of font declarations from a declaration document through parser callbacks.
 * LoadContext keeps, for each nesting level, whether the element is a group, a font or skipped,
 * and the group it belongs to. A start tag adds a group or a font, attributes go to the group's id
 * or the newest font, and the end of a font's attributes logs a refused colour and drops a
 * repeated id. Load fetches the file from the game pack, and LoadText picks or creates the target
 * group.
 */
#include "core/resources/ResourceDeclarations.h"

#include <cstring>
#include <set>

#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/xml/XmlParser.h"

namespace ko
{
namespace core
{

namespace
{
enum class Kind
{
    Nothing,
    Group,
    Declaration
};

struct LoadContext
{
    CResourceDeclarations* target;
    Kind kinds[misc::kXmlMaxLevels];
    CResourceDeclarations* groups[misc::kXmlMaxLevels]; // the group, or the group holding the declaration
    // Lives for one LoadText call only, so a duplicate id is caught within one document but not
    // across separate loads.
    std::set<const InternedText*> declared;
    const char* file; // named in what is said of the declarations
};

bool InRange(int level)
{
    return level >= 0 && level < misc::kXmlMaxLevels;
}

void OnElementStart(void* context, misc::XmlRecord* records, int level)
{
    LoadContext* ctx = static_cast<LoadContext*>(context);
    if (!InRange(level)) return;
    // Each slot is cleared because siblings at the same depth reuse it.
    ctx->kinds[level] = Kind::Nothing;
    ctx->groups[level] = nullptr;
    if (level == 0)
    {
        ctx->kinds[0] = Kind::Group;
        // The root element counts as a group whatever its name, and it stands for the target.
        ctx->groups[0] = ctx->target;
        return;
    }
    // Only a group gives its children a meaning; anything inside a font or an unknown element is skipped.
    if (ctx->kinds[level - 1] != Kind::Group) return;
    CResourceDeclarations* parent = ctx->groups[level - 1];
    const misc::XmlSlice& name = records[level].name;
    if (misc::XmlNameIs(name, "group"))
    {
        // The pointer stored below stays valid while siblings are added, because groups live in a
        // std::list.
        parent->GetGroups().emplace_back();
        ctx->kinds[level] = Kind::Group;
        ctx->groups[level] = &parent->GetGroups().back();
    }
    else if (misc::XmlNameIs(name, "font"))
    {
        parent->GetDeclarations().emplace_back();
        ctx->kinds[level] = Kind::Declaration;
        // The font is reached later through its group's back(), so growth of the vector does not
        // leave a stale pointer.
        ctx->groups[level] = parent;
    }
}

void OnAttribute(void* context, misc::XmlRecord*, int level, misc::XmlSlice name, misc::XmlSlice value, int)
{
    LoadContext* ctx = static_cast<LoadContext*>(context);
    if (!InRange(level)) return;
    switch (ctx->kinds[level])
    {
    case Kind::Group:
        if (misc::XmlNameIs(name, "id"))
            ctx->groups[level]->SetId(CInternedString(std::string(value.data ? value.data : "", value.size)));
        break;
    case Kind::Declaration:
        ctx->groups[level]->GetDeclarations().back().SetAttribute(name, value);
        break;
    case Kind::Nothing:
        break;
    }
}

void OnAttributesDone(void* context, misc::XmlRecord*, int level)
{
    LoadContext* ctx = static_cast<LoadContext*>(context);
    if (!InRange(level) || ctx->kinds[level] != Kind::Declaration) return;
    std::vector<FontDeclaration>& declarations = ctx->groups[level]->GetDeclarations();
    FontDeclaration& declaration = declarations.back();
    declaration.OnAttributesDone();
    if (declaration.refusedColor)
        CLog::Instance().Print(
            "resdecl", LogWarning,
            "%s%sfont \"%s\" color=\"%s\" is no colour; the font's own, opaque white, is used", ctx->file,
            *ctx->file ? ": " : "", declaration.id.c_str(), ShortForLog(*declaration.refusedColor).c_str());
    // When an id is already seen, the later font is removed and the first one stays.
    if (!ctx->declared.insert(declaration.id.get()).second)
    {
        CLog::Instance().Print("resdecl", LogWarning, "Resource declaration \"%s\" already loaded.",
                               declaration.id.c_str());
        declarations.pop_back();
        // Its attributes are over; nothing below it can refer to it any more.
        ctx->kinds[level] = Kind::Nothing;
    }
}
} // namespace

CResourceDeclarations* CResourceDeclarations::FindGroup(const char* name, bool recursive)
{
    // A null name finds nothing.
    if (!name) return nullptr;
    for (CResourceDeclarations& group : m_Groups)
        if (group.m_Id == name) return &group;
    if (recursive)
        for (CResourceDeclarations& group : m_Groups)
            if (CResourceDeclarations* found = group.FindGroup(name, true)) return found;
    return nullptr;
}

void CResourceDeclarations::LoadText(const char* text, size_t length, const char* groupName, const char* file)
{
    CResourceDeclarations* target = this;
    // A null or empty group name loads into this group itself.
    bool named = groupName && *groupName;
    if (named)
    {
        target = FindGroup(groupName, false);
        if (!target)
        {
            m_Groups.emplace_back();
            target = &m_Groups.back();
        }
    }
    LoadContext ctx;
    ctx.target = target;
    ctx.file = file ? file : "";
    misc::ParseXml(text, length, &ctx, OnElementStart, OnAttribute, OnAttributesDone, nullptr, nullptr);
    // Setting the id after parsing makes the given name win over an id attribute on the root
    // element.
    if (named) target->SetId(CInternedString(groupName));
}

void CResourceDeclarations::Load(const char* path, const char* groupName)
{
    if (!path) return;
    CGamePack& pack = CGamePack::Instance();
    uint32_t size = 0;
    const void* data = pack.LoadFile(path, &size);
    if (!data) return;
    LoadText(static_cast<const char*>(data), size, groupName, path);
    // The buffer is released only after parsing has finished with it.
    pack.FreeFile(data);
}

} // namespace core
} // namespace ko
