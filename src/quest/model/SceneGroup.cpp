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
    std::vector<const CSceneGroup*> level{this}, next;
    int levels = 0;
    while (levels <= limit)
    {
        next.clear();
        for (const CSceneGroup* group : level)
            next.insert(next.end(), group->m_Holders.begin(), group->m_Holders.end());
        if (next.empty()) break;
        ko::core::DedupeLevel(next);
        level.swap(next);
        ++levels;
    }
    return levels;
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
