// The listing of what a bound state exposes under one table, walked from its registered classes and
// functions.
#include "lua/binding/ApiListing.h"

#include "lua/binding/Host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace mluabind::i
{

// Writes a readable name for the type to out. A class the host has registered is named from its
// declaration; any other type falls back to its runtime type name with namespaces stripped and the
// standard string spellings shortened.
void NoteClass(CHost* host, TypeKey key, const std::type_info& type, std::string& out)
{
    if (const GenericClass* cls = host ? host->FindClassByType(key) : nullptr)
    {
        // A registered class whose full name starts with "ko." or equals its short name is written
        // by its short name; any other registered class keeps its full dotted name.
        const bool framework = cls->FullName.compare(0, 3, "ko.") == 0 || cls->FullName == cls->ShortName;
        out += framework ? cls->ShortName : cls->FullName;
        return;
    }
    // Namespaces say nothing a script could use: Vector<short>, not ko::misc::Vector<short>.
    std::string name = TypeNameOf(type);
    // Longer prefixes come first, so "ko::misc::anim::" goes whole instead of "ko::misc::" leaving
    // "anim::" behind. Every occurrence is erased, template arguments included:
    // "ko::misc::Vector<ko::core::X>" becomes "Vector<X>".
    for (const char* ns : {"ko::misc::anim::", "ko::misc::", "ko::core::", "ko::graphics::", "ko::gui::",
                           "ko::sound::", "ko::lua::", "ko::"})
        for (std::size_t at; (at = name.find(ns)) != std::string::npos;) name.erase(at, std::strlen(ns));
    // The standard library's spelled-out names as written in code.
    const std::pair<const char*, const char*> spelled[] = {
        {"std::__cxx11::basic_string<char16_t, std::char_traits<char16_t>, std::allocator<char16_t> >",
         "std::u16string"},
        {"std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >", "std::string"},
        {", std::allocator<std::u16string> >", ">"},
        {", std::allocator<std::u16string > >", ">"},
        {", std::allocator<std::string> >", ">"},
        {", std::allocator<std::string > >", ">"}};
    // Order matters: the string spellings are rewritten first, so the allocator patterns that
    // mention std::string can then match. A vector of strings becomes "std::vector<std::string,
    // std::allocator<std::string> >", and dropping the allocator leaves
    // "std::vector<std::string>". Both spacings before the closing bracket are covered.
    for (const auto& [from, to] : spelled)
        for (std::size_t at; (at = name.find(from)) != std::string::npos;)
            name.replace(at, std::strlen(from), to);
    out += name;
}

} // namespace mluabind::i

