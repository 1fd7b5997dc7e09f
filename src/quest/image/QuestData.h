// The holder of the quest image: the compiled form of "properties/quest.xml", read from
// "properties/quest.bindump" through the game pack (checked once, then used in place) or compiled in
// memory, from which the scripts build levels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qe
{

class CLevel;

class CQuestData
{
public:
    static CQuestData& Instance();
    // Tests only: releases the image and the holder.
    static void ResetForTests();

    // Loads the image from the cache, or compiles the XML when there is no cache or it is damaged.
    void Load();
    // A new level built from the image; null without an image, for a null id or an id it does not have.
    CLevel* CreateLevel(const char* id) const;
    // Writes a compiled image to "properties/quest.bindump"; false for an image read from the file or
    // when the file cannot be written (the old one then stays whole).
    bool SaveDump() const;

    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }
    bool IsOwned() const { return m_Owned; }
    // Whether the image holds a level: a quest of none has nothing to play.
    bool HasLevels() const;
    // What kept the last Load from an image, naming its files; empty when it has one.
    const std::string& GetLoadProblem() const { return m_Problem; }
    // Why no level can be made, naming the quest's files: what kept the last Load from an image, or, when
    // nothing loaded it (a game with saves disabled leaves it to its scripts), whether its files are there.
    // Empty with an image.
    std::string WhyNoQuest() const;

    CQuestData(const CQuestData&) = delete;
    CQuestData& operator=(const CQuestData&) = delete;

private:
    CQuestData() = default;
    ~CQuestData();
    friend struct QuestDataDeleter;

    void Release();
    // Compiles "properties/quest.xml" when it exists; the holder keeps the result. before says what became
    // of the quest image, the start of the problem told when the XML cannot be compiled either.
    void Compile(const std::string& before);

    const uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
    bool m_Owned = false;
    // The pack's bytes, released through the pack.
    const void* m_PackData = nullptr;
    std::vector<uint8_t> m_Compiled;
    std::string m_Problem;
};

} // namespace qe
