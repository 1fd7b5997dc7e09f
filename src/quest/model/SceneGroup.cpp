/*
 * Keeps a group's children as a vector of shared object pointers, and keeps in each child group a
 * list of the groups that hold it, so nesting can be walked upward as well as down. Children enter
 * through the copy constructor, InsertChild or Load. InsertChild and Load first refuse cycles and
 * over-deep nesting (NestingRefusal), then any child that would make a frame's walk too long
 * (WalkRefusal). To judge the walk they count, with WalkCounts, how far each top group and listing
 * scene reaches and how often it arrives here. Adopt records the holder, and RemoveChild and the
 * destructor drop it again. States are shown by clearing ObjectFlagHidden on one child and raising
 * it on the rest, with optional alpha fades.
 */
#include "quest/model/SceneGroup.h"

#include "quest/effects/AlphaEffect.h"
#include "quest/effects/EffectsList.h"
#include "quest/model/InsertionRule.h"
#include "quest/model/ObjectFactory.h"
#include "quest/model/Scene.h"

#include "core/log/Log.h"
#include "core/log/RefusalWatch.h"
#include "core/memory/TreeLevels.h"
#include "core/math/HeldNumbers.h"
#include "core/settings/SettingsGroup.h"
#include "core/settings/SettingsRange.h"
#include "core/xml/XmlElement.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace qe
{

// Clones each child, skipping any whose Clone returns null, and sets each clone's parent group
// before Adopt records this copy as the holder. Cloning recurses once per level of nesting.
CSceneGroup::CSceneGroup(const CSceneGroup& other) : CBaseSceneObject(other)
{
    m_Children.reserve(other.m_Children.size());
    for (const CBaseSceneObjectPtrT& child : other.m_Children)
    {
        CBaseSceneObjectPtrT copy(child->Clone());
        if (!copy) continue;
        copy->SetParentGroup(this);
        Adopt(copy);
        m_Children.push_back(copy);
    }
}

CSceneGroup::~CSceneGroup()
{
    // Life ends first, so links to this group read null while its children are released.
    ExpireLife();
    // Each child group forgets this holder; otherwise its m_Holders would keep a pointer that
    // LevelsAbove and WalksThrough would later follow.
    for (const CBaseSceneObjectPtrT& child : m_Children)
        if (CSceneGroup* group = dynamic_cast<CSceneGroup*>(child.get())) group->DropHolder(this);
}

void CSceneGroup::DropHolder(const CSceneGroup* holder)
{
    // Removes a single entry. Adopt pushes one entry per child entry, so a group listed twice by
    // the same holder keeps its second entry after one removal.
    auto it = std::find(m_Holders.begin(), m_Holders.end(), holder);
    if (it != m_Holders.end()) m_Holders.erase(it);
}

int CSceneGroup::LevelsAbove(int limit) const
{
    // Walks up through m_Holders; the header gives the result as at most limit + 1.
    return ko::core::LevelsAbove(this, limit,
                                 [](const CSceneGroup& g) -> const HolderList& { return g.m_Holders; });
}

namespace
{
// Counts past the bound are all alike: they stop at Over.
constexpr uint64_t Over = uint64_t(CSceneGroup::MaxWalk) + 1;

// The formats take two strings and one int, so callers with no number pass 0. Text past the
// 512-byte buffer is cut off by snprintf.
std::string Printed(const char* format, const char* a, const char* b, int n)
{
    char text[512];
    std::snprintf(text, sizeof text, format, a, b, n);
    return text;
}
} // namespace

// Every count is capped at Over, MaxWalk + 1, so any total beyond MaxWalk compares the same.
CSceneGroup::WalkCounts::WalkCounts(const CSceneGroup* target) : m_Counts(target, Over) {}

uint64_t CSceneGroup::WalkCounts::Sum(uint64_t a, uint64_t b)
{
    // For example, Sum(99990, 20) would be 100010, but it stays at Over, 100001; both exceed
    // MaxWalk and are refused alike.
    return ko::core::SaturatedSum(a, b, Over);
}

uint64_t CSceneGroup::WalkCounts::Product(uint64_t a, uint64_t b)
{
    return ko::core::SaturatedProduct(a, b, Over);
}

namespace
{
// Walks count every object of a scene at each insert: the type's number is far cheaper than a
// dynamic_cast, and only groups give it.
const CSceneGroup* AsGroup(const CBaseSceneObject* object)
{
    // The static_cast rests on GroupType being reported only by CSceneGroup, as its GetType
    // override does.
    return object && object->GetType() == CBaseSceneObject::GroupType
               ? static_cast<const CSceneGroup*>(object)
               : nullptr;
}
} // namespace

CSceneGroup::WalkCounts::Counts CSceneGroup::WalkCounts::Of(const CBaseSceneObject& object)
{
    const CSceneGroup* group = AsGroup(&object);
    if (!group) return Counts();
    // m_Counts works out each group's counts once. The visitor hands every child as a group or as
    // null, so non-group children still count as visits.
    return m_Counts.Of(*group,
                       [](const CSceneGroup& g, const auto& visit)
                       {
                           for (const CBaseSceneObjectPtrT& child : g.m_Children) visit(AsGroup(child.get()));
                       });
}

// Sums each listed object's counts; an object listed twice by the scene is counted twice.
CSceneGroup::Walk CSceneGroup::WalkOver(const std::list<CBaseSceneObjectPtrT>& objects, WalkCounts& counts)
{
    Walk walk{0, 0};
    for (const CBaseSceneObjectPtrT& object : objects)
    {
        const WalkCounts::Counts c = counts.Of(*object);
        walk.visits = WalkCounts::Sum(walk.visits, c.visits);
        walk.toHere = WalkCounts::Sum(walk.toHere, c.toTarget);
    }
    return walk;
}

// The walk grows by added objects each time it reaches here. For example, visits 90000, toHere 4
// and a child of 3000 visits give 90000 + 12000 = 102000, over 100000, so the child is refused.
bool CSceneGroup::WalkTakes(const Walk& walk, uint64_t added)
{
    return WalkCounts::Sum(walk.visits, WalkCounts::Product(walk.toHere, added)) <= uint64_t(MaxWalk);
}

std::vector<CSceneGroup::Walk> CSceneGroup::WalksThrough(WalkCounts& counts) const
{
    // The walks that grow start at the groups nobody holds above this one, and at the scenes that list
    // those.
    std::vector<const CSceneGroup*> tops;
    // An unheld group is itself the top of its walk.
    if (m_Holders.empty()) tops.push_back(this);
    // Climbs holders up to MaxDepth levels, collecting each group that nothing holds.
    ko::core::WalkAbove(
        this, MaxDepth, [](const CSceneGroup& g) -> const HolderList& { return g.m_Holders; },
        [&tops](const CSceneGroup& g)
        {
            if (g.m_Holders.empty()) tops.push_back(&g);
        });
    // A top reached along several holder paths is collected once per path; deduplicating keeps one
    // walk per top.
    ko::core::DedupeLevel(tops);
    std::vector<Walk> walks;
    std::vector<const CScene*> scenes;
    for (const CSceneGroup* top : tops)
    {
        const WalkCounts::Counts c = counts.Of(*top);
        walks.push_back(Walk{c.visits, c.toTarget});
        // A top that a scene lists also adds the walk over that scene's whole object list.
        if (const CScene* scene = top->GetParentScene()) scenes.push_back(scene);
    }
    ko::core::DedupeLevel(scenes);
    for (const CScene* scene : scenes) walks.push_back(WalkOver(scene->GetObjectList(), counts));
    return walks;
}

// Only groups can break nesting; for any other child the answer is empty.
std::string CSceneGroup::NestingRefusal(const CBaseSceneObject& child, int levelsAbove) const
{
    if (const CSceneGroup* group = dynamic_cast<const CSceneGroup*>(&child))
    {
        bool cycle = false;
        // Counts the levels of groups from the child down and looks for this group among them;
        // finding it means the insert would close a loop.
        const int below = group->LevelsFrom(this, MaxDepth, cycle);
        if (cycle)
            return Printed("group \"%s\" cannot go into \"%s\", which it holds", group->GetId().c_str(),
                           GetId().c_str(), 0);
        // This group adds one level. For example, 200 levels above and 56 below give 56 + 1 + 200
        // = 257, over 256, so the child is refused.
        if (below + 1 + levelsAbove > MaxDepth)
            return Printed("group \"%s\" cannot go into \"%s\": groups would nest deeper than %d",
                           group->GetId().c_str(), GetId().c_str(), MaxDepth);
    }
    return std::string();
}

std::string CSceneGroup::WalkRefusal(const CBaseSceneObject& child, uint64_t added,
                                     const std::vector<Walk>& walks) const
{
    // The first walk that cannot take the added objects decides the refusal.
    for (const Walk& walk : walks)
        if (!WalkTakes(walk, added))
            return Printed("\"%s\" cannot go into group \"%s\": a frame would walk more than %d objects "
                           "through it",
                           child.GetId().c_str(), GetId().c_str(), MaxWalk);
    return std::string();
}

// Only records the holder; the child's parent group is set by the caller.
void CSceneGroup::Adopt(const CBaseSceneObjectPtrT& child)
{
    if (CSceneGroup* group = dynamic_cast<CSceneGroup*>(child.get())) group->AddHolder(this);
}

int CSceneGroup::LevelsFrom(const CSceneGroup* target, int limit, bool& cycle) const
{
    // Descends through child groups only, found by dynamic_cast.
    return ko::core::LevelsFrom(this, target, limit, cycle,
                                [](const CSceneGroup& group, std::vector<const CSceneGroup*>& out)
                                {
                                    for (const CBaseSceneObjectPtrT& child : group.m_Children)
                                        if (const CSceneGroup* inner =
                                                dynamic_cast<const CSceneGroup*>(child.get()))
                                            out.push_back(inner);
                                });
}

CBaseSceneObject* CSceneGroup::Clone() const
{
    return new CSceneGroup(*this);
}

FloatVector CSceneGroup::GetPos() const
{
    // Averages the visible children's positions, falling back to all children when every one is
    // hidden. For example, visible children at (0,0) and (4,2) give (2,1); an empty group gives a
    // default FloatVector.
    FloatVector sum;
    int count = 0;
    for (const CBaseSceneObjectPtrT& child : m_Children)
        if (!child->ReadObjectFlag(ObjectFlagHidden)) sum += child->GetPos(), ++count;
    if (count == 0)
        for (const CBaseSceneObjectPtrT& child : m_Children) sum += child->GetPos(), ++count;
    return count ? sum / float(count) : FloatVector();
}

void CSceneGroup::Update()
{
    // Goes backward by index and rechecks the size each step, since a child's Update may remove
    // children. The temporary pointer keeps the child alive through its own Update even if it is
    // removed meanwhile.
    for (size_t i = m_Children.size(); i-- > 0;)
        if (i < m_Children.size()) CBaseSceneObjectPtrT(m_Children[i])->Update();
}

void CSceneGroup::DrawWithState(ko::graphics::CRenderer* renderer) const
{
    if (!renderer) return;
    // Draws in reverse list order; a hidden child is still drawn while it is fading.
    for (auto it = m_Children.rbegin(); it != m_Children.rend(); ++it)
        if (!(*it)->ReadObjectFlag(ObjectFlagHidden) || (*it)->IsFading()) (*it)->DrawGame(renderer);
}

void CSceneGroup::SetParentScene(CScene* scene)
{
    CBaseSceneObject::SetParentScene(scene);
    // Passes the scene on to every child, and through child groups to all descendants.
    for (const CBaseSceneObjectPtrT& child : m_Children) child->SetParentScene(scene);
}

bool CSceneGroup::InsertChild(const CBaseSceneObjectPtrT& child, const CBaseSceneObject* after)
{
    if (!child) return false;
    // A nesting refusal is logged as an error. A walk refusal goes through SayRefusedCall instead,
    // which reports it as the calling script's error.
    const std::string nesting = NestingRefusal(*child, LevelsAbove(MaxDepth));
    if (!nesting.empty())
    {
        CLog::Instance().Print("quest", LogError, "%s", nesting.c_str());
        return false;
    }
    // Targeting this group makes toTarget count the paths that arrive here.
    WalkCounts counts(this);
    // The child's own visit count is the number each walk through here would grow by.
    const std::string walk = WalkRefusal(*child, counts.Of(*child).visits, WalksThrough(counts));
    if (!walk.empty())
    {
        ko::core::SayRefusedCall("quest", walk);
        return false;
    }
    // Holder recorded only after the insert succeeds, so a refused child leaves no trace.
    InsertBehind(m_Children, child, after);
    Adopt(child);
    return true;
}

void CSceneGroup::RemoveChild(const CBaseSceneObject* child)
{
    auto it = std::find_if(m_Children.begin(), m_Children.end(),
                           [child](const CBaseSceneObjectPtrT& c) { return c.get() == child; });
    // A child not in the list is ignored.
    if (it == m_Children.end()) return;
    // The holder entry goes before the child entry, while the child pointer is still known to be a
    // group.
    if (CSceneGroup* group = dynamic_cast<CSceneGroup*>(it->get())) group->DropHolder(this);
    RemoveFirst(m_Children, child);
}

CBaseSceneObject* CSceneGroup::GetStateById(const StringA88& id) const
{
    // Returns the first child with that id, or null.
    for (const CBaseSceneObjectPtrT& child : m_Children)
        if (child->GetId() == id) return child.get();
    return nullptr;
}

bool CSceneGroup::IsCurrent(const StringA88& id) const
{
    for (const CBaseSceneObjectPtrT& child : m_Children)
        if (child->GetId() == id && !child->ReadObjectFlag(ObjectFlagHidden)) return true;
    return false;
}

StringA88 CSceneGroup::GetFirstVisibleState() const
{
    for (const CBaseSceneObjectPtrT& child : m_Children)
        if (!child->ReadObjectFlag(ObjectFlagHidden)) return child->GetId();
    return StringA88();
}

void CSceneGroup::SetCurrentByNumber(int number)
{
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        // Numbers count from 1. With three children and number 2, index 1 is shown and 0 and 2 are
        // hidden; 0, a negative number or anything above the count hides them all.
        if (int(i) + 1 == number)
            m_Children[i]->ClearObjectFlag(ObjectFlagHidden);
        else
            m_Children[i]->RaiseObjectFlag(ObjectFlagHidden);
    }
}

