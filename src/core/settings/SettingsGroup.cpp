/*
 * Implements the settings tree: each group holds its ordered children as shared pointers, an
 * optional index of some of them under names, and its attribute values sorted by name. Lookups
 * hand back the shared Empty() group or an empty text when nothing matches, so callers can chain
 * them without null checks. Numeric readers demand the whole text be a number and parse it without
 * any locale; a failure is logged, once per file, value and text when the group's file is known. A
 * child may sit in several lists, and each list's owner is recorded in the child's holder list.
 * Before linking, AddChild uses those records to refuse cycles, over-deep nesting and walks that
 * sharing would make too long; CopyTo copies without recursion.
 */
#include "core/settings/SettingsGroup.h"

#include <cerrno>
#include <cstdlib>

#include "core/log/Log.h"
#include "core/log/RefusalWatch.h"
#include "core/memory/TreeLevels.h"
#include "core/settings/Settings.h"
#include "core/text/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace ko::core
{
namespace
{

const std::string& EmptyText()
{
    // Function-local static, so GetValue can return a reference for a missing name that never
    // dangles.
    static const std::string empty;
    return empty;
}

inline std::string_view View(const CInternedString& s)
{
    // Names are compared by content and length as views, so no std::string is built for a lookup.
    return std::string_view(s.c_str(), s.length());
}
template <unsigned N> inline std::string_view View(const String<char, N>& s)
{
    return std::string_view(s.c_str(), s.length());
}

// The text minus one leading '+', which stream extraction accepts and from_chars does not.
std::string_view WithoutPlus(const std::string& text)
{
    std::string_view v(text);
    // Only a plus followed by something other than a minus is stripped. "+5" becomes "5"; "+-5"
    // and a lone "+" stay as they are and then fail to parse.
    if (v.size() > 1 && v[0] == '+' && v[1] != '-') v.remove_prefix(1);
    return v;
}

template <typename T> bool ParseWhole(const std::string& text, T& out)
{
    const std::string_view v = WithoutPlus(text);
    T value{};
    // from_chars skips no whitespace, so " 12" fails. A value out of range gives
    // result_out_of_range and is refused rather than clamped.
    const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), value);
    // The whole text must be consumed: for "12abc", end stops at 'a', so the text is refused and
    // out keeps its old value.
    if (error != std::errc() || end != v.data() + v.size()) return false;
    out = value;
    return true;
}

// Stream extraction reads no "nan", "inf" or "infinity", which from_chars accepts: those are refused like
// any other text that is not a number, so settings never hold non-finite values.
template <> bool ParseWhole<float>(const std::string& text, float& out)
{
    const std::string_view v = WithoutPlus(text);
    float value = 0;
    const auto [end, error] =
        std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::general);
    if (error != std::errc() || end != v.data() + v.size() || !std::isfinite(value)) return false;
    out = value;
    return true;
}

void LogNotANumber(const CSettingsGroup& group, const StringA88& name, const std::string& text)
{
    const std::string shown = ShortForLog(text);
    const std::string file = CSettings::FileOf(group);
    // A group with no known file can't be keyed per file, so its warning is printed each time.
    if (file.empty())
    {
        CLog::Instance().Print("core", LogWarning, "settings value %s=\"%s\" of %s is not a number",
                               name.c_str(), shown.c_str(), group.GetId().c_str());
        return;
    }
    // Read again and again (a level's save at every start of the level): said once.
    if (!CLog::Instance().IsFirstReport("not a number", file + " " + group.GetId().c_str() + " " +
                                                            name.c_str() + "=" + shown))
        return;
    CLog::Instance().Print("core", LogWarning, "%s: settings value %s=\"%s\" of %s is not a number",
                           file.c_str(), name.c_str(), shown.c_str(), group.GetId().c_str());
}

// Empty text gives 0; a text that does not parse is logged and leaves value as it was.
template <typename T>
bool ConvertNumber(const CSettingsGroup& group, const StringA88& name, const std::string& text, T& value)
{
    if (text.empty())
    {
        value = 0;
        return true;
    }
    if (ParseWhole(text, value)) return true;
    // ParseWhole writes only on success, so a bad text leaves value as the caller had it: 0 for
    // GetInt, the earlier value for ReadInt.
    LogNotANumber(group, name, text);
    return false;
}

} // namespace

