// Base of every object shared between native code, the GUI and Lua, held by boost::intrusive_ptr.
// The count is 32 bits: a narrow count would wrap with many holders and delete a live object.
#pragma once

#include <cstdint>

namespace ko
{
namespace misc
{

class CRefCountedObj
{
public:
    CRefCountedObj() : m_RefCount(0) {}
    // A copy is a new object: it never takes over the holders of its source.
    CRefCountedObj(const CRefCountedObj&) : m_RefCount(0) {}
    CRefCountedObj& operator=(const CRefCountedObj&) { return *this; }
    virtual ~CRefCountedObj() {}

    uint32_t GetRefCount() const { return m_RefCount; }

    friend void intrusive_ptr_add_ref(const CRefCountedObj* p) { ++p->m_RefCount; }
    friend void intrusive_ptr_release(const CRefCountedObj* p)
    {
        if (--p->m_RefCount == 0) delete p;
    }

private:
    mutable uint32_t m_RefCount;
};

} // namespace misc
} // namespace ko
