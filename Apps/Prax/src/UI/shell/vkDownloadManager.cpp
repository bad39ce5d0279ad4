/*
 * Fetches queued URLs one at a time into the application's data folder. Adding a URL schedules
 * startNextDownload through the event loop; it checks the address, opens the output file and sends
 * the request. Arriving data is written by downloadReadyRead, and downloadFinished then decides
 * between success and failure, commits or discards the file, and starts the next. Problems found
 * on the way go through fail, which records the reason and aborts the reply, so they end in
 * downloadFinished too. The current reply, output file, URL, failure text and byte count all
 * describe the one running transfer.
 */
#include "UI/shell/vkDownloadManager.h"

#include "UI/shell/vkApplicationController.h"

#include "Model/settings/vkSettingsNames.h"

#include <vkProgressTask.h>
#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSettings>
#include <QTimer>

namespace Prax {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("UI.DownloadManager"));
    return s_logger;
}

// The reply holds at most this much unread: the network thread waits for
// the disk rather than keeping a large body in memory.
const qint64 kReadBufferBytes = 1024 * 1024;
const int kMaximumRedirects = 5;

// Only "localhost" and numeric loopback addresses count. Any other name leaves the address null
// and is not looked up.
bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString text(const char *source)
{
    return DownloadManager::tr(source);
}

} // namespace

DownloadManager::DownloadManager(QObject *parent)
    : QObject(parent)
{
}

DownloadManager::~DownloadManager()
{
    delete m_progressTask;
    if (m_currentDownload) {
        // Must precede abort, which emits finished: a connected downloadFinished would run in the
        // middle of destruction and start the next download.
        m_currentDownload->disconnect(this);
        m_currentDownload->abort();
        delete m_currentDownload;
    }
}

void DownloadManager::addDownload(const QUrl &url)
{
    // Called before the URL is queued, because scheduleStart does nothing when the queue already
    // holds something. The start comes from a zero timer, so the URL is in the queue by then.
    scheduleStart();
    m_downloadQueue.enqueue(url);
    ++m_totalCount;
}

void DownloadManager::addDownloads(const QStringList &urls)
{
    for (const QString &url : urls)
        addDownload(QUrl::fromEncoded(url.toLocal8Bit()));
    // An empty list still gets its finished signal, sent from the event loop so that the caller
    // can connect after this call returns.
    if (m_downloadQueue.isEmpty())
        QTimer::singleShot(0, this, &DownloadManager::finished);
}

// One start at a time: a URL added while a download runs, or while a start
// is already on its way, waits in the queue.
void DownloadManager::scheduleStart()
{
    if (m_currentDownload || m_startScheduled || !m_downloadQueue.isEmpty())
        return;
    m_startScheduled = true;
    QTimer::singleShot(0, this, &DownloadManager::startNextDownload);
}

QString DownloadManager::folder()
{
    ApplicationController *application = ApplicationController::instance();
    Q_ASSERT(application);
    return application ? application->dataFolder() : QString();
}

QString DownloadManager::downloadFileName(const QUrl &url) const
{
    // Decoding the segment, not the whole path, keeps an encoded "/" in
    // the name, where it is refused below.
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    // For a path "/packs/oak%20set.zip" the segment is "oak%20set.zip" and the name "oak set.zip".
    // An encoded slash, as in "a%2Fb.zip", shows up only after decoding.
    const QString segment = encodedPath.mid(encodedPath.lastIndexOf(QLatin1Char('/')) + 1);
    QString name = QUrl::fromPercentEncoding(segment.toUtf8());
    // A name that could leave the folder or be hidden is not repaired but replaced as a whole by
    // "download". The leading dot covers "." and ".." too.
    bool unsafe = name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) ||
                  name.contains(QLatin1Char('\\'));
    for (const QChar c : qAsConst(name))
        unsafe = unsafe || c.unicode() < 0x20;
    if (unsafe)
        name = QStringLiteral("download");

    // Committing would replace a file of the same name, so a taken name gets a number: "pack.zip"
    // becomes "pack.zip.0", then "pack.zip.1". Downloads run one by one, so an earlier one with
    // this name is already on disk.
    const QDir dir(folder());
    if (!dir.exists(name))
        return name;
    for (int i = 0;; ++i) {
        const QString numbered = name + QLatin1Char('.') + QString::number(i);
        if (!dir.exists(numbered))
            return numbered;
    }
}

