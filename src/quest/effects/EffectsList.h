// The running object fades, updated once a frame (newest first); finished ones are dropped at once.
#pragma once

#include "quest/effects/BaseEffect.h"

#include <list>

namespace qe
{

class CLevel;

class CEffectsList
{
public:
    static CEffectsList& Instance();
    // The list when it exists, else null (a level going away at exit makes none).
    static CEffectsList* Existing();
    // Tests only: drops the list and its effects.
    static void ResetForTests();

    CEffectsList() = default;
    ~CEffectsList();
    CEffectsList(const CEffectsList&) = delete;
    CEffectsList& operator=(const CEffectsList&) = delete;

    void Update();
    // At the front: the newest runs first.
    void AddEffect(const CBaseEffectPtrT& effect);
    // Ends every effect at its end state, then empties the list.
    void Clear();
    // Ends and drops the effects on objects of that level only.
    void ClearLevel(const CLevel* level);
    unsigned EnumEffects() const { return unsigned(m_Effects.size()); }

private:
    std::list<CBaseEffectPtrT> m_Effects;
};

} // namespace qe
