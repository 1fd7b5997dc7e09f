// Where the video-playback kit reads a clip's bytes from; the program implements it over its files.
#pragma once

#include <cstdint>
#include <string>

namespace ko::platform
{

class TheoraDataSource
{
public:
    virtual ~TheoraDataSource() {}
    // Copies up to bytes bytes from the position on and advances it; the count, 0 at the end.
    virtual int Read(void* output, int bytes) = 0;
    virtual std::string GetName() = 0;
    virtual void Seek(uint64_t position) = 0;
    virtual uint64_t GetSize() = 0;
    virtual uint64_t GetPosition() = 0;
};

} // namespace ko::platform
