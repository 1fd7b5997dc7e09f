/*
 * Keeps one list on the heap, reached through a static slot. Instance makes it on first use, and a
 * static owner deletes it at exit, after which Existing returns null. Update runs each effect and
 * erases those whose Update returns false. Clear and ClearLevel take the effects out of the list
 * before calling Finish, so Finish never runs on an effect still in the list.
 */
#include "quest/effects/EffectsList.h"

#include "quest/model/Scene.h"

namespace qe
{
namespace
{
CEffectsList*& Slot()
{
    static CEffectsList* list = nullptr;
    return list;
}
// Deletes the list at exit; levels destroyed after it find none.
struct ListOwner
{
    ~ListOwner() { CEffectsList::ResetForTests(); }
};

// The level an object belongs to, through its scene.
const CLevel* LevelOf(const CBaseSceneObject* object)
{
    const CScene* scene = object ? object->GetParentScene() : nullptr;
    return scene ? scene->GetParentLevel() : nullptr;
}
} // namespace

CEffectsList& CEffectsList::Instance()
{
    static ListOwner owner;
    CEffectsList*& list = Slot();
    // After ResetForTests has dropped the list, the next call makes a new, empty one.
    if (!list) list = new CEffectsList();
    return *list;
}

CEffectsList* CEffectsList::Existing()
{
    return Slot();
}

void CEffectsList::ResetForTests()
{
    CEffectsList*& list = Slot();
    CEffectsList* old = list;
    // The slot is emptied before the delete, so Finish calls made by the destructor's Clear find
    // no list through Existing.
    list = nullptr;
    delete old;
}

CEffectsList::~CEffectsList()
{
    Clear();
}

void CEffectsList::Update()
{
    for (auto it = m_Effects.begin(); it != m_Effects.end();)
    {
        const CBaseEffectPtrT effect = *it; // the walk keeps it while it runs
        if (effect->Update())
            ++it;
        else
            it = m_Effects.erase(it);
    }
}

void CEffectsList::AddEffect(const CBaseEffectPtrT& effect)
{
    if (effect) m_Effects.push_front(effect);
}

void CEffectsList::Clear()
{
    std::list<CBaseEffectPtrT> effects;
    // Swapping first leaves m_Effects empty while Finish runs; effects added by a Finish land in
    // the emptied list and stay there.
    effects.swap(m_Effects);
    for (const CBaseEffectPtrT& effect : effects) effect->Finish();
}

void CEffectsList::ClearLevel(const CLevel* level)
{
    std::list<CBaseEffectPtrT> ended;
    for (auto it = m_Effects.begin(); it != m_Effects.end();)
    {
        // An object without a scene or level gives null, so ClearLevel(nullptr) ends exactly those
        // effects.
        if (LevelOf((*it)->GetObject()) == level)
        {
            ended.push_back(*it);
            it = m_Effects.erase(it);
        }
        else
            ++it;
    }
    for (const CBaseEffectPtrT& effect : ended) effect->Finish();
}

} // namespace qe
