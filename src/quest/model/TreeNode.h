// The reference-counted base of the quest tree (quest, levels, scenes, scene objects), with what every
// node shares: a life that back links watch, and the integer handle scripts may keep for it.
#pragma once

#include "core/memory/LifeLink.h"
#include "core/memory/RefCountedObj.h"

#include <boost/intrusive_ptr.hpp>

namespace qe
{

class CTreeNode : public ko::misc::CRefCountedObj
{
public:
    CTreeNode() = default;
    // A copy is a new node with a life and a handle of its own.
    CTreeNode(const CTreeNode&) : CRefCountedObj() {}
    CTreeNode& operator=(const CTreeNode&) { return *this; }
    ~CTreeNode() override;

    virtual bool IsSelected() const { return false; }
    virtual void SetSelected(bool) {}

    // Ends when the node is destroyed (or starts to be), so links kept elsewhere read null. A member,
    // not a base: a node is counted, and the bindings would take a tracked one for engine-owned.
    ko::misc::CLifeLink* GetLifeLink() const { return m_Life.GetLifeLink(); }

protected:
    // Containers call it first in their destructors: while their members go, links to them read null.
    void ExpireLife() { m_Life.EndLife(); }

private:
    friend int TreeNodeToInt(const CTreeNode* node);
    ko::misc::CLifePart m_Life;
    int m_Handle = 0;
};

// A plain, non-owning link to a node that reads null once the node is gone.
template <class T> class CTreeLink
{
public:
    CTreeLink() = default;
    CTreeLink(T* node) : m_Node(node) {}
    void Reset(T* node) { m_Node.Reset(node); }
    T* Get() const { return m_Node.Get(); }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }

private:
    ko::misc::CLifeHandle<T> m_Node;
};

// Scripts keep nodes as integers: a node gets one positive handle on first request, never reused;
// an unknown handle, or one whose node is gone, gives null. Null gives 0.
int TreeNodeToInt(const CTreeNode* node);
CTreeNode* IntToIntTreeNode(int handle);

} // namespace qe