CSettingsGroup::CSettingsGroup(const CSettingsGroup& other)
    : std::enable_shared_from_this<CSettingsGroup>(), m_Id(other.m_Id), m_Children(other.m_Children),
      m_Named(other.m_Named), m_Values(other.m_Values)
{
    // Children are not cloned. The copy shares the source's child objects and records itself as
    // one more holder of each.
    for (const SettingsGroupPtrT& child : m_Children) child->AddHolder(this);
}

CSettingsGroup& CSettingsGroup::operator=(const CSettingsGroup& other)
{
    if (this != &other)
    {
        // Let go of the old children while they surely live: the new list may free them.
        for (const SettingsGroupPtrT& child : m_Children) child->DropHolder(this);
        m_Id = other.m_Id;
        m_Children = other.m_Children;
        m_Named = other.m_Named;
        m_Values = other.m_Values;
        // Registers this group as a holder of each new child, balancing the drops above.
        for (const SettingsGroupPtrT& child : m_Children) child->AddHolder(this);
    }
    return *this;
}

CSettingsGroup::~CSettingsGroup()
{
    // The whole subtree's texts are released as one batch: the pool collects at most once, at the end,
    // instead of again and again while a large tree goes.
    CSettingsRefCountedConstString::ReleaseBatch batch;
    for (const SettingsGroupPtrT& child : m_Children)
    {
        child->DropHolder(this);
        // A shared child may record another group as its parent; only a parent pointer that names
        // this group is cleared.
        if (child->m_Parent == this) child->m_Parent = nullptr;
    }
    m_Children.clear();
    m_Named.clear();
    m_Values.clear();
}

const CSettingsGroup& CSettingsGroup::Empty()
{
    // Allocated and never deleted, so the sentinel never runs a destructor at exit and references
    // to it stay valid through static destruction.
    static const CSettingsGroup* empty = new CSettingsGroup();
    return *empty;
}

HeldGroupPtrT HeldGroup(const CSettingsGroup& group)
{
    if (HeldGroupPtrT shared = group.weak_from_this().lock()) return shared;
    // No owner to share: an alias that points at the group and keeps nothing.
    return HeldGroupPtrT(HeldGroupPtrT(), &group);
}

// ---- lookups ----

const CSettingsGroup* CSettingsGroup::GetChildRef(const StringA88& id, bool recursive) const
{
    const std::string_view want = View(id);
    // Depth-first: a child's subtree is searched before the next sibling. With children A (holding
    // a B) and then B, a recursive search for B returns the B inside A.
    for (const SettingsGroupPtrT& child : m_Children)
    {
        if (View(child->m_Id) == want) return child.get();
        if (recursive)
            if (const CSettingsGroup* found = child->GetChildRef(id, true)) return found;
    }
    return nullptr;
}

const CSettingsGroup& CSettingsGroup::GetChild(const StringA88& id, bool recursive) const
{
    const CSettingsGroup* found = GetChildRef(id, recursive);
    return found ? *found : Empty();
}

const CSettingsGroup* CSettingsGroup::GetNamedChildRef(const StringA88& name, bool recursive) const
{
    const std::string_view want = View(name);
    // Only the name index is searched, and recursion goes down through named children only;
    // unnamed children and their subtrees are never reached.
    for (const Named& entry : m_Named)
    {
        if (View(entry.first) == want) return entry.second.get();
        if (recursive)
            if (const CSettingsGroup* found = entry.second->GetNamedChildRef(name, true)) return found;
    }
    return nullptr;
}

const CSettingsGroup& CSettingsGroup::GetNamedChild(const StringA88& name, bool recursive) const
{
    const CSettingsGroup* found = GetNamedChildRef(name, recursive);
    return found ? *found : Empty();
}

bool CSettingsGroup::IsNamedChild(const CSettingsGroup* child) const
{
    for (const Named& entry : m_Named)
        if (entry.second.get() == child) return true;
    return false;
}

const CSettingsGroup* CSettingsGroup::GetChildByAttributeRef(const StringA88& id, const StringA88& attribute,
                                                             const std::string& value, bool recursive) const
{
    const std::string_view want = View(id);
    // A child whose id matches but whose attribute doesn't is still searched below when recursive.
    for (const SettingsGroupPtrT& child : m_Children)
    {
        if (View(child->m_Id) == want)
            if (const Value* v = child->FindValue(attribute); v && v->second.str() == value)
                return child.get();
        if (recursive)
            if (const CSettingsGroup* found = child->GetChildByAttributeRef(id, attribute, value, true))
                return found;
    }
    return nullptr;
}

