#pragma once

#include <QtGlobal>

#include <string>

namespace Vostrek {
namespace Base {

// 64-bit running hash: every byte b fed in turns h into h * 65599 + b
// (mod 2^64), starting from 0. Not cryptographic: equal bytes give equal
// values on every run and machine, so the values may name files.
class Hash
{
public:
    Hash() = default;
    explicit Hash(const std::string &s);
    explicit Hash(const char *s);
    // len -1: up to the first NUL; len > 0: exactly len bytes; else nothing.
    Hash(const char *data, int len);

    void reset(const std::string &s);

    void append(const std::string &s);
    void append(const char *data, int len);
    // The value's 8 bytes, least significant first.
    void append(quint64 v);

    quint64 value() const { return m_value; }

    bool operator==(const Hash &other) const { return m_value == other.m_value; }
    bool operator!=(const Hash &other) const { return m_value != other.m_value; }
    bool operator<(const Hash &other) const { return m_value < other.m_value; }

private:
    void feed(const unsigned char *bytes, size_t count);

    quint64 m_value = 0;
};

} // namespace Base
} // namespace Vostrek
