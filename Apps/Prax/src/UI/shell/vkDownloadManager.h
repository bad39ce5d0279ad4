#pragma once

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QNetworkReply;
class QSaveFile;

namespace Vostrek {
namespace UI {
class ProgressTask;
}
} // namespace Vostrek

namespace Prax {

// Downloads the store's files one after another into the application's
// data folder, with each download's progress and speed in a progress task
// and its outcome in the log. A file appears under its final name only
// once it has arrived whole. GUI thread; the replies report through its
// event loop.
class DownloadManager : public QObject
{
    Q_OBJECT

public:
    // Larger bodies are refused: the store's archives stay far below it.
    static const qint64 kDefaultMaximumBytes = qint64(4) * 1024 * 1024 * 1024;

    explicit DownloadManager(QObject *parent = nullptr);
    ~DownloadManager() override;

    // Queued behind a running download; the queue starts on the next turn
    // of the event loop.
    void addDownload(const QUrl &url);
    // Each text is a URL in its encoded form.
    void addDownloads(const QStringList &urls);

    // The name the URL's file gets in the data folder: the decoded last
    // segment of its path ("download" when that is empty or could leave the
    // folder or hide the file), with ".0", ".1" ... when the name is taken.
    QString downloadFileName(const QUrl &url) const;

    // The application's data folder, made when missing.
    static QString folder();

    void setMaximumBytes(qint64 bytes) { m_maximumBytes = bytes; }
    qint64 maximumBytes() const { return m_maximumBytes; }

    int downloadedCount() const { return m_downloadedCount; }
    int totalCount() const { return m_totalCount; }
    bool isBusy() const { return m_currentDownload || m_startScheduled || !m_downloadQueue.isEmpty(); }

    // "%1 %2": the speed of bytes received in elapsedMs, one decimal in at
    // least three places, then "bytes/sec", "kB/s" or "MB/s". No elapsed
    // time counts as one millisecond.
    static QString speedText(qint64 bytesReceived, qint64 elapsedMs);
    // The URL as the log shows it: encoded, without user or query.
    static QString loggedUrl(const QUrl &url);
    // Why the URL may not be fetched: no store set up, another host than
    // the store's, or not https (plain http only on this machine). Empty
    // when it may.
    static QString refusal(const QUrl &url);

signals:
    void finished();

private slots:
    void startNextDownload();
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void downloadFinished();
    void downloadReadyRead();

private:
    void scheduleStart();
    // Ends the running download as failed; the reason is logged once.
    void fail(const QString &reason);
    QString failureOfFinishedReply() const;

    QNetworkAccessManager m_manager;
    QQueue<QUrl> m_downloadQueue;
    QNetworkReply *m_currentDownload = nullptr;
    std::unique_ptr<QSaveFile> m_output;
    QElapsedTimer m_downloadTime;
    int m_downloadedCount = 0;
    int m_totalCount = 0;
    Vostrek::UI::ProgressTask *m_progressTask = nullptr;

    QUrl m_currentUrl;
    QString m_failure;
    qint64 m_written = 0;
    qint64 m_maximumBytes = kDefaultMaximumBytes;
    bool m_startScheduled = false;
};

} // namespace Prax