const CSettingsGroup& CSettingsGroup::GetChildByAttribute(const StringA88& id, const StringA88& attribute,
                                                          const std::string& value, bool recursive) const
{
    const CSettingsGroup* found = GetChildByAttributeRef(id, attribute, value, recursive);
    return found ? *found : Empty();
}

const CSettingsGroup* CSettingsGroup::GetFirstChildRef() const
{
    return m_Children.empty() ? nullptr : m_Children.front().get();
}

const CSettingsGroup& CSettingsGroup::GetFirstChild() const
{
    const CSettingsGroup* first = GetFirstChildRef();
    return first ? *first : Empty();
}

const CSettingsGroup* CSettingsGroup::GetNextSiblingRef() const
{
    // A group with no parent, or with an empty id, reports no next sibling.
    if (!m_Parent || m_Id.empty()) return nullptr;
    const std::vector<SettingsGroupPtrT>& list = m_Parent->m_Children;
    size_t at = m_IndexHint;
    // m_IndexHint caches the group's position in its parent's list, but a removal shifts later
    // entries, so it is checked first. A stale hint falls back to a linear search that refreshes
    // it.
    if (at >= list.size() || list[at].get() != this)
    {
        auto it = std::find_if(list.begin(), list.end(),
                               [this](const SettingsGroupPtrT& p) { return p.get() == this; });
        if (it == list.end()) return nullptr;
        at = static_cast<size_t>(it - list.begin());
        m_IndexHint = at;
    }
    if (at + 1 >= list.size()) return nullptr;
    const CSettingsGroup* next = list[at + 1].get();
    // The next group's hint is set here, so walking siblings one after another checks each hint in
    // constant time.
    next->m_IndexHint = at + 1;
    return next;
}

const CSettingsGroup& CSettingsGroup::GetNextSibling() const
{
    const CSettingsGroup* next = GetNextSiblingRef();
    return next ? *next : Empty();
}

unsigned CSettingsGroup::EnumChildren(const StringA88& id) const
{
    // An empty id counts every child.
    if (id.empty()) return static_cast<unsigned>(m_Children.size());
    const std::string_view want = View(id);
    unsigned n = 0;
    for (const SettingsGroupPtrT& child : m_Children)
        if (View(child->m_Id) == want) ++n;
    return n;
}

// ---- values ----

const CSettingsGroup::Value* CSettingsGroup::FindValue(const StringA88& name) const
{
    const std::string_view want = View(name);
    auto it = std::lower_bound(m_Values.begin(), m_Values.end(), want,
                               [](const Value& v, std::string_view n) { return NameLess(View(v.first), n); });
    // Equality is tested as neither name being less than the other under NameLess.
    if (it == m_Values.end() || NameLess(want, View(it->first))) return nullptr;
    return &*it;
}

bool CSettingsGroup::IsValue(const StringA88& name) const
{
    return FindValue(name) != nullptr;
}

const std::string& CSettingsGroup::GetValue(const StringA88& name) const
{
    const Value* v = FindValue(name);
    return v ? v->second.str() : EmptyText();
}

StringA88 CSettingsGroup::GetAttribute(unsigned index) const
{
    // Attributes are indexed in sorted name order, not the order they were added in. An index past
    // the end gives an empty name.
    if (index >= m_Values.size()) return StringA88();
    const CInternedString& name = m_Values[index].first;
    return StringA88(name.c_str(), name.length());
}

bool CSettingsGroup::GetBool(const StringA88& name) const
{
    // Only the exact text "true" counts; "True", "1" or "yes" read as false.
    return GetValue(name) == "true";
}

int CSettingsGroup::GetInt(const StringA88& name) const
{
    // A missing name or an unparsable text both give 0; only the unparsable text is logged.
    int value = 0;
    if (const Value* v = FindValue(name)) ConvertNumber(*this, name, v->second.str(), value);
    return value;
}

float CSettingsGroup::GetFloat(const StringA88& name) const
{
    float value = 0;
    if (const Value* v = FindValue(name)) ConvertNumber(*this, name, v->second.str(), value);
    return value;
}

std::u16string CSettingsGroup::GetWString(const StringA88& name) const
{
    return AnsiToWide(GetValue(name));
}

ko::misc::Vector<float> CSettingsGroup::GetPoint(const StringA88& name) const
{
    ko::misc::Vector<float> point;
    ReadPoint(name, point);
    return point;
}

