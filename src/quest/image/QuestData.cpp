/*
 * Keeps one lazily created quest image for the process. Load tries the pack's quest.bindump,
 * checks its magic and structure, and on any failure compiles quest.xml into an owned buffer
 * instead. Every Load starts with Release, so a failed Load leaves no image and only m_Problem,
 * which WhyNoQuest then reports.
 */
#include "quest/image/QuestData.h"

#include "quest/image/QuestCompiler.h"
#include "quest/image/QuestImageCheck.h"
#include "quest/image/QuestImageFormat.h"

#include "core/files/Files.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/settings/Settings.h"

#include <memory>
#include <string>

namespace qe
{

namespace
{
const char* const kChannel = "quest";
const char* const kImageName = "properties/quest.bindump";
const char16_t* const kImageNameW = u"properties/quest.bindump";
const char* const kXmlName = "properties/quest.xml";
} // namespace

// CQuestData's destructor is private, so this friend deleter is how the holder destroys it.
struct QuestDataDeleter
{
    void operator()(CQuestData* p) const { delete p; }
};

namespace
{
std::unique_ptr<CQuestData, QuestDataDeleter>& Holder()
{
    static std::unique_ptr<CQuestData, QuestDataDeleter> holder;
    return holder;
}
} // namespace

CQuestData& CQuestData::Instance()
{
    auto& holder = Holder();
    // Created on first use; after ResetForTests the next call makes a fresh, unloaded one.
    if (!holder) holder.reset(new CQuestData());
    return *holder;
}

void CQuestData::ResetForTests()
{
    Holder().reset();
}

CQuestData::~CQuestData()
{
    Release();
}

void CQuestData::Release()
{
    if (m_PackData) ko::core::CGamePack::Instance().FreeFile(m_PackData);
    m_PackData = nullptr;
    // Swapping with an empty vector also gives back the compiled buffer's capacity, which clear
    // alone would keep.
    std::vector<uint8_t>().swap(m_Compiled);
    m_Data = nullptr;
    m_Size = 0;
    m_Owned = false;
    m_Problem.clear();
}

void CQuestData::Load()
{
    Release();
    ko::core::CGamePack& pack = ko::core::CGamePack::Instance();
    uint32_t size = 0;
    const void* file = pack.LoadFile(kImageName, &size);
    if (!file)
    {
        Compile(std::string("there is no ") + kImageName + ", and ");
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(file);
    // A file shorter than the magic skips this test and is rejected by CheckQuestImage instead,
    // without the message box.
    if (size >= image::kMagicSize && ko::core::ReadU32(bytes) != image::kMagic)
    {
        // Another version or a damaged first word: either way the XML still holds the levels.
        pack.FreeFile(file);
        message::ShowA("Error", "quest.bindump has incompatible version.");
        CLog::Instance().Print(kChannel, LogError,
                               "%s has another version or is damaged; %s is compiled instead", kImageName,
                               kXmlName);
        Compile(std::string(kImageName) + " has another version or is damaged, and ");
        return;
    }
    std::string why;
    if (!image::CheckQuestImage(bytes, size, &why))
    {
        pack.FreeFile(file);
        CLog::Instance().Print(kChannel, LogError, "%s is damaged (%s); %s is compiled instead", kImageName,
                               why.c_str(), kXmlName);
        Compile(std::string(kImageName) + " is damaged, and ");
        return;
    }
    // The pack's bytes are used in place and freed only by Release.
    m_PackData = file;
    m_Data = bytes;
    m_Size = size;
    m_Owned = false;
}

void CQuestData::Compile(const std::string& before)
{
    if (!ko::core::CGamePack::Instance().IsFileExist(kXmlName))
    {
        CLog::Instance().Print(kChannel, LogError, "%s not found: there is no quest image", kXmlName);
        // before tells what became of the image, giving for example "there is no
        // properties/quest.bindump, and properties/quest.xml is missing".
        m_Problem = before + kXmlName + " is missing";
        return;
    }
    // Levels cut off with the rest of a damaged file would be missed only when a player reaches them.
    ko::core::CSettings document;
    if (!document.LoadWholeXml(kXmlName))
    {
        CLog::Instance().Print(kChannel, LogError, "%s can't be read: there is no quest image", kXmlName);
        m_Problem = before + kXmlName + " cannot be read whole: it is empty, cut short or damaged";
        return;
    }
    std::vector<uint8_t> compiled;
    if (!image::CompileQuest(document, compiled))
    {
        m_Problem = before + kXmlName + " holds what the quest image cannot take, as the log says";
        return;
    }
    m_Compiled.swap(compiled);
    m_Data = m_Compiled.data();
    // The cast keeps the whole size: the compiler refuses an image whose buffer exceeds 0xFFFFFFFF
    // bytes.
    m_Size = uint32_t(m_Compiled.size());
    m_Owned = true;
}

std::string CQuestData::WhyNoQuest() const
{
    if (m_Data) return std::string();
    if (!m_Problem.empty()) return m_Problem;
    const ko::core::CGamePack& pack = ko::core::CGamePack::Instance();
    // Without data and without a recorded problem, Load has not run on this instance, so the
    // answer rests on which files the pack has.
    if (!pack.IsFileExist(kImageName) && !pack.IsFileExist(kXmlName))
        return std::string("there is no ") + kImageName + ", and " + kXmlName + " is missing";
    return "the quest is not loaded (scripts load it with qe.g_QuestData.Instance().Load())";
}

bool CQuestData::HasLevels() const
{
    // An image of only the magic, as compiled from a document with no levels, has nothing to play.
    return m_Size > image::kMagicSize;
}

bool CQuestData::SaveDump() const
{
    // Only a compiled image is written; one read from the pack already is that file.
    if (!m_Owned || !m_Data) return false;
    if (ko::core::WriteFileAtomic(kImageNameW, m_Data, m_Size)) return true;
    CLog::Instance().Print(kChannel, LogError, "Can't write %s", kImageName);
    return false;
}

} // namespace qe
