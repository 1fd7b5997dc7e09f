/*
 * Plays the music groups that Load reads from settings; InitTracks prepares them and Update
 * advances them each frame. Each group without a loop track keeps a queue. Update stops the front
 * entry once its end time passes, tops the queue up with random picks and starts the new front. A
 * group is heard at its factor in m_Factors times m_MusicVolume, set through ApplyFactor;
 * SetActiveGroup starts fades in m_Fades and Update moves factors along them. m_ActiveGroup stays
 * -1 while a fading switch runs.
 */
#include "game/sound/TrackManager.h"

#include "core/app/Application.h"
#include "core/log/Log.h"
#include "core/math/Random.h"
#include "core/settings/Settings.h"
#include "core/time/TimeManager.h"
#include "sound/AudioManager.h"

#include <algorithm>

namespace game
{

using ko::StringA88;
using ko::core::CAudioManager;

namespace
{
std::unique_ptr<CTrackManager>& Holder()
{
    static std::unique_ptr<CTrackManager> manager;
    return manager;
}
} // namespace

CTrackManager& CTrackManager::Instance()
{
    std::unique_ptr<CTrackManager>& manager = Holder();
    if (!manager) manager.reset(new CTrackManager());
    return *manager;
}

void CTrackManager::ResetForTests()
{
    Holder().reset();
}

CTrackManager::~CTrackManager() = default;

double CTrackManager::Now()
{
    // A script may have removed the group it was in: a new one then.
    if (!m_Timer) m_Timer.Reset(ko::core::CTimeManager::Instance().AttachTimer());
    return m_Timer->GetTime();
}

int CTrackManager::FindGroup(const StringA88& id) const
{
    auto it = m_GroupIndex.find(id);
    return it == m_GroupIndex.end() ? -1 : it->second;
}

void CTrackManager::Load()
{
    ko::core::CApplication* app = ko::core::CApplication::Instance();
    if (!app) return;
    const ko::core::CSettingsGroup& options =
        app->GetSettings().GetChild("Constants").GetChild("tracks_options");
    options.ReadFloat("fade_time", m_FadeTime);
    m_File = ko::core::CSettings::FileOf(options);
    bool tooManyGroups = false, tooManyTracks = false;
    for (const ko::core::SettingsGroupPtrT& element : options.GetChildren())
    {
        // Only children named track_group become groups; other children are skipped.
        if (element->GetId() != "track_group") continue;
        if (m_GroupCount == kMaxGroups)
        {
            tooManyGroups = true;
            break;
        }
        TrackGroup& group = m_Groups[m_GroupCount];
        element->ReadFixedString("id", group.m_Id);
        element->ReadFixedString("loop_track", group.m_LoopTrack);
        for (const ko::core::SettingsGroupPtrT& track : element->GetChildren())
        {
            if (group.m_TrackCount == kMaxTracks)
            {
                tooManyTracks = true;
                break;
            }
            TrackInfo& info = group.m_Tracks[group.m_TrackCount++];
            track->ReadFixedString("track", info.m_Track);
            track->ReadFixedString("pre_track", info.m_PreTrack);
            track->ReadFixedString("type", info.m_Type);
        }
        // emplace keeps an existing key, so when two groups share an id, FindGroup names the
        // first.
        m_GroupIndex.emplace(group.m_Id, m_GroupCount++);
    }
    if (tooManyGroups)
        CLog::Instance().Print("game", LogWarning,
                               "tracks_options: more than %d track groups, the rest ignored", kMaxGroups);
    if (tooManyTracks)
        CLog::Instance().Print("game", LogWarning,
                               "tracks_options: more than %d tracks in a group, the rest ignored",
                               kMaxTracks);
}

bool CTrackManager::Declared(const TrackGroup& group, const char* key, const StringA88& sound) const
{
    if (CAudioManager::Instance().FindSoundType(sound.c_str())) return true;
    CLog::Instance().Print("game", LogWarning, "%s%smusic group %s: %s %s is not declared", m_File.c_str(),
                           m_File.empty() ? "" : ": ", group.m_Id.c_str(), key, sound.c_str());
    return false;
}

void CTrackManager::InitTracks()
{
    CAudioManager& audio = CAudioManager::Instance();
    // All factors start at 0 and no group is active, so every group is silent until SetActiveGroup
    // picks one.
    std::fill(std::begin(m_Factors), std::end(m_Factors), 0.0f);
    m_ActiveGroup = -1;
    for (int g = 0; g < m_GroupCount; ++g)
    {
        TrackGroup& group = m_Groups[g];
        // A track whose sound is not declared would be started and ended every frame: it is dropped, as
        // is a transition track that is not declared.
        int kept = 0;
        for (int t = 0; t < group.m_TrackCount; ++t)
        {
            TrackInfo info = group.m_Tracks[t];
            if (!Declared(group, "track", info.m_Track)) continue;
            if (!info.m_PreTrack.empty() && !Declared(group, "pre_track", info.m_PreTrack))
                info.m_PreTrack = StringA88();
            // Started and stopped at once, which loads them.
            for (const StringA88* sound : {&info.m_PreTrack, &info.m_Track})
                if (const uint32_t id = audio.Play(*sound)) audio.Stop(id, 0);
            // Kept tracks are packed to the front in their order, so m_TrackCount shrinks by the
            // number dropped.
            group.m_Tracks[kept++] = info;
        }
        group.m_TrackCount = kept;
        group.m_Started = true;
        audio.SetGroupVolume(group.m_Id, m_MusicVolume * 0);
        if (!group.m_LoopTrack.empty() && !Declared(group, "loop_track", group.m_LoopTrack))
            group.m_LoopTrack = StringA88();
        // A group with a loop track plays only that sound; Update skips it and it never queues
        // tracks.
        if (!group.m_LoopTrack.empty())
            audio.Play(group.m_LoopTrack);
        else
            RestartGroup(group);
    }
}

void CTrackManager::QueueTrack(TrackGroup& group, int previous, int next)
{
    if (group.m_TrackCount == 0) return;
    // -1 asks for a random pick, so a group of one track always repeats track 0.
    if (next == -1) next = ko::misc::Rand() % group.m_TrackCount;
    const TrackInfo& info = group.m_Tracks[next];
    // A transition is queued only when the kind changes from a different previous track. Example:
    // after a track of type calm, picking a battle track with a pre_track queues the pre_track,
    // then the track, both carrying the picked index.
    if (previous != -1 && previous != next && group.m_Tracks[previous].m_Type != info.m_Type &&
        !info.m_PreTrack.empty())
    {
        QueuedTrack pre;
        pre.m_TrackIndex = next;
        pre.m_Sound = info.m_PreTrack;
        group.m_Queue.push_back(pre);
    }
    QueuedTrack track;
    track.m_TrackIndex = next;
    track.m_Sound = info.m_Track;
    group.m_Queue.push_back(track);
}

void CTrackManager::RestartGroup(TrackGroup& group)
{
    if (!group.m_LoopTrack.empty()) return;
    for (const QueuedTrack& queued : group.m_Queue)
        if (queued.m_Started) CAudioManager::Instance().Stop(queued.m_SoundId, 0);
    group.m_Queue.clear();
    // Tracks are queued in declared order. The first has previous -1, so it never gets a
    // transition.
    for (int t = 0; t < group.m_TrackCount; ++t) QueueTrack(group, t - 1, t);
}

void CTrackManager::ReplayGroup(const StringA88& id)
{
    const int g = FindGroup(id);
    if (g >= 0) RestartGroup(m_Groups[g]);
}

void CTrackManager::ApplyFactor(int group, float factor)
{
    m_Factors[group] = factor;
    CAudioManager::Instance().SetGroupVolume(m_Groups[group].m_Id, m_MusicVolume * factor);
}

void CTrackManager::SetVolume(float volume)
{
    m_MusicVolume = volume;
    for (int g = 0; g < m_GroupCount; ++g) ApplyFactor(g, m_Factors[g]);
}

void CTrackManager::Update()
{
    const double now = Now();
    CAudioManager& audio = CAudioManager::Instance();
    for (int g = 0; g < m_GroupCount; ++g)
    {
        TrackGroup& group = m_Groups[g];
        if (!group.m_LoopTrack.empty()) continue;
        if (group.m_Queue.empty())
        {
            if (group.m_Started) RestartGroup(group);
            continue;
        }
        while (!group.m_Queue.empty())
        {
            QueuedTrack& front = group.m_Queue.front();
            // An entry not yet started has end time -1 and stops the loop, as does one still
            // playing.
            if (front.m_EndTime == -1 || now <= front.m_EndTime) break;
            if (front.m_Started) audio.Stop(front.m_SoundId, 0);
            // The ended index is kept because the queue may now be empty, and the next pick needs
            // a previous track to decide on a transition.
            const int ended = front.m_TrackIndex;
            group.m_Queue.pop_front();
            // A group of one track goes on from the track that ended, without a silent frame.
            if (group.m_Queue.size() < 2)
                QueueTrack(group, group.m_Queue.empty() ? ended : group.m_Queue.front().m_TrackIndex, -1);
        }
        if (group.m_Queue.empty()) continue;
        QueuedTrack& front = group.m_Queue.front();
        if (!front.m_Started)
        {
            front.m_SoundId = audio.Play(front.m_Sound);
            front.m_Started = true;
            // The end is the start time plus the sound's length; the first Update past it moves
            // on.
            front.m_EndTime = now + audio.GetLength(front.m_Sound);
        }
    }
    for (auto it = m_Fades.begin(); it != m_Fades.end();)
    {
        TrackFade& fade = *it->second;
        // t is the fraction of the fade left, turned into the fraction done for a fade-in.
        // Example: fade time 1000, end 1500 and now 1250 leave 0.25, so a fade-out sits at 0.25
        // and a fade-in at 0.75.
        double t = std::max((fade.m_EndTime - now) / fade.m_FadeTime, 0.0);
        if (fade.m_Direction == 1) t = 1 - t;
        ApplyFactor(fade.m_Group, static_cast<float>(std::min(t, 1.0)));
        if (now > fade.m_EndTime)
        {
            // Only a completed fade-in makes its group active; a finished fade-out leaves the
            // factor at 0.
            if (fade.m_Direction == 1) m_ActiveGroup = fade.m_Group;
            it = m_Fades.erase(it);
        }
        else
            ++it;
    }
}

void CTrackManager::AddFade(int group, int direction, double now)
{
    // A new fade replaces any fade the group had and runs from now for the full fade time.
    m_Fades[group].reset(new TrackFade{group, m_FadeTime, now + m_FadeTime, direction});
}

void CTrackManager::ReverseFade(TrackFade& fade, double now)
{
    const double left = std::clamp(fade.m_EndTime - now, 0.0, fade.m_FadeTime);
    // The new end mirrors the time left, so the level carries on without a jump. Example: fade
    // time 1000 and a fade-out ending at 1700, reversed at 1300, leave 400, so the level is 0.4.
    // The fade-in then ends at 1900 and is at 1 - 600/1000 = 0.4 now.
    fade.m_EndTime = now + (fade.m_FadeTime - left);
    fade.m_Direction = 1 - fade.m_Direction;
}

void CTrackManager::SetActiveGroup(const StringA88& id)
{
    // g is -1 for an unknown id; with nothing active, that returns here at once.
    const int g = FindGroup(id);
    if (g == m_ActiveGroup) return;
    const double now = Now();
    // Without a fade time the switch happens at once (a fade of no length would divide by zero).
    if (m_FadeTime <= 0)
    {
        m_Fades.clear();
        for (int k = 0; k < m_GroupCount; ++k) ApplyFactor(k, k == g ? 1.0f : 0.0f);
        m_ActiveGroup = g;
        return;
    }
    if (m_ActiveGroup != -1)
    {
        // Leaving a settled group: it fades out, and the target fades in unless it already has a
        // fade, which is left to run.
        AddFade(m_ActiveGroup, 0, now);
        m_ActiveGroup = -1;
        if (g != -1 && !m_Fades.count(g)) AddFade(g, 1, now);
        return;
    }
    // A switch is running. An id that names no group changes nothing of it.
    if (g == -1) return;
    auto own = m_Fades.find(g);
    // A target already fading in needs nothing more.
    if (own != m_Fades.end() && own->second->m_Direction == 1) return;
    for (auto& [group, fade] : m_Fades)
        if (group != g && fade->m_Direction == 1) ReverseFade(*fade, now);
    if (own != m_Fades.end())
        ReverseFade(*own->second, now);
    else
        AddFade(g, 1, now);
}

} // namespace game
