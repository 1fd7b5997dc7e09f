/*
 * Keeps one process-wide registry of the sound instances that clip objects started, behind the
 * static CClipSoundList calls, each of which goes through the audio manager singleton. Start plays
 * a sound and records an owner and instance pair. The other calls pick out entries by owner
 * pointer and pause, silence, stop or count them. Entries for finished sounds are removed only
 * when Start or StopAll runs DropFinished for that owner, so Count and Size may still include
 * sounds that have ended.
 */
#include "anim/ClipSoundList.h"

#include "sound/AudioManager.h"

#include <vector>

namespace ko::misc::anim
{

namespace
{

// The owner is only compared by address and is never dereferenced here.
struct Entry
{
    const CClipObject* owner;
    uint32_t instance;
};

// Never destroyed: clips held by static objects may stop their sounds during exit.
std::vector<Entry>& List()
{
    static std::vector<Entry>* list = new std::vector<Entry>();
    return *list;
}

// Removal moves the last entry into the gap; order is not kept.
void RemoveAt(size_t i)
{
    std::vector<Entry>& list = List();
    // When i is the last index, this copies the entry onto itself before pop_back removes it.
    list[i] = list.back();
    list.pop_back();
}

core::CAudioManager& Audio()
{
    return core::CAudioManager::Instance();
}

// -2 everywhere: the sound's declared balance, volume, priority, repeat count and speed.
uint32_t PlayDeclared(const StringA88& id)
{
    return Audio().Play(id, -2.0f, -2.0f, -2, -2, -2.0f);
}
bool IsPlaying(uint32_t instance)
{
    return Audio().IsSound(instance);
}
void PauseInstance(uint32_t instance, bool pause)
{
    Audio().Pause(instance, pause);
}
void StopInstance(uint32_t instance)
{
    Audio().Stop(instance, 0.0f);
}
void SetInstanceSilenced(uint32_t instance, bool silenced)
{
    Audio().SetVolume(instance, silenced ? 0.0f : Audio().GetMaxVolume(instance), 0.0f, 0.0f);
}

} // namespace

uint32_t CClipSoundList::Start(const CClipObject* owner, const StringA88& soundId)
{
    const uint32_t instance = PlayDeclared(soundId);
    if (instance == 0) return 0;
    List().push_back({owner, instance});
    // Each start also prunes this owner's finished sounds, so its entries do not pile up over
    // repeated sound points.
    DropFinished(owner);
    return instance;
}

void CClipSoundList::DropFinished(const CClipObject* owner)
{
    std::vector<Entry>& list = List();
    // Walking backward is needed because RemoveAt moves the last entry into slot i, and that entry
    // has already been visited.
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].owner == owner && !IsPlaying(list[i].instance)) RemoveAt(i);
}

void CClipSoundList::Pause(const CClipObject* owner, bool pause)
{
    for (const Entry& entry : List())
        if (entry.owner == owner) PauseInstance(entry.instance, pause);
}

void CClipSoundList::StopAll(const CClipObject* owner)
{
    // Ended instances are removed first, so Stop is called only for the owner's sounds that are
    // still playing.
    DropFinished(owner);
    std::vector<Entry>& list = List();
    for (size_t i = list.size(); i-- > 0;)
    {
        if (list[i].owner != owner) continue;
        StopInstance(list[i].instance);
        RemoveAt(i);
    }
}

void CClipSoundList::SetSilenced(const CClipObject* owner, bool silenced)
{
    for (const Entry& entry : List())
        if (entry.owner == owner) SetInstanceSilenced(entry.instance, silenced);
}

size_t CClipSoundList::Count(const CClipObject* owner)
{
    size_t n = 0;
    // Each matching entry adds 1, because the bool converts to 0 or 1.
    for (const Entry& entry : List()) n += entry.owner == owner;
    return n;
}

size_t CClipSoundList::Size()
{
    return List().size();
}

} // namespace ko::misc::anim