namespace ko::lua
{
namespace
{
using namespace mluabind;
using namespace mluabind::i;

// Key that marks a table as a class table; WalkTable reads it to tell classes apart and never
// lists it as a value.
const char* const ClassTag = "__MLUABIND_LUANAMESPACEDESCRIPTIONTAG";

// With no builder the argument list shows as "?", which keeps unknown arguments apart from an
// empty list "()".
std::string Notes(CHost& host, SignatureBuilder builder)
{
    std::string out;
    if (builder)
        builder(&host, out);
    else
        out = "?";
    return out;
}

// Gives nothing when there is no builder or it writes nothing; otherwise the text prefixed with "
// -> ".
std::string ResultOf(CHost& host, SignatureBuilder builder)
{
    std::string out;
    if (builder) builder(&host, out);
    return out.empty() ? out : " -> " + out;
}

// Empty when no kind builder was declared, so such a member matches neither "view" nor "unset" in
// Selected.
std::string KindOf(CHost& host, SignatureBuilder kind)
{
    std::string out;
    if (kind) kind(&host, out);
    return out;
}

// A result that is a view no policy looks after.
bool IsUnheld(CHost& host, SignatureBuilder kind, const GenericMethodPolicy* policy)
{
    // True only with no policy and a kind text of exactly "view".
    return !policy && KindOf(host, kind) == "view";
}

// Each policy appends its own note with a leading space, as StateViewPolicy's " gone-on-close"; no
// policy gives an empty string.
std::string PolicyOf(const GenericMethodPolicy* policy)
{
    std::string out;
    if (policy) policy->Note(out);
    return out;
}

// The value at the top of the stack as a listing writes it.
std::string ValueText(lua_State* L, int index)
{
    switch (lua_type(L, index))
    {
    case LUA_TNUMBER:
    {
        const lua_Number v = lua_tonumber(L, index);
        char text[64];
        // %.14g trims double rounding noise: 0.1 + 0.2 prints as "0.3", and whole numbers such as
        // 3 print without a decimal point.
        std::snprintf(text, sizeof(text), "%.14g", v);
        return text;
    }
    case LUA_TBOOLEAN:
        return lua_toboolean(L, index) ? "true" : "false";
    case LUA_TSTRING:
        return std::string("\"") + lua_tostring(L, index) + "\"";
    case LUA_TUSERDATA:
        // A bound object shows its constness, class short name and whether Lua owns it, as "const
        // <ShortName> view"; any other userdata is just "userdata".
        if (ObjectHolder* h = ToHolder(L, index))
        {
            std::string out = h->isConst ? "const " : "";
            out += h->cls->ShortName;
            out += h->owned ? " owned" : " view";
            return out;
        }
        return "userdata";
    case LUA_TNIL:
        return "nil";
    // Remaining types (function, table, thread, light userdata) show by their Lua type name.
    default:
        return lua_typename(L, lua_type(L, index));
    }
}

class Lister
{
public:
    // What a listing lists: everything, the results that are views no policy looks after, or the
    // classes and results whose kind was never declared.
    enum Mode
    {
        All,
        Unheld,
        UnknownKinds
    };
    // Both filtered modes set m_UnheldOnly, which suppresses the table header, constants, plain
    // Lua extras and lookups. The skip list is copied into a set for lookup by first name segment.
    Lister(CHost& host, const std::string& table, const std::vector<std::string>& skip,
           const std::vector<std::string>& lookups, Mode mode = All)
        : m_Host(host), L(host.GetState()), m_Table(table), m_Skip(skip.begin(), skip.end()),
          m_Lookups(lookups), m_UnheldOnly(mode != All), m_Mode(mode)
    {
        // "_G" means the global table itself: there is no prefix, and only placements without a
        // dot belong to it.
        m_Globals = table == "_G";
        m_Prefix = m_Globals ? "" : table + ".";
    }

    // Protected: the reads go through the scripts' metamethods, which may raise (the listing then ends
    // there, with the error reported).
    std::vector<std::string> Run()
    {
        // When a metamethod raises, the lines gathered up to that point are still returned.
        m_Host.RunProtected([this](lua_State*) { Walk(); });
        return m_Lines;
    }

private:
    void Walk()
    {
        const int top = lua_gettop(L);
        // A missing path, or one that is not a table, yields an empty listing without even the
        // "table" header.
        if (!m_Globals && (!PushGlobalByPath(L, m_Table.c_str()) || !lua_istable(L, -1)))
        {
            lua_settop(L, top);
            return;
        }
        lua_settop(L, top);
        if (!m_UnheldOnly) m_Lines.push_back("table " + m_Table);
        // Placements come in the host's order. Each relative name goes into m_Seen so that
        // WalkTable does not list it a second time as a plain value.
        for (const CHost::Placement& p : m_Host.Placements())
        {
            std::string rel;
            if (!Relative(p.fullName, rel)) continue;
            m_Seen.insert(rel);
            if (p.kind == CHost::Placement::Class)
                ListClass(rel, *static_cast<const GenericClass*>(p.item));
            else if (p.kind == CHost::Placement::Function)
            {
                const auto* f = static_cast<const GenericFunction*>(p.item);
                // In the filtered modes a function appears only when Selected accepts its result
                // kind and policy.
                if (!m_UnheldOnly || Selected(f->ResultKind, f->Policy))
                    m_Lines.push_back("function " + rel + "(" + Notes(m_Host, f->Notes) + ")" +
                                      ResultOf(m_Host, f->ResultNote) + PolicyOf(f->Policy));
            }
            else if (!m_UnheldOnly)
                m_Lines.push_back("const " + rel + " = " + GlobalValue(p.fullName));
        }
        if (!m_Globals && !m_UnheldOnly)
        {
            // What the state holds besides the declarations: plain Lua values and functions.
            PushGlobalByPath(L, m_Table.c_str());
            std::vector<std::string> extra;
            // Extras are collected from depth 0, sorted, and appended after every declaration; the
            // lookups follow them.
            WalkTable(lua_gettop(L), "", false, extra, 0);
            std::sort(extra.begin(), extra.end());
            m_Lines.insert(m_Lines.end(), extra.begin(), extra.end());
            ListLookups(lua_gettop(L));
        }
        lua_settop(L, top);
    }

