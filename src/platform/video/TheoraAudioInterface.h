// Where the kit hands a clip's decoded sound: the program makes one per clip with sound through its
// factory; destroying the clip destroys it.
#pragma once

namespace ko::platform
{

class TheoraVideoClip;

class TheoraAudioInterface
{
public:
    TheoraAudioInterface(TheoraVideoClip* owner, int channels, int frequency)
        : m_Clip(owner), m_NumChannels(channels), m_Frequency(frequency)
    {
    }
    virtual ~TheoraAudioInterface() {}
    // samples frames of sound: data[c][i] is sample i of channel c, -1..1.
    virtual void InsertData(float** data, int samples) = 0;

    TheoraVideoClip* GetClip() const { return m_Clip; }
    int GetNumChannels() const { return m_NumChannels; }
    int GetFrequency() const { return m_Frequency; }

protected:
    TheoraVideoClip* m_Clip;
    int m_NumChannels;
    int m_Frequency;
};

class TheoraAudioInterfaceFactory
{
public:
    virtual ~TheoraAudioInterfaceFactory() {}
    // Null: the clip's sound is decoded for nobody and the clip keeps its own clock.
    virtual TheoraAudioInterface* CreateInstance(TheoraVideoClip* owner, int channels, int frequency) = 0;
};

} // namespace ko::platform
