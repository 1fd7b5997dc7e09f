// The video player's data source: a whole file of the game pack held in memory.
#pragma once

#include "platform/video/TheoraDataSource.h"

#include <cstdint>
#include <string>

namespace ko::graphics
{

class CMemMapDataSource : public platform::TheoraDataSource
{
public:
    CMemMapDataSource() = default;
    ~CMemMapDataSource() override;
    CMemMapDataSource(const CMemMapDataSource&) = delete;
    CMemMapDataSource& operator=(const CMemMapDataSource&) = delete;

    // Releases the file held, loads the new one and starts at 0; false when it was not found.
    bool Open(const std::string& path);

    int Read(void* output, int bytes) override;
    std::string GetName() override { return "memmap"; }
    // Positions past the end stop at the end.
    void Seek(uint64_t position) override;
    uint64_t GetSize() override { return m_Size; }
    uint64_t GetPosition() override { return m_Position; }

private:
    void Free();

    const uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_Position = 0;
};

} // namespace ko::graphics