    // With table "ko", "ko.gui.CWindow" gives rel "gui.CWindow", dropped if "gui" is skipped. A
    // name with no further dot, such as "ko.Foo", is kept even when it is in the skip list. The
    // trailing dot in the prefix stops "kolib.X" from matching.
    bool Relative(const std::string& fullName, std::string& rel) const
    {
        if (m_Globals)
        {
            if (fullName.find('.') != std::string::npos) return false;
            rel = fullName;
            return true;
        }
        if (fullName.compare(0, m_Prefix.size(), m_Prefix) != 0) return false;
        rel = fullName.substr(m_Prefix.size());
        const std::string first = rel.substr(0, rel.find('.'));
        return rel.find('.') == std::string::npos || m_Skip.count(first) == 0;
    }

    // Values the table answers through its metatable only.
    void ListLookups(int index)
    {
        // lua_getfield goes through __index while lua_rawget does not, so a name is listed only
        // when the raw read is nil and the normal read is not. The normal result sits at -2 and
        // the raw one at -1.
        for (const std::string& name : m_Lookups)
        {
            lua_getfield(L, index, name.c_str());
            lua_pushstring(L, name.c_str());
            lua_rawget(L, index);
            if (lua_isnil(L, -1) && !lua_isnil(L, -2))
                m_Lines.push_back("const " + name + " = " + ValueText(L, -2));
            lua_pop(L, 2);
        }
    }

    std::string GlobalValue(const std::string& fullName)
    {
        const int top = lua_gettop(L);
        // Resolves the full dotted path again, giving "nil" when it cannot, and restores the stack
        // either way.
        std::string text = PushGlobalByPath(L, fullName.c_str()) ? ValueText(L, -1) : "nil";
        lua_settop(L, top);
        return text;
    }

    void ListClass(const std::string& rel, const GenericClass& cls)
    {
        if (m_UnheldOnly)
        {
            // In UnknownKinds mode the class line itself appears only when its kind is unset. In
            // Unheld mode only matching members are listed.
            if (m_Mode == UnknownKinds && cls.GetKind() == Kind::Unset) m_Lines.push_back("class " + rel);
            ListUnheldMembers(rel, cls.Methods(), "method ");
            ListUnheldMembers(rel, cls.Operators(), "op ");
            return;
        }
        // Lines appear in a fixed order: class, sorted bases, constants, constructors, methods,
        // properties, operators.
        m_Lines.push_back("class " + rel + " (" + KindName(cls.GetKind()) + ")");
        std::vector<std::string> bases;
        for (const auto& link : cls.Bases())
        {
            // A base whose target class cannot be found shows as "?".
            const GenericClass* target = link.second->PeekTargetGenericClass(&m_Host);
            bases.push_back("base " + rel + " : " + (target ? target->ShortName : std::string("?")));
        }
        std::sort(bases.begin(), bases.end());
        m_Lines.insert(m_Lines.end(), bases.begin(), bases.end());
        for (const auto& c : cls.Constants())
            m_Lines.push_back("const " + rel + "." + c.first + " = " +
                              GlobalValue(cls.FullName + "." + c.first));
        for (const CustomClass::Constructor* c : cls.Constructors())
            m_Lines.push_back("ctor " + rel + "(" + Notes(m_Host, c->notes) + ")" + (c->copy ? " copy" : "") +
                              PolicyOf(c->policy));
        std::vector<const GenericMethod*> methods;
        for (const auto& m : cls.Methods()) methods.push_back(m.second);
        // Methods are sorted by their Order field rather than by the container's order; operators
        // below are sorted the same way.
        std::sort(methods.begin(), methods.end(),
                  [](const GenericMethod* a, const GenericMethod* b) { return a->Order < b->Order; });
        for (const GenericMethod* m : methods) m_Lines.push_back("method " + rel + "." + Member(*m));
        for (const auto& p : cls.Properties())
            m_Lines.push_back("prop " + rel + "." + p.first + ": " + Notes(m_Host, p.second->TypeNote) +
                              (p.second->Writable ? " rw" : " ro"));
        std::vector<const GenericMethod*> operators;
        for (const auto& o : cls.Operators()) operators.push_back(o.second);
        std::sort(operators.begin(), operators.end(),
                  [](const GenericMethod* a, const GenericMethod* b) { return a->Order < b->Order; });
        for (const GenericMethod* o : operators) m_Lines.push_back("op " + rel + "." + Member(*o));
    }