ko::graphics::Color CSettingsGroup::GetColor(const StringA88& name) const
{
    const Value* v = FindValue(name);
    // A missing name gives an all-zero colour; a present one goes through ParseColor below,
    // warnings included.
    return v ? ParseColor(v->second.str()) : ko::graphics::Color(0, 0, 0, 0);
}

void CSettingsGroup::ReadBool(const StringA88& name, bool& value) const
{
    // A missing name leaves value as it was; any present text other than "true" sets false.
    if (const Value* v = FindValue(name)) value = v->second.str() == "true";
}

void CSettingsGroup::ReadInt(const StringA88& name, int& value) const
{
    if (const Value* v = FindValue(name)) ConvertNumber(*this, name, v->second.str(), value);
}

namespace
{
template <typename T> bool TryConvert(const std::string* text, T& value)
{
    // Unlike ConvertNumber, nothing is logged. A missing name succeeds and leaves value untouched,
    // an empty text gives 0, and bad text returns false.
    if (!text) return true;
    if (text->empty())
    {
        value = 0;
        return true;
    }
    return ParseWhole(*text, value);
}
} // namespace

bool CSettingsGroup::TryReadInt(const StringA88& name, int& value) const
{
    const Value* v = FindValue(name);
    return TryConvert(v ? &v->second.str() : nullptr, value);
}

bool CSettingsGroup::TryReadFloat(const StringA88& name, float& value) const
{
    const Value* v = FindValue(name);
    return TryConvert(v ? &v->second.str() : nullptr, value);
}

void CSettingsGroup::ReadUInt(const StringA88& name, unsigned& value) const
{
    if (const Value* v = FindValue(name)) ConvertNumber(*this, name, v->second.str(), value);
}

void CSettingsGroup::ReadFloat(const StringA88& name, float& value) const
{
    if (const Value* v = FindValue(name)) ConvertNumber(*this, name, v->second.str(), value);
}

void CSettingsGroup::ReadOptionalValue(const StringA88& name, std::string& value) const
{
    // Overwrites value only when the name is present.
    if (const Value* v = FindValue(name)) value = v->second.str();
}

void CSettingsGroup::ReadWString(const StringA88& name, std::u16string& value) const
{
    if (const Value* v = FindValue(name)) value = AnsiToWide(v->second.str());
}

void CSettingsGroup::ReadPoint(const StringA88& name, ko::misc::Vector<float>& value) const
{
    const Value* v = FindValue(name);
    if (!v) return;
    // Locale-free; "nan", "inf" and numbers beyond a float leave their coordinate 0.
    float xy[2] = {0, 0};
    ReadLeadingFloats(v->second.str(), xy, 2);
    value = ko::misc::Vector<float>(xy[0], xy[1]);
}

void CSettingsGroup::ReadFixedString(const StringA88& name, StringA88& value) const
{
    const Value* v = FindValue(name);
    // Unlike the other Read methods, a missing name clears value instead of leaving it.
    if (v)
        value.assign(v->second.c_str(), v->second.str().size());
    else
        value.clear();
}

// ---- changes ----

int CSettingsGroup::LevelsFrom(const CSettingsGroup* target, int limit, bool& cycle, bool& shared) const
{
    // Reaching the target means adding target below this group would close a loop. A leaf, or the
    // target itself, counts as one level.
    cycle = this == target;
    shared = false;
    if (m_Children.empty() || cycle) return 1;
    return core::LevelsFrom(this, target, limit, cycle,
                            [&shared](const CSettingsGroup& g, std::vector<const CSettingsGroup*>& out)
                            {
                                for (const SettingsGroupPtrT& child : g.m_Children)
                                {
                                    // A visited child held by more than one list marks the subtree
                                    // as shared.
                                    shared = shared || child->m_Holders.size() > 1;
                                    out.push_back(child.get());
                                }
                            });
}