QString DownloadManager::speedText(qint64 bytesReceived, qint64 elapsedMs)
{
    // At least 1 ms is assumed, which avoids dividing by zero. For example, 3000000 bytes in 2000
    // ms are 1500000 a second, shown as "1.4 MB/s".
    double speed = double(bytesReceived) * 1000.0 / double(qMax<qint64>(elapsedMs, 1));
    QString unit;
    if (speed < 1024) {
        unit = QStringLiteral("bytes/sec");
    } else if (speed < 1024 * 1024) {
        speed /= 1024;
        unit = QStringLiteral("kB/s");
    } else {
        speed /= 1024 * 1024;
        unit = QStringLiteral("MB/s");
    }
    return QStringLiteral("%1 %2").arg(speed, 3, 'f', 1).arg(unit);
}

// Drops user name, password, query and fragment, which may carry credentials, before a URL goes
// into a log or message.
QString DownloadManager::loggedUrl(const QUrl &url)
{
    return QString::fromLatin1(url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment));
}

// Returns the reason for refusing a URL, or an empty string when it may be used. Serves the start
// of a download, each redirect and the window's own origin test.
QString DownloadManager::refusal(const QUrl &url)
{
    const QUrl store(QSettings().value(QLatin1String(SettingsNamesUI::kStoreAddress)).toString());
    if (store.host().isEmpty())
        return text("no store is set up");
    if (!url.isValid() || url.host().compare(store.host(), Qt::CaseInsensitive) != 0)
        return text("the address is not the store's");
    const QString scheme = url.scheme().toLower();
    // Plain HTTP only on this machine, where no one can listen in.
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && isLoopback(url.host())))
        return text("the address is not a secure one");
    return QString();
}

void DownloadManager::startNextDownload()
{
    m_startScheduled = false;
    // Passes over URLs that are refused or have no writable file until one transfer starts. Those
    // skipped stay in the total, so the closing log line may read "2/3".
    while (!m_downloadQueue.isEmpty()) {
        const QUrl url = m_downloadQueue.dequeue();
        const QString refused = refusal(url);
        if (!refused.isEmpty()) {
            LOG4CPLUS_ERROR(logger(), "Refused download '" << loggedUrl(url) << "': " << refused << ".");
            continue;
        }
        const QString path = folder() + QLatin1Char('/') + downloadFileName(url);
        // Written under a temporary name, renamed when the body is whole.
        m_output.reset(new QSaveFile(path));
        if (!m_output->open(QIODevice::WriteOnly)) {
            LOG4CPLUS_ERROR(logger(), "Problem opening save file '" << path << "' for download '" << loggedUrl(url)
                                                                     << "': " << m_output->errorString());
            m_output.reset();
            continue;
        }

        QNetworkRequest request(url);
        // Under this policy a redirect waits until redirectAllowed is emitted, which the handler
        // below does only for an accepted target.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(kMaximumRedirects);
        m_currentUrl = url;
        m_failure.clear();
        m_written = 0;
        m_currentDownload = m_manager.get(request);
        m_currentDownload->setReadBufferSize(kReadBufferBytes);
        QNetworkReply *reply = m_currentDownload;
        connect(reply, &QNetworkReply::downloadProgress, this, &DownloadManager::downloadProgress);
        connect(reply, &QNetworkReply::finished, this, &DownloadManager::downloadFinished);
        connect(reply, &QNetworkReply::readyRead, this, &DownloadManager::downloadReadyRead);
        // The captured reply is compared with the current one, so a signal from an earlier
        // transfer is ignored.
        connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl &target) {
            if (reply != m_currentDownload)
                return;
            // A target may be relative, so it is resolved against the last accepted address.
            const QUrl next = m_currentUrl.resolved(target);
            QString refusedHop = refusal(next);
            // Once on https the chain stays there: a step down to plain http is refused even for
            // this machine, which the general test would let pass.
            if (refusedHop.isEmpty() && m_currentUrl.scheme().toLower() == QLatin1String("https") &&
                next.scheme().toLower() != QLatin1String("https"))
                refusedHop = text("the address is not a secure one");
            if (!refusedHop.isEmpty()) {
                fail(text("redirect to '%1' refused: %2").arg(loggedUrl(next), refusedHop));
                return;
            }
            m_currentUrl = next;
            emit reply->redirectAllowed();
        });

        LOG4CPLUS_DEBUG(logger(), "Downloading " << loggedUrl(url) << "...");
        delete m_progressTask;
        m_progressTask = new Vostrek::UI::ProgressTask(text("Downloading ") + path, 100, 6);
        m_downloadTime.start();
        // The rest of the queue waits: downloadFinished calls this method again when the transfer
        // ends.
        return;
    }
    LOG4CPLUS_DEBUG(logger(), m_downloadedCount << "/" << m_totalCount << " files downloaded successfully.");
    emit finished();
}