    template <class List> void ListUnheldMembers(const std::string& rel, const List& list, const char* kind)
    {
        std::vector<const GenericMethod*> members;
        for (const auto& m : list)
            if (Selected(m.second->ResultKind, m.second->Policy)) members.push_back(m.second);
        std::sort(members.begin(), members.end(),
                  [](const GenericMethod* a, const GenericMethod* b) { return a->Order < b->Order; });
        for (const GenericMethod* m : members) m_Lines.push_back(kind + rel + "." + Member(*m));
    }

    // Unheld mode selects unheld views. UnknownKinds compares the kind text with "unset", while
    // classes are tested against Kind::Unset.
    bool Selected(SignatureBuilder kind, const GenericMethodPolicy* policy)
    {
        return m_Mode == Unheld ? IsUnheld(m_Host, kind, policy) : KindOf(m_Host, kind) == "unset";
    }

    std::string Member(const GenericMethod& m)
    {
        // Gives Name(args), then " const" when it applies, then " -> result" and any policy note.
        return m.Name + "(" + Notes(m_Host, m.Notes) + ")" + (m.IsConst ? " const" : "") +
               ResultOf(m_Host, m.ResultNote) + PolicyOf(m.Policy);
    }

    // Lists the values of the table at index that no declaration accounts for.
    void WalkTable(int index, const std::string& path, bool inClass, std::vector<std::string>& out, int depth)
    {
        // Tables nested deeper than eight levels below the start are cut off silently, which also
        // bounds cycles of tables.
        if (depth > 8) return;
        // Only string keys are gathered, and they are gathered before any value is pushed, so
        // lua_next is never disturbed and the output comes out sorted.
        std::vector<std::string> keys;
        lua_pushnil(L);
        while (lua_next(L, index) != 0)
        {
            if (lua_type(L, -2) == LUA_TSTRING) keys.push_back(lua_tostring(L, -2));
            lua_pop(L, 1);
        }
        std::sort(keys.begin(), keys.end());
        for (const std::string& key : keys)
        {
            if (key == ClassTag) continue;
            const std::string rel = path.empty() ? key : path + "." + key;
            // The skip list applies only to the first level.
            if (path.empty() && m_Skip.count(key)) continue;
            lua_getfield(L, index, key.c_str());
            const int value = lua_gettop(L);
            const bool seen = m_Seen.count(rel) != 0;
            if (lua_istable(L, value))
            {
                lua_getfield(L, value, ClassTag);
                const bool isClass = !lua_isnil(L, -1);
                lua_pop(L, 1);
                lua_pushnil(L);
                // lua_next pushes a key and a value only when the table has entries; these two are
                // popped, and an empty table pushes nothing.
                const bool empty = lua_next(L, value) == 0;
                if (!empty) lua_pop(L, 2);
                // An empty undeclared table gets its own line. Any other table is walked, declared
                // ones included, so undeclared values beneath them still appear.
                if (empty && !seen)
                    out.push_back("table " + rel);
                else
                    WalkTable(value, rel, isClass, out, depth + 1);
            }
            else if (!seen && !(inClass && lua_type(L, value) == LUA_TNUMBER))
            {
                if (lua_isfunction(L, value))
                    out.push_back("function " + rel + " (lua)");
                else
                    out.push_back("const " + rel + " = " + ValueText(L, value));
            }
            // Drops the value and anything above it, so the stack is back to its level before this
            // key.
            lua_settop(L, value - 1);
        }
    }

    CHost& m_Host;
    lua_State* L;
    std::string m_Table;
    std::string m_Prefix;
    bool m_Globals = false;
    std::set<std::string> m_Skip;
    std::vector<std::string> m_Lookups;
    // Relative names of every placement, which WalkTable consults to avoid listing them again.
    std::set<std::string> m_Seen;
    std::vector<std::string> m_Lines;
    bool m_UnheldOnly = false;
    Mode m_Mode = All;
};

} // namespace

std::vector<std::string> ListApi(mluabind::CHost& host, const std::string& table,
                                 const std::vector<std::string>& skip,
                                 const std::vector<std::string>& lookups)
{
    // Only the full listing takes lookups; the two filtered listings pass none.
    return Lister(host, table, skip, lookups).Run();
}

std::vector<std::string> ListUnheldResults(mluabind::CHost& host, const std::string& table,
                                           const std::vector<std::string>& skip)
{
    return Lister(host, table, skip, {}, Lister::Unheld).Run();
}

std::vector<std::string> ListUnknownKinds(mluabind::CHost& host, const std::string& table,
                                          const std::vector<std::string>& skip)
{
    return Lister(host, table, skip, {}, Lister::UnknownKinds).Run();
}

} // namespace ko::lua
