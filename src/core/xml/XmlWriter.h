// An XML document built in memory by scoped CXmlElement objects and saved in one piece; used for saves,
// options and the quest tree, and by scripts.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ko::misc
{

class CXmlWriter
{
public:
    static constexpr size_t kChunkSize = 262144;

    // With header set, the document starts with the XML declaration line.
    explicit CXmlWriter(bool header = true);
    ~CXmlWriter();
    CXmlWriter(const CXmlWriter&) = delete;
    CXmlWriter& operator=(const CXmlWriter&) = delete;

    // Appends the bytes as they are; a negative length means up to the terminating zero.
    void Write(const char* text, int length = -1);
    // Appends the text as escaped UTF-8.
    void Write(const std::u16string& text);

    // Replaces the file with the document: written beside it and renamed over it, so a failed save
    // leaves the old file whole. Returns whether the file was written.
    bool SaveToFile(const std::u16string& path) const;

    // The whole document so far.
    std::string GetText() const;
    size_t GetSize() const;

private:
    void Append(const char* text, size_t length);

    std::vector<std::unique_ptr<char[]>> m_Chunks;
    size_t m_Used = 0; // bytes used in the last chunk
};

} // namespace ko::misc
