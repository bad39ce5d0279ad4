/*
 * Keeps a running 64-bit hash in which every byte turns h into h * 65599 + byte, wrapping on
 * overflow. Feeding data in pieces gives the same value as feeding it at once; from 0, the bytes
 * 97 and 98 give 6363201.
 */
#include "vkHash.h"

#include <cstring>

namespace Vostrek {
namespace Base {

namespace {
constexpr quint64 kMultiplier = 65599;
}

Hash::Hash(const std::string &s)
{
    append(s);
}

Hash::Hash(const char *s)
{
    append(s, -1);
}

Hash::Hash(const char *data, int len)
{
    append(data, len);
}

void Hash::reset(const std::string &s)
{
    m_value = 0;
    append(s);
}

void Hash::append(const std::string &s)
{
    // The C-string view: characters behind an embedded NUL are not fed.
    append(s.c_str(), -1);
}

void Hash::append(const char *data, int len)
{
    if (!data)
        return;
    // A length of -1 means NUL-terminated; 0 and other negative lengths feed nothing.
    if (len == -1)
        feed(reinterpret_cast<const unsigned char *>(data), std::strlen(data));
    else if (len > 0)
        feed(reinterpret_cast<const unsigned char *>(data), size_t(len));
}

void Hash::append(quint64 v)
{
    // Lowest byte first, whatever the machine's byte order.
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    feed(bytes, sizeof bytes);
}

void Hash::feed(const unsigned char *bytes, size_t count)
{
    quint64 h = m_value;
    for (size_t i = 0; i < count; ++i)
        h = h * kMultiplier + bytes[i];
    m_value = h;
}

} // namespace Base
} // namespace Vostrek
