#include "quest/model/SceneGroup.h"

#include "quest/effects/AlphaEffect.h"
#include "quest/effects/EffectsList.h"
#include "quest/model/InsertionRule.h"
#include "quest/model/ObjectFactory.h"

#include "core/log/Log.h"
#include "core/settings/SettingsGroup.h"
#include "core/xml/XmlElement.h"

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
        m_Children.push_back(copy);
    }
}

CSceneGroup::~CSceneGroup()
{
    ExpireLife();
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

bool CSceneGroup::Holds(const CBaseSceneObject* object) const
{
    for (const CBaseSceneObjectPtrT& child : m_Children)
    {
        if (child.get() == object) return true;
        if (const CSceneGroup* group = dynamic_cast<const CSceneGroup*>(child.get()))
            if (group->Holds(object)) return true;
    }
    return false;
}

void CSceneGroup::InsertChild(const CBaseSceneObjectPtrT& child, const CBaseSceneObject* after)
{
    if (!child) return;
    if (const CSceneGroup* group = dynamic_cast<const CSceneGroup*>(child.get()))
        if (group == this || group->Holds(this))
        {
            CLog::Instance().Print("quest", LogError, "group \"%s\" cannot go into \"%s\", which it holds",
                                   group->GetId().c_str(), GetId().c_str());
            return;
        }
    InsertBehind(m_Children, child, after);
}

void CSceneGroup::RemoveChild(const CBaseSceneObject* child)
{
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

const StringA88& CSceneGroup::GetFirstVisibleState() const
{
    static const StringA88 none;
    for (const CBaseSceneObjectPtrT& child : m_Children)
        if (!child->ReadObjectFlag(ObjectFlagHidden)) return child->GetId();
    return none;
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