void CSceneGroup::SetCurrent(const StringA88& id, bool hold, float fadeTime,
                             const ko::core::CGroupTimer* group)
{
    // Fade times up to 0.01 count as none: flags change at once with no effect.
    const bool fading = fadeTime > 0.01f;
    bool firstFade = true;
    auto fade = [&](const CBaseSceneObjectPtrT& child, bool in)
    {
        // Only the first fade created in this call gets hold; each later one gets false.
        CEffectsList::Instance().AddEffect(new CAlphaEffect(child, in, firstFade && hold, fadeTime, group));
        firstFade = false;
    };
    const ChildList children = m_Children; // the fades hold them; the walk keeps them too
    // Walks in reverse, so the first fade, the one that may hold, belongs to the last child in the
    // list that changes.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        const CBaseSceneObjectPtrT& child = *it;
        const bool hidden = child->ReadObjectFlag(ObjectFlagHidden);
        if (child->GetId() == id)
        {
            // Only a child that actually changes is faded: hidden to shown fades in, shown to
            // hidden fades out.
            if (fading && hidden) fade(child, true);
            child->ClearObjectFlag(ObjectFlagHidden);
        }
        else
        {
            if (fading && !hidden) fade(child, false);
            child->RaiseObjectFlag(ObjectFlagHidden);
        }
    }
}

