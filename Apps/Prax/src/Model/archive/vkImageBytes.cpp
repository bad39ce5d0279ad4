#include "Model/archive/vkImageBytes.h"

#include <cstring>

namespace Prax {

namespace ImageBytes {

// Whether bytes are a JPEG whose data ends before its end-of-image marker.
// libjpeg decodes such a file as far as it goes, fills the rest and only
// warns, so Qt's reader hands back an image of it; the reader's error state
// stays clear, and the warning goes to the process's message handler, which
// a thread-free reader cannot borrow. The walk follows the marker segments
// by their lengths (an embedded thumbnail's own end marker lies inside one)
// and each scan's coded data up to the next marker. Whatever follows the end
// marker is not looked at, and data that is no JPEG structure is left to the
// decoder to judge: only data that runs out counts as cut short.
bool isCutShortJpeg(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF)
        return false;
    qint64 pos = 2;
    while (pos < size) {
        if (data[pos] != 0xFF)
            return false;
        while (pos < size && data[pos] == 0xFF)
            ++pos;
        if (pos >= size)
            return true;
        const unsigned char marker = data[pos++];
        if (marker == 0xD9)
            return false;
        // The restart markers and TEM stand alone; every other has a length.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;
        if (pos + 2 > size)
            return true;
        const int length = (data[pos] << 8) | data[pos + 1];
        if (length < 2)
            return false;
        pos += length;
        if (pos > size)
            return true;
        if (marker != 0xDA)
            continue;
        // A scan's coded data: a 0xFF in it is followed by a stuffed zero,
        // a restart marker or fill bytes; anything else is the next marker.
        for (;;) {
            const void *found = std::memchr(data + pos, 0xFF, size_t(size - pos));
            if (!found)
                return true;
            pos = static_cast<const unsigned char *>(found) - data;
            if (pos + 1 >= size)
                return true;
            const unsigned char next = data[pos + 1];
            if (next == 0xFF)
                ++pos;
            else if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                pos += 2;
            else
                break;
        }
    }
    return true;
}

} // namespace ImageBytes

} // namespace Prax
