/*
 * Accumulates the document in fixed 256 KiB heap chunks, so growth never moves bytes already
 * written. Every chunk but the last is full, and m_Used counts the bytes in the last one. GetSize,
 * GetText and SaveToFile all rely on this: they take each earlier chunk whole, then m_Used bytes
 * of the last.
 */
#include "core/xml/XmlWriter.h"

#include "core/files/Files.h"
#include "core/log/Log.h"
#include "core/text/String.h"

#include <cstdio>
#include <cstring>
#include <algorithm>

namespace ko::misc
{
CXmlWriter::CXmlWriter(bool header)
{
    m_Chunks.reserve(16);
    // There is always at least one chunk, so back() and size() - 1 are valid everywhere.
    m_Chunks.emplace_back(new char[kChunkSize]);
    if (header) Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
}

CXmlWriter::~CXmlWriter() = default;

void CXmlWriter::Write(const char* text, int length)
{
    // A null text appends nothing.
    if (!text) return;
    Append(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length));
}

void CXmlWriter::Write(const std::u16string& text)
{
    const std::string escaped = WideToXmlText(text);
    Append(escaped.data(), escaped.size());
}

void CXmlWriter::Append(const char* text, size_t length)
{
    while (length)
    {
        // A chunk is added only when bytes remain to be copied. An exactly full last chunk
        // therefore stays last, with m_Used equal to kChunkSize.
        if (m_Used == kChunkSize)
        {
            // Owned before the list grows, so a list that cannot grow loses no chunk.
            std::unique_ptr<char[]> chunk(new char[kChunkSize]);
            m_Chunks.push_back(std::move(chunk));
            m_Used = 0;
        }
        const size_t n = std::min(length, kChunkSize - m_Used);
        std::memcpy(m_Chunks.back().get() + m_Used, text, n);
        m_Used += n;
        text += n;
        length -= n;
    }
}

size_t CXmlWriter::GetSize() const
{
    // Two chunks with 10 bytes in the second give 262144 + 10 = 262154.
    return (m_Chunks.size() - 1) * kChunkSize + m_Used;
}

std::string CXmlWriter::GetText() const
{
    std::string text;
    text.reserve(GetSize());
    for (size_t i = 0; i + 1 < m_Chunks.size(); ++i) text.append(m_Chunks[i].get(), kChunkSize);
    text.append(m_Chunks.back().get(), m_Used);
    return text;
}

bool CXmlWriter::SaveToFile(const std::u16string& path) const
{
    const bool ok = ko::core::WriteFileAtomic(
        path,
        [this](std::FILE* file)
        {
            for (size_t i = 0; i + 1 < m_Chunks.size(); ++i)
                if (std::fwrite(m_Chunks[i].get(), 1, kChunkSize, file) != kChunkSize) return false;
            // m_Used is 0 only when nothing was ever written (no header), so that case succeeds
            // with an empty file.
            return m_Used == 0 || std::fwrite(m_Chunks.back().get(), 1, m_Used, file) == m_Used;
        });
    if (ok) return true;
    CLog::Instance().PrintW("xmlwriter", LogError, u"Cannot open file to save (\"%ls\")", path.c_str());
    return false;
}

} // namespace ko::misc
