// The particle declarations: every particle template of the game, sorted by id, read once at start-up
// from the cache "properties/particles.bindump" (through the game pack) or else from the particle XML.
#pragma once

#include "anim/particles/ParticleTemplate.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ko::graphics
{

class CParticlesLoader
{
public:
    static constexpr uint32_t kRecordSize = sizeof(ParticleTemplate);

    // Made on first use, never destroyed.
    static CParticlesLoader& Instance();
    // Tests only: drops the templates, as at process start.
    static void ResetForTests();

    // Reads the cache when it is present and whole; else "properties/particle.xml" from disk; else every
    // "properties/particles/*.xml". True also when nothing is declared.
    bool Load();
    // Writes the templates built from XML as the cache, atomically; false when they came from the cache
    // or the file cannot be written.
    bool SaveBindump() const;

    // The template of that id, or null.
    const ParticleTemplate* FindParticle(const StringA88& id) const;

    uint32_t GetCount() const { return m_Count; }
    const ParticleTemplate* GetTemplates() const { return m_Records; }
    // True when the templates were built from XML (and so may be written as the cache).
    bool IsOwned() const { return m_Owned; }
    // Why an id has no template, naming the file read (or the files looked for, or the one that could not
    // be read whole): said with the id.
    const std::string& GetMissReason() const { return m_MissReason; }

    // Whether bytes are a whole cache: records of 384 bytes, ids in order, whole strings with their own
    // hashes. why tells the first fault.
    static bool ValidateBindump(const ParticleTemplate* records, uint32_t count, std::string& why);

    CParticlesLoader(const CParticlesLoader&) = delete;
    CParticlesLoader& operator=(const CParticlesLoader&) = delete;

private:
    CParticlesLoader() = default;
    ~CParticlesLoader();
    void Release();
    bool LoadBindump();
    void LoadXml();

    const ParticleTemplate* m_Records = nullptr;
    uint32_t m_Count = 0;
    bool m_Owned = false;
    const void* m_PackFile = nullptr; // the game pack's bytes, when the records are used in place
    std::vector<ParticleTemplate> m_Buffer;
    std::string m_MissReason = "no particle is loaded";
};

} // namespace ko::graphics
