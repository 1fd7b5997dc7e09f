// A stack of at most N elements in fixed storage, top index -1 when empty.
#pragma once

namespace ko::graphics
{

template <class T, int N = 32> class FixedStack
{
public:
    static constexpr int kCapacity = N;

    void Clear()
    {
        m_Top = -1;
        m_Overflow = 0;
    }
    // Beyond the capacity a push is counted, not stored: the top stays in place and the matching pop
    // only uncounts it, so unbalanced depth never writes outside the slots.
    void Push(const T& value)
    {
        if (m_Top + 1 >= N)
        {
            ++m_Overflow;
            return;
        }
        m_Items[m_Top + 1] = value;
        ++m_Top;
    }
    void Pop()
    {
        if (m_Overflow > 0)
            --m_Overflow;
        else if (m_Top >= 0)
            --m_Top;
    }
    // The top element; slot 0 while empty, so a misuse reads stale data but never outside the stack.
    T& Top() { return m_Items[m_Top < 0 ? 0 : m_Top]; }
    const T& Top() const { return m_Items[m_Top < 0 ? 0 : m_Top]; }
    bool IsEmpty() const { return m_Top < 0; }
    int Size() const { return m_Top + 1; }
    bool HasOverflowed() const { return m_Overflow > 0; }

private:
    T m_Items[N] = {};
    int m_Top = -1;
    int m_Overflow = 0;
};

} // namespace ko::graphics