void DownloadManager::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (!m_currentDownload || !m_failure.isEmpty())
        return;
    // The total is -1 when the server gives no length; the count in downloadReadyRead then
    // enforces the limit.
    if (bytesTotal > m_maximumBytes) {
        fail(text("the file is larger than %1 bytes").arg(m_maximumBytes));
        return;
    }
    if (!m_progressTask)
        return;
    // The message first: a window showing the new percentage shows the
    // speed that goes with it.
    m_progressTask->setMessage(speedText(bytesReceived, m_downloadTime.elapsed()));
    // With a known total, 512 of 2048 bytes give 25. An unknown or zero total leaves the
    // percentage alone and avoids a division by zero.
    if (bytesTotal > 0)
        m_progressTask->setProgress(int(bytesReceived * 100 / bytesTotal));
}

void DownloadManager::downloadReadyRead()
{
    if (!m_currentDownload || !m_output || !m_failure.isEmpty())
        return;
    const QByteArray data = m_currentDownload->readAll();
    // Tested before writing, so the file on disk does not grow past the limit.
    if (m_written + data.size() > m_maximumBytes) {
        fail(text("the file is larger than %1 bytes").arg(m_maximumBytes));
        return;
    }
    if (m_output->write(data) != data.size()) {
        fail(text("the file could not be written: %1").arg(m_output->errorString()));
        return;
    }
    m_written += data.size();
}

void DownloadManager::fail(const QString &reason)
{
    // The first reason wins; later calls for the same transfer change nothing.
    if (!m_currentDownload || !m_failure.isEmpty())
        return;
    // Stored before abort, which may emit finished at once and run downloadFinished inside this
    // call. The next transfer may then already be current on return, so callers must return
    // straight away.
    m_failure = reason;
    m_currentDownload->abort();
}

// The order goes from the most to the least specific cause. Our own reason comes first, because an
// aborted reply would otherwise report only that it was cancelled.
QString DownloadManager::failureOfFinishedReply() const
{
    if (!m_failure.isEmpty())
        return m_failure;
    QNetworkReply *reply = m_currentDownload;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Also catches a redirect that was not followed. Without any HTTP answer the status is 0, and
    // the network error below explains the failure.
    if (status >= 300) {
        return text("the server replied %1 %2")
            .arg(status)
            .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    }
    if (reply->error() != QNetworkReply::NoError) {
        // Qt's texts may quote the whole URL, user and query included.
        QString reason = reply->errorString();
        // The text may quote the reply's URL or the last accepted one, in readable or encoded
        // form, so all four are replaced.
        for (const QUrl &url : {reply->url(), m_currentUrl}) {
            reason.replace(url.toString(), loggedUrl(url));
            reason.replace(QString::fromLatin1(url.toEncoded()), loggedUrl(url));
        }
        return reason;
    }
    if (m_written == 0)
        return text("the server sent no data");
    bool known = false;
    // Without a length header known stays false and the comparison is skipped.
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length != m_written)
        return text("the body ended after %1 of %2 bytes").arg(m_written).arg(length);
    return QString();
}

void DownloadManager::downloadFinished()
{
    QNetworkReply *reply = m_currentDownload;
    if (!reply)
        return;
    // Whatever arrived after the last readyRead.
    if (m_failure.isEmpty() && reply->bytesAvailable() > 0)
        downloadReadyRead();

    delete m_progressTask;
    m_progressTask = nullptr;

    QString failure = failureOfFinishedReply();
    // Commit runs only when nothing has failed, and can itself fail, for instance at the rename;
    // its error text is read before the file object goes.
    if (failure.isEmpty() && !m_output->commit())
        failure = text("the file could not be saved: %1").arg(m_output->errorString());
    // An uncommitted file goes with its temporary name.
    m_output.reset();
    if (failure.isEmpty()) {
        LOG4CPLUS_INFO(logger(), "Succeeded.");
        ++m_downloadedCount;
    } else {
        LOG4CPLUS_ERROR(logger(), "Download of '" << loggedUrl(m_currentUrl) << "' failed: " << failure << ".");
    }

    // Cleared before startNextDownload sets it to the next reply. The old one is deleted later,
    // because this code runs inside its own signal.
    m_currentDownload = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    startNextDownload();
}

} // namespace Prax