bool CSettingsGroup::WalkWouldPassBound(const CSettingsGroup& child) const
{
    const auto holders = [](const CSettingsGroup& g) -> const HolderList& { return g.m_Holders; };
    std::vector<const CSettingsGroup*> tops;
    // Groups held by no list are the tops from which whole-tree walks start, and this group is one
    // if it is held nowhere.
    if (m_Holders.empty()) tops.push_back(this);
    core::WalkAbove(this, MaxDepth, holders,
                    [&tops](const CSettingsGroup& g)
                    {
                        if (g.m_Holders.empty()) tops.push_back(&g);
                    });
    core::DedupeLevel(tops);
    // Counts saturate at one past MaxWalk, so a huge product stays above the bound instead of
    // wrapping.
    const uint64_t over = uint64_t(MaxWalk) + 1;
    core::PathCounts<CSettingsGroup> counts(this, over);
    const auto each = [](const CSettingsGroup& g, const auto& visit)
    {
        for (const SettingsGroupPtrT& c : g.m_Children) visit(c.get());
    };
    const uint64_t added = counts.Of(child, each).visits;
    for (const CSettingsGroup* top : tops)
    {
        const auto walk = counts.Of(*top, each);
        // Each path from a top down to this group adds the child's walk again. A top reaching this
        // group by 3 paths, with a child whose walk is 10 visits, gains 30 visits.
        if (core::SaturatedSum(walk.visits, core::SaturatedProduct(walk.toTarget, added, over), over) >
            uint64_t(MaxWalk))
            return true;
    }
    return false;
}

void CSettingsGroup::AddChild(const SettingsGroupPtrT& child, const StringA88& name)
{
    // A null child is ignored without a log.
    if (!child) return;
    bool cycle = false, sharedBelow = false;
    const int below = child->LevelsFrom(this, MaxDepth, cycle, sharedBelow);
    // A cycle is refused silently: the child is this group or already holds it somewhere below.
    if (cycle) return;
    // A tree whose groups each sit in one list is walked once per group: only sharing multiplies a walk.
    bool sharedAbove = m_Holders.size() > 1;
    const int above = core::WalkAbove(
        static_cast<const CSettingsGroup*>(this), MaxDepth,
        [](const CSettingsGroup& g) -> const HolderList& { return g.m_Holders; },
        [&sharedAbove](const CSettingsGroup& g) { sharedAbove = sharedAbove || g.m_Holders.size() > 1; });
    // The new tree's depth is the levels above this group, this level's link, and the child's own
    // levels: 3 above and 2 below make 6.
    if (above + 1 + below > MaxDepth)
    {
        CLog::Instance().Print("core", LogError,
                               "settings group \"%s\" would nest groups deeper than %d; refused",
                               child->m_Id.c_str(), MaxDepth);
        return;
    }
    // A child already held by another list counts as sharing as well.
    if ((!child->m_Holders.empty() || sharedBelow || sharedAbove) && WalkWouldPassBound(*child))
    {
        SayRefusedCall("core", "settings group \"" + std::string(child->m_Id.c_str()) +
                                   "\" would take a walk over its tree past " + std::to_string(MaxWalk) +
                                   " groups; refused");
        return;
    }
    Link(child, name);
}

void CSettingsGroup::Link(const SettingsGroupPtrT& child, const StringA88& name)
{
    // No checks are made here. The latest group to link a child becomes its recorded parent, even
    // when the child is held elsewhere.
    child->m_Parent = this;
    child->m_IndexHint = m_Children.size();
    m_Children.push_back(child);
    child->AddHolder(this);
    // Only a non-empty name enters the index; the child is in m_Children either way.
    if (!name.empty()) m_Named.emplace_back(CInternedString(name), child);
}

void CSettingsGroup::DropHolder(const CSettingsGroup* holder)
{
    // Only one entry is removed. A group listing the same child twice is recorded twice, so each
    // removal drops one.
    auto it = std::find(m_Holders.begin(), m_Holders.end(), holder);
    if (it != m_Holders.end()) m_Holders.erase(it);
}

void CSettingsGroup::RemoveChild(const CSettingsGroup& child)
{
    auto it = std::find_if(m_Children.begin(), m_Children.end(),
                           [&child](const SettingsGroupPtrT& p) { return p.get() == &child; });
    if (it == m_Children.end()) return;
    // The first name-index entry for the child goes with its list entry, so the index never names
    // a group that is no longer listed.
    auto named = std::find_if(m_Named.begin(), m_Named.end(),
                              [&child](const Named& n) { return n.second.get() == &child; });
    if (named != m_Named.end()) m_Named.erase(named);
    const SettingsGroupPtrT keep = *it; // the child may die with this pointer; finish with the list first
    m_Children.erase(it);
    keep->DropHolder(this);
    keep->m_Parent = nullptr;
}

