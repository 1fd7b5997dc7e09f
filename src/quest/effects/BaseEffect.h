// A reference-counted effect on one scene object, run by the effects list once a frame.
#pragma once

#include "quest/model/BaseSceneObject.h"

namespace qe
{

class CBaseEffect : public ko::misc::CRefCountedObj
{
public:
    CBaseEffect() = default;
    explicit CBaseEffect(const CBaseSceneObjectPtrT& object) : m_Object(object) {}

    // True while it runs.
    virtual bool Update() { return false; }
    // Ends it at once at its end state (the list is being cleared).
    virtual void Finish() {}

    CBaseSceneObject* GetObject() const { return m_Object.get(); }

protected:
    CBaseSceneObjectPtrT m_Object;
};

using CBaseEffectPtrT = boost::intrusive_ptr<CBaseEffect>;

} // namespace qe
