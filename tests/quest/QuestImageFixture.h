// Quest images for the tests: a writer that lays records out from the format's tables (apart from the
// compiler), a scratch working folder with its own game pack, and the log.
#pragma once

#include "core/files/GamePack.h"
#include "core/settings/Settings.h"
#include "core/text/String.h"
#include "quest/image/QuestCompiler.h"
#include "quest/image/QuestData.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qe::test
{

using Bytes = std::vector<uint8_t>;

// Appends little-endian fields and stored strings as the format's tables give them.
class ImageWriter
{
public:
    Bytes bytes;

    ImageWriter& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    ImageWriter& U16(uint16_t v) { return Raw(&v, 2); }
    ImageWriter& U32(uint32_t v) { return Raw(&v, 4); }
    ImageWriter& F32(float v) { return Raw(&v, 4); }
    ImageWriter& Raw(const void* p, std::size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    // 96 bytes: length, capacity 88, hash, zero, text and zeros to 88.
    ImageWriter& Id(const std::string& text)
    {
        U16(uint16_t(text.size()))
            .U16(88)
            .U16(uint16_t(ko::detail::HashText(text.data(), text.size())))
            .U16(0);
        std::string field = text;
        field.resize(88, '\0');
        return Raw(field.data(), 88);
    }
    // The text, then zeros up to (length rounded down to 4) + 4; nothing for an empty text.
    ImageWriter& Text(const std::string& text)
    {
        if (text.empty()) return *this;
        std::string field = text;
        field.resize((text.size() & ~std::size_t(3)) + 4, '\0');
        return Raw(field.data(), field.size());
    }
    static uint16_t Stored(const std::string& text)
    {
        return text.empty() ? 0 : uint16_t((text.size() & ~std::size_t(3)) + 4);
    }
    void Patch32(std::size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
    std::size_t Size() const { return bytes.size(); }
};

inline uint32_t U32At(const Bytes& b, std::size_t at)
{
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
inline uint16_t U16At(const Bytes& b, std::size_t at)
{
    uint16_t v;
    std::memcpy(&v, &b[at], 2);
    return v;
}
inline void SetU32(Bytes& b, std::size_t at, uint32_t v)
{
    std::memcpy(&b[at], &v, 4);
}
inline void SetU16(Bytes& b, std::size_t at, uint16_t v)
{
    std::memcpy(&b[at], &v, 2);
}

// A quest document around the given level elements.
inline std::string QuestXml(const std::string& levels)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Quest>" + levels + "</Quest>\n";
}

// Compiles a document held in text; fails the test when it is refused.
inline Bytes CompileText(const std::string& xml, bool* ok = nullptr)
{
    ko::core::CSettings document;
    EXPECT_TRUE(ko::core::ParseSettingsXml(document, xml.data(), xml.size()));
    Bytes out;
    const bool compiled = image::CompileQuest(document, out);
    if (ok)
        *ok = compiled;
    else
    {
        EXPECT_TRUE(compiled);
    }
    return out;
}

// A scratch working folder (with the game pack read afresh) and a fresh quest-data holder.
class QuestImageTest : public ::testing::Test
{
protected:
    QuestImageTest() : m_Dir(m_Folder.Path())
    {
        ko::core::CGamePack::ResetForTests();
        CQuestData::ResetForTests();
    }
    ~QuestImageTest() override
    {
        CQuestData::ResetForTests();
        ko::core::CGamePack::ResetForTests();
    }

    void Write(const std::string& name, const std::string& text) { m_Folder.Write(name, text); }
    void WriteBytes(const std::string& name, const Bytes& bytes) { m_Folder.WriteBytes(name, bytes); }
    // Loads the holder afresh from the working folder.
    CQuestData& Reload()
    {
        ko::core::CGamePack::ResetForTests();
        CQuestData::ResetForTests();
        CQuestData::Instance().Load();
        return CQuestData::Instance();
    }
    static Bytes Held()
    {
        const CQuestData& data = CQuestData::Instance();
        return data.GetData() ? Bytes(data.GetData(), data.GetData() + data.GetSize()) : Bytes();
    }

    ko::test::TempFolder m_Folder;
    ko::test::ScopedCurrentDir m_Dir;
    ko::test::LogCapture m_Log;
};

} // namespace qe::test