void CSettingsGroup::AddValue(const CInternedString& name, const CSettingsRefCountedConstString& value)
{
    // After the last equal name: the sorted order stays and the first value of a name keeps winning.
    auto it = std::upper_bound(m_Values.begin(), m_Values.end(), View(name),
                               [](std::string_view n, const Value& v) { return NameLess(n, View(v.first)); });
    if (m_Values.capacity() == 0)
    {
        // Elements carry a few attributes: one allocation instead of a chain of regrowths, each of which
        // copies (and re-counts) every pooled text.
        m_Values.reserve(8);
        // reserve invalidates iterators; the list was empty, so its beginning is the only place to
        // insert.
        it = m_Values.begin();
    }
    m_Values.emplace(it, name, value);
}

void CSettingsGroup::AddValue(const StringA88& name, const std::string& value)
{
    AddValue(CInternedString(name), CSettingsRefCountedConstString(value));
}

void CSettingsGroup::AddValue(const char* name, const char* value)
{
    // Null pointers are taken as empty texts.
    AddValue(StringA88(name ? name : ""), std::string(value ? value : ""));
}

void CSettingsGroup::CopyTo(CSettingsGroup& target) const
{
    // Without recursion: a tree nests MaxDepth groups, and a script may copy one wherever the native stack
    // stands. Each group's children and names are taken when the walk reaches it (a snapshot, so copying
    // into this group or one of its descendants ends), and a copy joins its parent once it is whole, in the
    // order a recursive copy would take.
    struct Step
    {
        const CSettingsGroup* source;
        CSettingsGroup* copy;
        SettingsGroupPtrT owned; // null for the target
        StringA88 name;          // the copy's name in its parent
        std::vector<SettingsGroupPtrT> children;
        std::vector<Named> named;
        std::size_t next = 0;
    };
    // Stack of groups being copied, the innermost last; each step holds snapshots of its source's
    // children and names.
    std::vector<Step> steps;
    const auto enter = [&steps](const CSettingsGroup* source, CSettingsGroup* copy, SettingsGroupPtrT owned,
                                const StringA88& name)
    {
        copy->m_Id = source->m_Id;
        steps.push_back(Step{source, copy, std::move(owned), name, source->m_Children, source->m_Named});
    };
    // The target keeps its existing children, and the copies are appended after them; its id and
    // values are replaced.
    enter(this, &target, nullptr, StringA88());
    while (!steps.empty())
    {
        // A reference into steps stays valid only until the next push, which is why the branch
        // below continues right after entering a child.
        Step& step = steps.back();
        if (step.next < step.children.size())
        {
            // Kept by the snapshot while its copy is made.
            const CSettingsGroup* child = step.children[step.next++].get();
            StringA88 name;
            // The first name-index entry pointing at the child names its copy; an unnamed child
            // gets an empty name, which Link leaves out of the index.
            for (const Named& entry : step.named)
                if (entry.second.get() == child)
                {
                    name.assign(entry.first.c_str(), entry.first.length());
                    break;
                }
            auto copy = std::make_shared<CSettingsGroup>();
            CSettingsGroup* raw = copy.get();
            enter(child, raw, std::move(copy), name);
            continue;
        }
        // Values are copied when the group is finished, after all its children.
        step.copy->m_Values = step.source->m_Values;
        // The owning pointer and name are moved out before pop_back destroys the step that holds
        // them.
        const SettingsGroupPtrT done = std::move(step.owned);
        const StringA88 name = step.name;
        steps.pop_back();
        // The step just popped was the target's own, which joins no parent.
        if (steps.empty()) continue;
        // A copy going into a copy is a tree that mirrors one already within the bounds; what goes into
        // the target is checked as any addition.
        if (steps.size() > 1)
            steps.back().copy->Link(done, name);
        else
            steps.back().copy->AddChild(done, name);
    }
}

// ---- colour text ----

ko::graphics::Color ParseColor(const std::string& text)
{
    // Text not starting with '#' must be a whole decimal integer that fits a long long, or a
    // warning is logged. "12px" warns, an empty text does not, and either way the text still goes
    // to the graphics parser.
    if (!text.empty() && text[0] != '#')
    {
        char* end = nullptr;
        // errno is reset so an ERANGE left by an earlier call is not taken as this text's
        // overflow.
        errno = 0;
        std::strtoll(text.c_str(), &end, 10);
        if (end == text.c_str() || *end != 0 || errno == ERANGE)
            CLog::Instance().Print("core", LogWarning, "colour \"%s\" is not a number", text.c_str());
    }
    return ko::graphics::ParseColor(text.c_str());
}

} // namespace ko::core
