/*
 * Forwards an archive's operations to the implementation object it owns, adding checks of the open
 * state before it does. Creating, opening and encrypting need a closed handle, decrypting an open
 * one; a call refused here sets the error text and leaves the archive as it was. The salt lookup
 * needs no archive: the implementation calls back to it whenever it derives an archive key.
 */
#include "Model/archive/vkBaseIO.h"

#include "Model/archive/vkBaseIOPrivateImpl.h"

#include <QByteArray>
#include <QSettings>
#include <QString>

namespace Prax {

const char *const kDefaultCipherName = "aes-256-cbc";
const char *const kArchiveSettingsGroup = "Archive";
const char *const kKeySaltSettingsKey = "keySalt";
const char *const kDefaultKeySalt = "Tv7#Lm2qRd9x";

namespace {
constexpr int kKeySaltLength = 12;
}

// Takes ownership of impl; the methods use it unchecked, so it must not be null.
BaseIO::BaseIO(BaseIOPrivateImpl *impl)
    : m_impl(impl)
{
}

BaseIO::~BaseIO()
{
    delete m_impl;
}

QByteArray BaseIO::keySalt()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kArchiveSettingsGroup));
    const QString value = settings.value(QLatin1String(kKeySaltSettingsKey)).toString();
    settings.endGroup();
    const QByteArray salt = value.toLatin1();
    // Carries the length check too: an absent setting has 0 characters and gives the default. Only
    // 0x20 to 0x7e pass, so one tab rejects the whole value.
    bool isAscii = salt.size() == kKeySaltLength;
    for (char c : salt)
        isAscii = isAscii && c > 0x1f && c < 0x7f;
    if (!isAscii)
        return QByteArray(kDefaultKeySalt);
    return salt;
}

bool BaseIO::create(std::string &error)
{
    // The implementation closes itself when its path exists, so a second create would drop the
    // live connection.
    if (m_impl->isOpen()) {
        error = "Already have file open!";
        return false;
    }
    return m_impl->create(error);
}

bool BaseIO::open(std::string &error, bool readOnly)
{
    // Opening again would overwrite the connection pointer without closing the old one.
    if (m_impl->isOpen()) {
        error = "Already have file open!";
        return false;
    }
    return m_impl->open(error, readOnly);
}

bool BaseIO::openReaderOf(std::string &error, const BaseIO &source)
{
    if (m_impl->isOpen()) {
        error = "Already have file open!";
        return false;
    }
    return m_impl->openReaderOf(error, *source.m_impl);
}

int BaseIO::readerOpenFailure(int *systemError) const
{
    if (systemError)
        *systemError = m_impl->readerOpenSystemError();
    return m_impl->readerOpenCode();
}

bool BaseIO::derivePageKeyAhead(std::string &error)
{
    return m_impl->derivePageKeyAhead(error);
}

quint64 BaseIO::pageKeyDerivations()
{
    return BaseIOPrivateImpl::pageKeyDerivations();
}

bool BaseIO::pagePassesCheck(quint32 page) const
{
    return m_impl->pagePassesCheck(page);
}

void BaseIO::close()
{
    if (m_impl->isOpen())
        m_impl->close();
}

bool BaseIO::isOpen() const
{
    return m_impl->isOpen();
}

const std::string &BaseIO::path() const
{
    return m_impl->path();
}

bool BaseIO::isReadOnly() const
{
    return m_impl->isReadOnly();
}

quint32 BaseIO::magicNumber() const
{
    return m_impl->magicNumber();
}

int BaseIO::version() const
{
    return m_impl->version();
}

int BaseIO::currentVersion() const
{
    return m_impl->currentVersion();
}

sqlite3 *BaseIO::databaseHandle() const
{
    return m_impl->databaseHandle();
}

bool BaseIO::upgrade(std::string &error, const std::string &targetPath)
{
    if (m_impl->isOpen()) {
        error = "Already have file open!";
        return false;
    }
    return m_impl->upgrade(error, targetPath);
}

bool BaseIO::convert(std::string &error, BaseIO &target)
{
    // Unchecked here: the implementation opens this archive if it is closed and refuses an open
    // target.
    return m_impl->convert(error, *target.m_impl);
}

bool BaseIO::decryptTo(std::string &error, const std::string &outputPath)
{
    if (!m_impl->isOpen()) {
        error = "Tavrine file not open!";
        return false;
    }
    return m_impl->decryptTo(error, outputPath);
}

bool BaseIO::encryptFrom(std::string &error, const std::string &inputPath)
{
    // The implementation calls its own create, not the checked one above, so an open archive must
    // be stopped here.
    if (m_impl->isOpen()) {
        error = "Tavrine file already open!";
        return false;
    }
    return m_impl->encryptFrom(error, inputPath);
}

} // namespace Prax
