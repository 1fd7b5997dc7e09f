#include "quest/model/SceneGroup.h"

#include "quest/effects/AlphaEffect.h"
#include "quest/effects/EffectsList.h"
#include "quest/model/InsertionRule.h"
#include "quest/model/ObjectFactory.h"

#include "core/log/Log.h"
#include "core/memory/TreeLevels.h"
#include "core/settings/SettingsGroup.h"
#include "core/xml/XmlElement.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace qe
{

CSceneGroup::CSceneGroup(const CSceneGroup& other) : CBaseSceneObject(other)
{
    m_Children.reserve(other.m_Children.size());
    for (const CBaseSceneObjectPtrT& child : other.m_Children)
    {
        CBaseSceneObjectPtrT copy(child->Clone());
        if (!copy) continue;
        copy->SetParentGroup(this);
        if (CSceneGroup* group = dynamic_cast<CSceneGroup*>(copy.get())) group->AddHolder(this);
        m_Children.push_back(copy);
    }
}

CSceneGroup::~CSceneGroup()
{
    ExpireLife();
    for (const CBaseSceneObjectPtrT& child : m_Children)
        if (CSceneGroup* group = dynamic_cast<CSceneGroup*>(child.get())) group->DropHolder(this);
}

void CSceneGroup::DropHolder(const CSceneGroup* holder)
{
    auto it = std::find(m_Holders.begin(), m_Holders.end(), holder);
    if (it != m_Holders.end()) m_Holders.erase(it);
}

int CSceneGroup::LevelsAbove(int limit) const
{
    return ko::core::LevelsAbove(this, limit,
                                 [](const CSceneGroup& g) -> const HolderList& { return g.m_Holders; });
}

namespace
{

// Counts past the bound are all alike: they stop at Over, so sums and products never wrap.
constexpr uint64_t Over = uint64_t(CSceneGroup::MaxWalk) + 1;

uint64_t Sum(uint64_t a, uint64_t b)
{
    return std::min(a + b, Over);
}

uint64_t Product(uint64_t a, uint64_t b)
{
    return a && b > Over / a ? Over : std::min(a * b, Over);
}

} // namespace

// What a frame's walk from a group reaches along every path: the objects it visits (itself included) and
// how many times it comes to one group, the target. Each group's counts are worked out once, so a shared
// group costs no more here than any other; the recursion is as deep as the groups nest.
struct CSceneGroup::WalkCounts
{
    struct Counts
    {
        uint64_t visits = 1;
        uint64_t toTarget = 0;
    };

    explicit WalkCounts(const CSceneGroup* target) : target(target) {}

    Counts Of(const CSceneGroup& group)
    {
        auto it = known.find(&group);
        if (it != known.end()) return it->second;
        Counts counts;
        if (&group == target) counts.toTarget = 1;
        for (const CBaseSceneObjectPtrT& child : group.m_Children)
        {
            const CSceneGroup* inner = dynamic_cast<const CSceneGroup*>(child.get());
            const Counts below = inner ? Of(*inner) : Counts();
            counts.visits = Sum(counts.visits, below.visits);
            counts.toTarget = Sum(counts.toTarget, below.toTarget);
        }
        known.emplace(&group, counts);
        return counts;
    }

    const CSceneGroup* target;
    std::unordered_map<const CSceneGroup*, Counts> known;
};

bool CSceneGroup::WalkWouldPassBound(const CBaseSceneObject& child) const
{
    // The walks that grow start at the groups nobody holds above this one.
    std::vector<const CSceneGroup*> tops;
    if (m_Holders.empty()) tops.push_back(this);
    ko::core::WalkAbove(
        this, MaxDepth, [](const CSceneGroup& g) -> const HolderList& { return g.m_Holders; },
        [&tops](const CSceneGroup& g)
        {
            if (g.m_Holders.empty()) tops.push_back(&g);
        });
    ko::core::DedupeLevel(tops);
    WalkCounts counts(this);
    const CSceneGroup* group = dynamic_cast<const CSceneGroup*>(&child);
    const uint64_t added = group ? counts.Of(*group).visits : 1;
    for (const CSceneGroup* top : tops)
    {
        const WalkCounts::Counts walk = counts.Of(*top);
        if (Sum(walk.visits, Product(walk.toTarget, added)) > uint64_t(MaxWalk)) return true;
    }
    return false;
}

int CSceneGroup::LevelsFrom(const CSceneGroup* target, int limit, bool& cycle) const
{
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
    for (size_t i = m_Children.size(); i-- > 0;)
        if (i < m_Children.size()) CBaseSceneObjectPtrT(m_Children[i])->Update();
}

void CSceneGroup::DrawWithState(ko::graphics::CRenderer* renderer) const
{
    if (!renderer) return;
    for (auto it = m_Children.rbegin(); it != m_Children.rend(); ++it)
        if (!(*it)->ReadObjectFlag(ObjectFlagHidden) || (*it)->IsFading()) (*it)->DrawGame(renderer);
}

void CSceneGroup::SetParentScene(CScene* scene)
{
    CBaseSceneObject::SetParentScene(scene);
    for (const CBaseSceneObjectPtrT& child : m_Children) child->SetParentScene(scene);
}

void CSceneGroup::InsertChild(const CBaseSceneObjectPtrT& child, const CBaseSceneObject* after)
{
    if (!child) return;
    CSceneGroup* group = dynamic_cast<CSceneGroup*>(child.get());
    if (group)
    {
        bool cycle = false;
        const int below = group->LevelsFrom(this, MaxDepth, cycle);
        if (cycle)
        {
            CLog::Instance().Print("quest", LogError, "group \"%s\" cannot go into \"%s\", which it holds",
                                   group->GetId().c_str(), GetId().c_str());
            return;
        }
        if (below + 1 + LevelsAbove(MaxDepth) > MaxDepth)
        {
            CLog::Instance().Print("quest", LogError,
                                   "group \"%s\" cannot go into \"%s\": groups would nest deeper than %d",
                                   group->GetId().c_str(), GetId().c_str(), MaxDepth);
            return;
        }
    }
    if (WalkWouldPassBound(*child))
    {
        CLog::Instance().Print("quest", LogError,
                               "\"%s\" cannot go into group \"%s\": a frame would walk more than %d objects "
                               "through it",
                               child->GetId().c_str(), GetId().c_str(), MaxWalk);
        return;
    }
    InsertBehind(m_Children, child, after);
    if (group) group->AddHolder(this);
}

void CSceneGroup::RemoveChild(const CBaseSceneObject* child)
{
    auto it = std::find_if(m_Children.begin(), m_Children.end(),
                           [child](const CBaseSceneObjectPtrT& c) { return c.get() == child; });
    if (it == m_Children.end()) return;
    if (CSceneGroup* group = dynamic_cast<CSceneGroup*>(it->get())) group->DropHolder(this);
    RemoveFirst(m_Children, child);
}

CBaseSceneObject* CSceneGroup::GetStateById(const StringA88& id) const
{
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
        if (int(i) + 1 == number)
            m_Children[i]->ClearObjectFlag(ObjectFlagHidden);
        else
            m_Children[i]->RaiseObjectFlag(ObjectFlagHidden);
    }
}

