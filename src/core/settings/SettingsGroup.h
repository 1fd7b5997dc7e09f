// One node of the settings tree: an XML element read from "game.xml" or a property file, with its
// attributes as values and its nested elements as children, some of them also indexed by a name.
#pragma once

#include "core/math/Color.h"
#include "core/text/String.h"
#include "core/math/Vector.h"

#include <boost/container/small_vector.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ko::core
{

class CSettingsGroup;
using SettingsGroupPtrT = std::shared_ptr<CSettingsGroup>;

// A group knows the shared pointer that owns it (when one does), so sharing it again never makes a
// second owner.
class CSettingsGroup : public std::enable_shared_from_this<CSettingsGroup>
{
public:
    CSettingsGroup() = default;
    explicit CSettingsGroup(const StringA88& id) : m_Id(id) {}
    explicit CSettingsGroup(const CInternedString& id) : m_Id(id) {}
    // A copy shares the children of the original (it holds them too) and belongs to no parent.
    CSettingsGroup(const CSettingsGroup& other);
    CSettingsGroup& operator=(const CSettingsGroup& other);
    virtual ~CSettingsGroup();

    // The process-wide group returned by the plain lookups when nothing is found. Never change it.
    static const CSettingsGroup& Empty();

    StringA88 GetId() const { return StringA88(m_Id.c_str(), m_Id.length()); }
    CSettingsGroup* GetParent() const { return m_Parent; }

    // Lookups: the Ref forms return null when nothing is found, the plain forms the empty group.
    const CSettingsGroup* GetChildRef(const StringA88& id, bool recursive = false) const;
    const CSettingsGroup& GetChild(const StringA88& id, bool recursive = false) const;
    const CSettingsGroup* GetNamedChildRef(const StringA88& name, bool recursive = false) const;
    const CSettingsGroup& GetNamedChild(const StringA88& name, bool recursive = false) const;
    // Whether child is held here under a name (it is then also one of the ordinary children).
    bool IsNamedChild(const CSettingsGroup* child) const;
    const CSettingsGroup* GetChildByAttributeRef(const StringA88& id, const StringA88& attribute,
                                                 const std::string& value, bool recursive = false) const;
    const CSettingsGroup& GetChildByAttribute(const StringA88& id, const StringA88& attribute,
                                              const std::string& value, bool recursive = false) const;
    const CSettingsGroup* GetFirstChildRef() const;
    const CSettingsGroup& GetFirstChild() const;
    const CSettingsGroup* GetNextSiblingRef() const;
    const CSettingsGroup& GetNextSibling() const;
    unsigned EnumChildren(const StringA88& id) const;
    const std::vector<SettingsGroupPtrT>& GetChildren() const { return m_Children; }

    bool IsValue(const StringA88& name) const;
    const std::string& GetValue(const StringA88& name) const;
    unsigned EnumAttributes() const { return static_cast<unsigned>(m_Values.size()); }
    StringA88 GetAttribute(unsigned index) const;

    // Typed reading. A Get converts the text or gives its default when the attribute is absent; a Read
    // assigns only when the attribute exists. A number that does not parse is logged and gives the
    // default (Get) or leaves the output unchanged (Read).
    bool GetBool(const StringA88& name) const;
    int GetInt(const StringA88& name) const;
    float GetFloat(const StringA88& name) const;
    const std::string& GetString(const StringA88& name) const { return GetValue(name); }
    std::u16string GetWString(const StringA88& name) const;
    ko::misc::Vector<float> GetPoint(const StringA88& name) const;
    ko::graphics::Color GetColor(const StringA88& name) const;
    void ReadBool(const StringA88& name, bool& value) const;
    void ReadInt(const StringA88& name, int& value) const;
    // The same read of a number, without the log line when the text is none: false, and value as it
    // was, so the caller can name the text with what it knows of it.
    bool TryReadInt(const StringA88& name, int& value) const;
    bool TryReadFloat(const StringA88& name, float& value) const;
    void ReadUInt(const StringA88& name, unsigned& value) const;
    void ReadFloat(const StringA88& name, float& value) const;
    void ReadOptionalValue(const StringA88& name, std::string& value) const;
    void ReadWString(const StringA88& name, std::u16string& value) const;
    void ReadPoint(const StringA88& name, ko::misc::Vector<float>& value) const;
    void ReadFixedString(const StringA88& name, StringA88& value) const;

    // Groups nest at most this deep: the copy, the searches and the release of a tree recurse.
    static constexpr int MaxDepth = 256;

    // A walk over a tree (a copy, a search, a window's load) reaches at most this many groups where groups
    // are shared, counting each path to a group in several lists again: far beyond any game's shared
    // settings, and short of a load that never ends. A tree without shared groups is walked once per
    // group, as large as its file.
    static constexpr int MaxWalk = 100000;

    // Appends child (and indexes it under name when name is not empty). A child that is this group or
    // holds it would make a cycle and is refused; one that would nest groups deeper than MaxDepth is
    // refused and logged. A child may sit in several groups' lists (the parent link names the last); the
    // depth counts every one of them, and where groups are shared (the child, a group under it or one
    // above this one), a child that would take a walk from a group above past MaxWalk is refused and
    // logged.
    void AddChild(const SettingsGroupPtrT& child, const StringA88& name = StringA88());
    void RemoveChild(const CSettingsGroup& child);
    // Adds a value; an existing value of the same name stays and is the one lookups find.
    void AddValue(const StringA88& name, const std::string& value);
    void AddValue(const char* name, const char* value);
    void AddValue(const CInternedString& name, const CSettingsRefCountedConstString& value);
    // Deep copy into target: id, then copies of the children appended (named ones stay named), then values.
    void CopyTo(CSettingsGroup& target) const;

private:
    // The XML loader builds values in place and sorts them once per element.
    friend struct SettingsXmlLoader;
    using Value = std::pair<CInternedString, CSettingsRefCountedConstString>;
    using Named = std::pair<CInternedString, SettingsGroupPtrT>;

    // The order values are kept in: by name, byte by byte. Names are short and mostly differ in their
    // first bytes, and a window's load looks up tens of thousands of them, so the compare is inline.
    static bool NameLess(std::string_view a, std::string_view b) noexcept
    {
        const std::size_t n = a.size() < b.size() ? a.size() : b.size();
        for (std::size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
        return a.size() < b.size();
    }

    using HolderList = boost::container::small_vector<CSettingsGroup*, 1>;

    const Value* FindValue(const StringA88& name) const;
    // Levels of groups from this one down, at most limit + 1; cycle tells whether target lies among them,
    // shared whether a group below this one sits in several lists.
    int LevelsFrom(const CSettingsGroup* target, int limit, bool& cycle, bool& shared) const;
    // Appends child with no check.
    void Link(const SettingsGroupPtrT& child, const StringA88& name);
    // Whether adding child here would take a walk from some group above past MaxWalk.
    bool WalkWouldPassBound(const CSettingsGroup& child) const;
    void AddHolder(CSettingsGroup* holder) { m_Holders.push_back(holder); }
    // This group left one entry of holder's children list.
    void DropHolder(const CSettingsGroup* holder);

    CInternedString m_Id;
    CSettingsGroup* m_Parent = nullptr;
    std::vector<SettingsGroupPtrT> m_Children;
    std::vector<Named> m_Named;
    std::vector<Value> m_Values;
    mutable size_t m_IndexHint = 0; // likely position in the parent's list, for sibling walks
    // The groups whose children lists hold this one, once per entry, whether or not the parent link
    // still names them: the walk up for the depth.
    HolderList m_Holders;
};

// A group held while native code reads it across calls that may run scripts (a load): it shares the
// group with the tree that owns it, so a script that takes the group out of its tree meanwhile cannot
// free it. A group no shared pointer owns (the empty group, the application's root, a caller's own) is
// not a script's to free and is pointed at as it is.
using HeldGroupPtrT = std::shared_ptr<const CSettingsGroup>;
HeldGroupPtrT HeldGroup(const CSettingsGroup& group);

// ParseColor: "" gives all channels 0; "#a r g b" reads up to four 16-bit numbers (alpha first; missing
// ones stay 255); anything else is the signed decimal packed 0xAARRGGBB value.
ko::graphics::Color ParseColor(const std::string& text);

} // namespace ko::core
