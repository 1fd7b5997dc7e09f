// A clip's clock in seconds. The kit gives each clip one that runs on the update increments; the
// program may install its own, such as the sound stream of the clip.
#pragma once

namespace ko::platform
{

class TheoraTimer
{
public:
    virtual ~TheoraTimer() {}
    virtual float GetTime() { return m_Time; }
    // Advances the time by the increment unless paused.
    virtual void Update(float timeIncrease);
    virtual void Pause() { m_Paused = true; }
    virtual void Play() { m_Paused = false; }
    virtual bool IsPaused() { return m_Paused; }
    virtual void Stop() {}
    virtual void Seek(float time) { m_Time = time; }

protected:
    float m_Time = 0.0f;
    bool m_Paused = false;
};

} // namespace ko::platform