void CSceneGroup::SetCurrent(const StringA88& id, bool hold, float fadeTime,
                             const ko::core::CGroupTimer* group)
{
    const bool fading = fadeTime > 0.01f;
    bool firstFade = true;
    auto fade = [&](const CBaseSceneObjectPtrT& child, bool in)
    {
        CEffectsList::Instance().AddEffect(new CAlphaEffect(child, in, firstFade && hold, fadeTime, group));
        firstFade = false;
    };
    const ChildList children = m_Children; // the fades hold them; the walk keeps them too
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        const CBaseSceneObjectPtrT& child = *it;
        const bool hidden = child->ReadObjectFlag(ObjectFlagHidden);
        if (child->GetId() == id)
        {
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
    CBaseSceneObject::Load(node, partial);
    m_Children.reserve(m_Children.size() + node->EnumChildren("object"));
    for (const ko::core::CSettingsGroup* n = node->GetChildRef("object", true); n; n = n->GetNextSiblingRef())
    {
        CBaseSceneObjectPtrT child = CreateObjectOfType(*n, partial);
        if (!child) continue;
        if (CSceneGroup* group = dynamic_cast<CSceneGroup*>(child.get())) group->AddHolder(this);
        m_Children.push_back(child);
        child->SetParentGroup(this);
    }
}

void CSceneGroup::Save(ko::misc::CXmlElement& element, bool partial) const
{
    ko::misc::CXmlElement e(element, "group");
    SaveBaseAttributes(e, partial);
    for (const CBaseSceneObjectPtrT& child : m_Children) child->Save(e, partial);
}

} // namespace qe
