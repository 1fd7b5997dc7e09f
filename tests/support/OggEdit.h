// Damages generated Ogg clips on purpose, keeping the pages' checksums right so the damage reaches the
// decoders: the pages of a file, a bit flipped inside a stream's packet, packets marked as headers, a
// page's granule rewritten, the frame width of a Theora stream's first header rewritten.
#pragma once

#include <ogg/ogg.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace ko::test
{

struct OggPageSpan
{
    size_t offset;
    size_t headerLength;
    size_t bodyLength;
    uint32_t serial;
    bool bos;
};

inline std::vector<OggPageSpan> OggPages(const std::vector<uint8_t>& file)
{
    std::vector<OggPageSpan> pages;
    size_t at = 0;
    while (at + 27 <= file.size() && std::memcmp(&file[at], "OggS", 4) == 0)
    {
        const size_t segments = file[at + 26];
        if (at + 27 + segments > file.size()) break;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += file[at + 27 + i];
        if (at + 27 + segments + body > file.size()) break;
        uint32_t serial = 0;
        std::memcpy(&serial, &file[at + 14], 4);
        pages.push_back(OggPageSpan{at, 27 + segments, body, serial, (file[at + 5] & 2) != 0});
        at += 27 + segments + body;
    }
    return pages;
}

inline void FixChecksum(std::vector<uint8_t>& file, const OggPageSpan& p)
{
    ogg_page page;
    page.header = &file[p.offset];
    page.header_len = long(p.headerLength);
    page.body = &file[p.offset + p.headerLength];
    page.body_len = long(p.bodyLength);
    ogg_page_checksum_set(&page);
}

// The serial number of the stream whose first packet starts with the given magic ("\x80theora",
// "\x01vorbis"); 0 when none.
inline uint32_t StreamSerial(const std::vector<uint8_t>& file, const char* magic, size_t magicLength)
{
    for (const OggPageSpan& p : OggPages(file))
        if (p.bos && p.bodyLength >= magicLength &&
            std::memcmp(&file[p.offset + p.headerLength], magic, magicLength) == 0)
            return p.serial;
    return 0;
}

inline uint32_t TheoraSerial(const std::vector<uint8_t>& file)
{
    return StreamSerial(file, "\x80theora", 7);
}

// Flips one bit in the middle of packet index of the stream (packets counted from its first page).
inline bool FlipBitInPacket(std::vector<uint8_t>& file, uint32_t serial, int index)
{
    int packet = 0;
    for (const OggPageSpan& p : OggPages(file))
    {
        if (p.serial != serial) continue;
        const size_t segments = p.headerLength - 27;
        size_t start = 0, length = 0;
        for (size_t i = 0; i < segments; ++i)
        {
            const uint8_t lace = file[p.offset + 27 + i];
            length += lace;
            if (lace == 255) continue;
            if (packet == index && length > 0)
            {
                file[p.offset + p.headerLength + start + length / 2] ^= 0x10;
                FixChecksum(file, p);
                return true;
            }
            ++packet;
            start += length;
            length = 0;
        }
        if (length > 0) return false; // a packet continued on the next page: not used by these clips' headers
    }
    return false;
}

// Sets the top bit of the first byte of every packet of the stream from index on, so a Theora decoder
// takes each for a header packet out of place and refuses it.
inline int MarkPacketsAsHeaders(std::vector<uint8_t>& file, uint32_t serial, int index)
{
    int packet = 0, marked = 0;
    for (const OggPageSpan& p : OggPages(file))
    {
        if (p.serial != serial) continue;
        bool first = (file[p.offset + 5] & 1) == 0; // not the rest of a packet from the page before
        size_t at = p.offset + p.headerLength;
        for (size_t i = 0; i < p.headerLength - 27; ++i)
        {
            const uint8_t lace = file[p.offset + 27 + i];
            if (first && lace > 0 && packet >= index)
            {
                file[at] |= 0x80;
                ++marked;
            }
            first = lace < 255;
            at += lace;
            if (lace < 255) ++packet;
        }
        FixChecksum(file, p);
    }
    return marked;
}

// Sets the granule of the stream's last page.
inline bool SetLastGranule(std::vector<uint8_t>& file, uint32_t serial, int64_t granule)
{
    const std::vector<OggPageSpan> pages = OggPages(file);
    for (auto it = pages.rbegin(); it != pages.rend(); ++it)
        if (it->serial == serial)
        {
            std::memcpy(&file[it->offset + 6], &granule, 8);
            FixChecksum(file, *it);
            return true;
        }
    return false;
}

// Rewrites the frame width of the Theora stream's identification header, in 16-pixel macroblocks.
inline bool SetTheoraFrameWidthBlocks(std::vector<uint8_t>& file, uint16_t blocks)
{
    for (const OggPageSpan& p : OggPages(file))
        if (p.bos && p.bodyLength > 12 && std::memcmp(&file[p.offset + p.headerLength], "\x80theora", 7) == 0)
        {
            file[p.offset + p.headerLength + 10] = uint8_t(blocks >> 8);
            file[p.offset + p.headerLength + 11] = uint8_t(blocks);
            FixChecksum(file, p);
            return true;
        }
    return false;
}

} // namespace ko::test