void CSceneGroup::Load(const ko::core::CSettingsGroup* node, bool partial)
{
    if (!node) return;
    // Base attributes load first; the children follow.
    CBaseSceneObject::Load(node, partial);
    m_Children.reserve(m_Children.size() + node->EnumChildren("object"));
    // The insertion rule, its walks worked out once: each child loaded adds its own walk to them.
    WalkCounts counts(this);
    // The walks are worked out once for the whole load and then grown as each child is accepted.
    std::vector<Walk> walks = WalksThrough(counts);
    // The levels above do not change while children are added below, so this is taken once.
    const int levelsAbove = LevelsAbove(MaxDepth);
    for (const ko::core::CSettingsGroup* n = node->GetChildRef("object", true); n; n = n->GetNextSiblingRef())
    {
        CBaseSceneObjectPtrT child = CreateObjectOfType(*n, partial);
        if (!child) continue;
        // The child's own walk, added to every walk through here once per arrival.
        const uint64_t added = counts.Of(*child).visits;
        std::string refusal = NestingRefusal(*child, levelsAbove);
        if (refusal.empty()) refusal = WalkRefusal(*child, added, walks);
        if (!refusal.empty())
        {
            // Each object after it would be refused as well.
            ko::core::SayRefused(ko::core::PlaceInSettings("quest", *n, "id"),
                                 refusal + "; it and the objects after it stay out");
            break;
        }
        // Grows each walk by toHere times added, so the next child is judged against the new
        // totals. For example, toHere 2 and 500 added raise visits by 1000.
        for (Walk& walk : walks)
            walk.visits = WalkCounts::Sum(walk.visits, WalkCounts::Product(walk.toHere, added));
        m_Children.push_back(child);
        Adopt(child);
        // The parent group is set after Adopt, as InsertChild's callers do.
        child->SetParentGroup(this);
    }
}

void CSceneGroup::Save(ko::misc::CXmlElement& element, bool partial) const
{
    // Writes a group element with the base attributes, then every child nested inside it in list
    // order.
    ko::misc::CXmlElement e(element, "group");
    SaveBaseAttributes(e, partial);
    for (const CBaseSceneObjectPtrT& child : m_Children) child->Save(e, partial);
}

} // namespace qe
