/*
 * A singleton that holds declared sound types by id and playing instances by a numeric id, along
 * with group volumes and per-priority counts and attenuations. LoadSounds fills the type map from
 * loader records. Play looks up a type, and Start creates an instance under a fresh id, pauses it
 * to the current pause depth and counts its priority. Update feeds application time to the output,
 * removes finished instances (giving back their priority) and may write statistics. A priority
 * count that reaches or leaves zero makes every lower-priority instance reapply its attributes,
 * and setters reject unknown ids and non-finite floats.
 */
#include "sound/AudioManager.h"

#include "core/app/Application.h"
#include "core/files/Files.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/time/Clock.h"
#include "core/time/GroupTimer.h"
#include "core/time/TimeManager.h"
#include "platform/audio/Audio.h"
#include "sound/SoundLibrary.h"
#include "sound/SoundsLoader.h"

#include <cmath>
#include <string>
#include <tuple>

namespace ko
{
namespace core
{

using sound::CSound;
using sound::CSoundType;

namespace
{

// The one manager. Instance creates it on first use, and ResetForTests deletes it.
CAudioManager* g_Manager = nullptr;

// True only when every argument is finite; the zero defaults let callers check one to four values,
// e.g. Finite(fade) tests fade alone.
bool Finite(float a, float b = 0, float c = 0, float d = 0)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

} // namespace

// Every call returns the same object until ResetForTests deletes it.
CAudioManager& CAudioManager::Instance()
{
    if (!g_Manager) g_Manager = new CAudioManager();
    return *g_Manager;
}

// The destructor stops and unloads everything, so the next Instance builds a fresh manager with an
// empty stream file cache.
void CAudioManager::ResetForTests()
{
    delete g_Manager;
    g_Manager = nullptr;
    sound::ClearStreamFileCacheForTests();
}

// The timer is attached before anything plays, and m_LastAppTime seeds AdvanceOutput so the first
// Update advances only by the time since construction.
CAudioManager::CAudioManager()
{
    GetTimer();
    m_LastAppTime = CTimeManager::Instance().GetAppTime();
    sound::LoadBass();
}

CAudioManager::~CAudioManager()
{
    // Instances go first because they point at their types (GetType returns a pointer); the
    // library is unloaded last, after every sample is freed.
    m_Instances.clear();
    for (auto& entry : m_Types) entry.second.Unload();
    m_Types.clear();
    m_Timer.Reset();
    sound::UnloadBass();
}

// ---- declarations ----

void CAudioManager::LoadSounds(const CSoundsLoader& loader)
{
    for (const SoundTypeRecord& record : loader.GetRecords())
    {
        CSoundType fresh;
        // m_AllOnDemand makes every type load on demand, whatever the record's flag says.
        const bool onDemand = m_AllOnDemand || (record.flags & CSoundsLoader::kFlagLoadOnDemand);
        if (!fresh.Load(record.file.c_str(), record.maxConcurrent, onDemand))
        {
            // Its file missing, the sound is not declared; a file that does not decode is logged where it
            // is read.
            if (!CGamePack::Instance().IsFileExist(record.file.c_str()) &&
                CLog::Instance().IsFirstReport("sound file", record.file.str()))
                CLog::Instance().Print("sound", LogWarning, "sound %s: its file \"%s\" does not exist",
                                       record.id.c_str(), record.file.c_str());
            // A record that fails to load is skipped, and a type already declared under the same
            // id stays as it was.
            continue;
        }
        // EnsureGroup adds the group at 100 only if it is absent, so a volume set for it earlier
        // survives loading.
        EnsureGroup(record.group);
        fresh.SetGroup(record.group);
        fresh.SetBalance(record.balance, 0, 0);
        fresh.SetVolume(record.volume, 0, 0);
        fresh.SetPriority(record.priority);
        fresh.SetRepeatCount(record.repeat);
        fresh.SetDelay(record.delay);
        fresh.SetSpeed(record.speed);

        // A new id is inserted. An id seen again, later in the same loader or in a later
        // LoadSounds, replaces the earlier type.
        auto it = m_Types.find(record.id);
        if (it == m_Types.end())
        {
            m_Types.emplace(record.id, fresh);
            continue;
        }
        // The replaced sound's instances end and its sample is freed, not left behind.
        StopInstancesOf(&it->second);
        it->second.Unload();
        it->second = fresh;
    }
}

CSoundType* CAudioManager::FindSoundType(const char* id)
{
    // Null and empty ids find nothing, with no map lookup.
    if (!id || !*id) return nullptr;
    auto it = m_Types.find(StringA88(id));
    return it == m_Types.end() ? nullptr : &it->second;
}

const CSoundType* CAudioManager::FindSoundType(const char* id) const
{
    // The const overload reuses the non-const lookup, which changes nothing.
    return const_cast<CAudioManager*>(this)->FindSoundType(id);
}

bool CAudioManager::IsSound(const StringA88& id) const
{
    return FindSoundType(id.c_str()) != nullptr;
}

bool CAudioManager::IsSound(uint32_t instance) const
{
    // Only instances still in the map count, so an id that Update has removed reads false.
    return m_Instances.count(instance) != 0;
}

void CAudioManager::UnloadAllOnDemandSounds()
{
    for (auto& entry : m_Types)
    {
        // Only on-demand types with a loaded sample are touched; others keep their sample and
        // their instances.
        if (!entry.second.IsOnDemand() || !entry.second.IsLoaded()) continue;
        // Their channels go before the sample they play.
        StopInstancesOf(&entry.second);
        entry.second.UnloadIfOnDemand();
    }
}

// ---- instances ----

CSound* CAudioManager::Instance(uint32_t instance)
{
    // Null for an unknown id, including 0, which NextInstanceId never hands out.
    auto it = m_Instances.find(instance);
    return it == m_Instances.end() ? nullptr : &it->second;
}

const CSound* CAudioManager::Instance(uint32_t instance) const
{
    auto it = m_Instances.find(instance);
    return it == m_Instances.end() ? nullptr : &it->second;
}

const CSound* CAudioManager::FindInstance(uint32_t instance) const
{
    return Instance(instance);
}

uint32_t CAudioManager::NextInstanceId()
{
    // After a wrap, 0 and the ids still in use are passed over.
    do ++m_LastInstanceId;
    while (m_LastInstanceId == 0 || m_Instances.count(m_LastInstanceId));
    // Example: after 4294967295 the increment gives 0, which is skipped, then 1, unless instance 1
    // is still alive, in which case 2.
    return m_LastInstanceId;
}

CGroupTimer* CAudioManager::GetTimer()
{
    // The group is found by its name, so a script can remove it; the manager's next sound needs one.
    if (!m_Timer.GetIfOwn())
        m_Timer.Reset(CTimeManager::Instance().AttachGroupTimer(StringA24("AudioManager")));
    return m_Timer.Get();
}

// Sums pause counts from the manager's own timer up through its parents, e.g. 1 on the timer and 2
// on its parent give 3; 0 when no timer is owned.
int CAudioManager::PauseDepth() const
{
    int depth = 0;
    for (const CGroupTimer* group = m_Timer.GetIfOwn(); group; group = group->GetParent())
        depth += int(group->GetPauseCount());
    return depth;
}

uint32_t CAudioManager::Play(const StringA88& id, float balance, float volume, int32_t priority,
                             int32_t repeatCount, float speed)
{
    // A non-finite argument or an unknown id returns 0, which is never a live instance id.
    if (!Finite(balance, volume, speed)) return 0;
    CSoundType* type = FindSoundType(id.c_str());
    return type ? Start(type, nullptr, balance, volume, priority, repeatCount, speed) : 0;
}

uint32_t CAudioManager::Play(const StringA88& id, const StringA88& group, float balance, float volume,
                             int32_t priority, int32_t repeatCount, float speed)
{
    if (!Finite(balance, volume, speed)) return 0;
    CSoundType* type = FindSoundType(id.c_str());
    // Same as the other overload, but the instance is moved to the given group instead of its
    // type's.
    return type ? Start(type, &group, balance, volume, priority, repeatCount, speed) : 0;
}

uint32_t CAudioManager::Start(CSoundType* type, const StringA88* group, float balance, float volume,
                              int32_t priority, int32_t repeatCount, float speed)
{
    // A type that cannot play returns 0 before any id is used up.
    if (!type->CanPlay()) return 0;
    const uint32_t id = NextInstanceId();
    // The CSound is built in place from the type pointer under the new id.
    CSound& sound =
        m_Instances.emplace(std::piecewise_construct, std::forward_as_tuple(id), std::forward_as_tuple(type))
            .first->second;
    if (group) sound.SetGroup(*group);
    // A start that fails leaves the instance finished; the next update removes it.
    sound.Start(balance, volume, priority, repeatCount, speed);
    // Started while the application is inactive: paused as deep as the others.
    for (int d = PauseDepth(); d > 0; --d) sound.Pause();
    // Counted even when the start failed; RemoveInstance gives the count back once Update removes
    // the finished instance.
    OnPriorityStart(sound.GetPriority());
    return id;
}

bool CAudioManager::Pause(uint32_t instance, bool pause)
{
    CSound* sound = Instance(instance);
    if (!sound) return false;
    if (pause)
        sound->Pause();
    else
        sound->Resume();
    // False only for an unknown instance; the call is made whatever the current paused state.
    return true;
}

void CAudioManager::PauseAll(bool pause)
{
    // Calls Pause or Resume on every instance, unlike PauseGroup, which skips those already in the
    // asked state.
    for (auto& entry : m_Instances) Pause(entry.first, pause);
}

void CAudioManager::PauseGroup(const StringA88& group, bool pause)
{
    for (auto& entry : m_Instances)
        if (entry.second.GetGroup() == group && entry.second.IsPaused() != pause) Pause(entry.first, pause);
}

bool CAudioManager::Stop(uint32_t instance, float fade)
{
    CSound* sound = Instance(instance);
    if (!sound || !Finite(fade)) return false;
    // The volume falls to 0 over the same fade the stop uses.
    sound->SetVolume(0, fade, 0);
    sound->Stop(fade);
    return true;
}

bool CAudioManager::Stop(const StringA88& id, float fade)
{
    const CSoundType* type = FindSoundType(id.c_str());
    if (!type || !Finite(fade)) return false;
    for (auto& entry : m_Instances)
        if (entry.second.GetType() == type) Stop(entry.first, fade);
    // True whenever the id and fade are valid, even if no instance of the type is playing.
    return true;
}

void CAudioManager::StopAll(float fade)
{
    for (auto& entry : m_Instances) Stop(entry.first, fade);
}

void CAudioManager::StopGroup(const StringA88& group, float fade)
{
    if (!Finite(fade)) return;
    for (auto& entry : m_Instances)
        if (entry.second.GetGroup() == group) entry.second.Stop(fade);
}

// Stops at once; the instances stay in the map until Update finds them finished.
void CAudioManager::StopInstancesOf(const CSoundType* type)
{
    for (auto& entry : m_Instances)
        if (entry.second.GetType() == type) entry.second.Stop(0);
}

void CAudioManager::RemoveInstance(std::map<uint32_t, CSound>::iterator it)
{
    // The priority it counted under is given back, so the counts never only grow.
    const int32_t priority = it->second.GetPriority();
    m_Instances.erase(it);
    OnPriorityEnd(priority);
}

void CAudioManager::Update()
{
    AdvanceOutput();
    for (auto it = m_Instances.begin(); it != m_Instances.end();)
    {
        if (it->second.IsFinished())
        {
            // Post-increment moves the iterator on before its element is erased.
            RemoveInstance(it++);
            continue;
        }
        it->second.CheckEnded();
        it->second.UpdateFades();
        ++it;
    }
    WriteStatistics();
}

void CAudioManager::AdvanceOutput()
{
    // Without a device the mix follows the application time, so sounds end on time.
    const int32_t now = CTimeManager::Instance().GetAppTime();
    // Time only goes forward here; a clock that stays or steps back advances nothing, but
    // m_LastAppTime still follows it.
    if (now > m_LastAppTime) platform::audio::AdvanceApplicationTime(uint32_t(now - m_LastAppTime));
    m_LastAppTime = now;
}

void CAudioManager::WriteStatistics()
{
    const CApplication* app = CApplication::Instance();
    // Statistics are written only above DebugLight.
    if (!app || app->GetDebugLevel() <= CApplication::DebugLight) return;
    const uint32_t now = GetTickCountMs();
    if (!m_StatStarted)
    {
        m_StatStarted = true;
        m_StatStamp = now;
    }
    // The first call only sets the stamp; after that a file is written at most once per 5000 ms,
    // and the unsigned difference stays right across a tick-count wrap.
    if (now - m_StatStamp <= 5000) return;
    m_StatStamp = now;
    std::string text;
    for (const auto& entry : m_Types)
    {
        int count = 0;
        // Counts the live instances of each type; types with none are left out of the text.
        for (const auto& instance : m_Instances) count += instance.second.GetType() == &entry.second;
        if (count) text += FormatA("%20s %i\n", entry.first.c_str(), count);
    }
    // Numbered files in the data folder: the letters of old ran out after "Z".
    const std::u16string name = Utf8ToWide("sound_stat_" + std::to_string(++m_StatCounter));
    const std::u16string path =
        app->GetAppDataFolder().empty() ? name : AppendPath(app->GetAppDataFolder(), name);
    WriteFileAtomic(path, text.data(), text.size());
}

// ---- volumes and priorities ----

void CAudioManager::ApplyAll()
{
    // Run after a global or group volume change, since either can affect any instance.
    for (auto& entry : m_Instances) entry.second.ApplyAttributes();
}

void CAudioManager::ApplyBelow(int32_t priority)
{
    // Only strictly lower priorities are reapplied: those are the ones whose
    // GetPriorityAttenuation sum may have changed.
    for (auto& entry : m_Instances)
        if (entry.second.GetPriority() < priority) entry.second.ApplyAttributes();
}

void CAudioManager::SetGlobalVolume(float volume)
{
    if (!Finite(volume)) return;
    // Clamped to 0..100, e.g. 150 becomes 100 and -5 becomes 0.
    m_GlobalVolume = Clamp(volume, 0, 100);
    ApplyAll();
}

void CAudioManager::EnsureGroup(const StringA88& group)
{
    // emplace never overwrites, so an existing group keeps its volume.
    m_Groups.emplace(group, 100.0f);
}

void CAudioManager::SetGroupVolume(const StringA88& group, float volume)
{
    if (!Finite(volume)) return;
    // operator[] creates the group if it is missing.
    m_Groups[group] = Clamp(volume, 0, 100);
    ApplyAll();
}

float CAudioManager::GetGroupVolume(const StringA88& group) const
{
    auto it = m_Groups.find(group);
    // An unknown group reads as full volume, 100.
    return it == m_Groups.end() ? 100.0f : it->second;
}

void CAudioManager::OnPriorityStart(int32_t priority)
{
    auto it = m_Priorities.find(priority);
    // A priority seen for the first time gets count 1 and attenuation 0, so nothing needs
    // reapplying.
    if (it == m_Priorities.end())
    {
        m_Priorities[priority].count = 1;
        return;
    }
    // Lower priorities are reapplied only when the count goes from 0 to 1 and this level
    // attenuates.
    if (++it->second.count == 1 && it->second.attenuation != 0) ApplyBelow(priority);
}

void CAudioManager::OnPriorityEnd(int32_t priority)
{
    auto it = m_Priorities.find(priority);
    // An unknown priority is ignored. Entries are never erased, so a count of 0 stays in the map.
    if (it == m_Priorities.end()) return;
    if (--it->second.count == 0 && it->second.attenuation != 0) ApplyBelow(priority);
}

void CAudioManager::SetPriorityAttenuation(int32_t priority, float percent)
{
    if (!Finite(percent)) return;
    auto it = m_Priorities.find(priority);
    if (it == m_Priorities.end())
    {
        // Zero for an unknown priority adds no entry, because it would change nothing.
        if (percent == 0) return;
        m_Priorities[priority].attenuation = percent;
    }
    else
    {
        // An unchanged value skips the reapply.
        if (it->second.attenuation == percent) return;
        it->second.attenuation = percent;
    }
    ApplyBelow(priority);
}

float CAudioManager::GetPriorityAttenuation(int32_t priority) const
{
    float sum = 0;
    // Example: entries 5 {count 1, 20}, 7 {count 0, 30} and 9 {count 2, 10}. Priority 3 gets 20 +
    // 10 = 30, since 7 has no live instance, and priority 5 gets 10.
    for (auto it = m_Priorities.upper_bound(priority); it != m_Priorities.end(); ++it)
        if (it->second.count != 0) sum += it->second.attenuation;
    return sum;
}

// ---- parameters ----

bool CAudioManager::AdjustVolume(const StringA88& id, float delta, float duration, float delay)
{
    CSoundType* type = FindSoundType(id.c_str());
    if (!type || !Finite(delta, duration, delay)) return false;
    // The id overloads change the sound type; how a type change reaches its playing instances is
    // left to CSoundType.
    type->AdjustVolume(delta, duration, delay);
    return true;
}

bool CAudioManager::AdjustVolume(uint32_t instance, float delta, float duration, float delay)
{
    CSound* sound = Instance(instance);
    if (!sound || !Finite(delta, duration, delay)) return false;
    sound->AdjustVolume(delta, duration, delay);
    return true;
}

bool CAudioManager::SetVolume(const StringA88& id, float volume, float duration, float delay)
{
    CSoundType* type = FindSoundType(id.c_str());
    if (!type || !Finite(volume, duration, delay)) return false;
    type->SetVolume(volume, duration, delay);
    return true;
}

bool CAudioManager::SetVolume(uint32_t instance, float volume, float duration, float delay)
{
    CSound* sound = Instance(instance);
    if (!sound || !Finite(volume, duration, delay)) return false;
    sound->SetVolume(volume, duration, delay);
    return true;
}

float CAudioManager::GetVolume(const StringA88& id) const
{
    const CSoundType* type = FindSoundType(id.c_str());
    // Getters by id or instance read 0 for an unknown one, the same as a real value of 0.
    return type ? type->GetVolume() : 0.0f;
}

float CAudioManager::GetVolume(uint32_t instance) const
{
    const CSound* sound = Instance(instance);
    return sound ? sound->GetVolume() : 0.0f;
}

float CAudioManager::GetMaxVolume(uint32_t instance) const
{
    const CSound* sound = Instance(instance);
    // The instance's type volume, not its own current volume.
    return sound ? sound->GetType()->GetVolume() : 0.0f;
}

bool CAudioManager::SetPriority(const StringA88& id, int32_t priority)
{
    CSoundType* type = FindSoundType(id.c_str());
    if (!type) return false;
    type->SetPriority(priority);
    return true;
}

bool CAudioManager::SetPriority(uint32_t instance, int32_t priority)
{
    CSound* sound = Instance(instance);
    if (!sound) return false;
    // Ending the old count and then starting the new one lets ApplyBelow run for both levels when
    // either count crosses zero.
    OnPriorityEnd(sound->GetPriority());
    sound->SetPriority(priority);
    OnPriorityStart(sound->GetPriority());
    return true;
}

int32_t CAudioManager::GetPriority(const StringA88& id) const
{
    const CSoundType* type = FindSoundType(id.c_str());
    return type ? type->GetPriority() : 0;
}

int32_t CAudioManager::GetPriority(uint32_t instance) const
{
    const CSound* sound = Instance(instance);
    return sound ? sound->GetPriority() : 0;
}

bool CAudioManager::SetRepeatCount(const StringA88& id, int32_t count)
{
    CSoundType* type = FindSoundType(id.c_str());
    if (!type) return false;
    type->SetRepeatCount(count);
    return true;
}

bool CAudioManager::SetRepeatCount(uint32_t instance, int32_t count)
{
    CSound* sound = Instance(instance);
    if (!sound) return false;
    sound->SetRepeatCount(count);
    return true;
}

int32_t CAudioManager::GetRepeatCount(const StringA88& id) const
{
    const CSoundType* type = FindSoundType(id.c_str());
    return type ? type->GetRepeatCount() : 0;
}

int32_t CAudioManager::GetRepeatCount(uint32_t instance) const
{
    const CSound* sound = Instance(instance);
    return sound ? sound->GetRepeatCount() : 0;
}

bool CAudioManager::SetBalance(const StringA88& id, float balance, float duration, float delay)
{
    CSoundType* type = FindSoundType(id.c_str());
    if (!type || !Finite(balance, duration, delay)) return false;
    type->SetBalance(balance, duration, delay);
    return true;
}

bool CAudioManager::SetBalance(uint32_t instance, float balance, float duration, float delay)
{
    CSound* sound = Instance(instance);
    if (!sound || !Finite(balance, duration, delay)) return false;
    sound->SetBalance(balance, duration, delay);
    return true;
}

float CAudioManager::GetBalance(const StringA88& id) const
{
    const CSoundType* type = FindSoundType(id.c_str());
    return type ? type->GetBalance() : 0.0f;
}

float CAudioManager::GetBalance(uint32_t instance) const
{
    const CSound* sound = Instance(instance);
    return sound ? sound->GetBalance() : 0.0f;
}

bool CAudioManager::SetSpeed(const StringA88& id, float speed)
{
    CSoundType* type = FindSoundType(id.c_str());
    if (!type || !Finite(speed)) return false;
    type->SetSpeed(speed);
    return true;
}

bool CAudioManager::SetSpeed(uint32_t instance, float speed)
{
    CSound* sound = Instance(instance);
    if (!sound || !Finite(speed)) return false;
    sound->SetSpeed(speed);
    return true;
}

float CAudioManager::GetSpeed(const StringA88& id) const
{
    const CSoundType* type = FindSoundType(id.c_str());
    return type ? type->GetSpeed() : 0.0f;
}

float CAudioManager::GetSpeed(uint32_t instance) const
{
    const CSound* sound = Instance(instance);
    return sound ? sound->GetSpeed() : 0.0f;
}

bool CAudioManager::SetConcurrentDelay(const StringA88& id, float ms)
{
    CSoundType* type = FindSoundType(id.c_str());
    if (!type || !Finite(ms)) return false;
    type->SetDelay(ms);
    return true;
}

double CAudioManager::GetLength(const StringA88& id) const
{
    const CSoundType* type = FindSoundType(id.c_str());
    return type ? type->GetLength() : 0.0;
}

double CAudioManager::GetLength(uint32_t instance) const
{
    const CSound* sound = Instance(instance);
    return sound ? sound->GetLength() : 0.0;
}

bool CAudioManager::SetPosition(uint32_t instance, float seconds)
{
    CSound* sound = Instance(instance);
    if (!sound || !Finite(seconds)) return false;
    // Like every operation on an instance, false only for an instance not in the map; a seek the
    // channel refuses (past the end) is not reported.
    sound->SetPosition(seconds);
    return true;
}

double CAudioManager::GetPosition(uint32_t instance) const
{
    const CSound* sound = Instance(instance);
    return sound ? sound->GetPosition() : 0.0;
}

} // namespace core
} // namespace ko
