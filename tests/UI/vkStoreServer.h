/*
 * Serves canned HTTP answers on the loopback address, so that download code can be tested without
 * a network. readRequest gathers a request head per socket, looks its path up in answers, writes
 * head and body and closes the connection; generated bodies go out piecewise as the socket drains.
 * The work happens in slots, so the server's thread needs a running event loop, and an answer must
 * be in place before its request arrives.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace VkTest {

// One answer of the stand-in store.
struct Answer
{
    int status = 200;
    QByteArray body;
    // Extra header lines, each ending in "\r\n".
    QByteArray headers;
    // Content-Length announced; -1: the body's size; -2: none, the body
    // ends with the connection.
    qint64 announcedLength = -1;
    // A generated body of this many bytes, sent as the socket drains.
    qint64 streamedBytes = 0;
};

// The byte at position i of a generated body.
inline char streamedByte(qint64 i)
{
    // The quotient shifts the pattern every 4093 bytes; without it the bytes would repeat every
    // 256, and a block written at a wrong offset could pass unnoticed. Byte 0 is 0, while byte
    // 4096 is (28672 + 1) & 0xff = 1.
    return char((i * 7 + i / 4093) & 0xff);
}

// The store on 127.0.0.1: answers GET requests by path, one connection per
// request, and records what was asked and how many requests ran at once.
class StoreServer : public QObject
{
public:
    StoreServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        });
        // No port is given, so the system picks a free one; base() and port() read it back.
        m_server.listen(QHostAddress::LocalHost);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    quint16 port() const { return m_server.serverPort(); }

    QHash<QString, Answer> answers;
    QStringList requested;
    int running = 0;
    int mostRunning = 0;
    // Called while a generated body is being sent.
    std::function<void()> whileStreaming;

private:
    void readRequest(QTcpSocket *socket)
    {
        // A head may arrive in several pieces, so the bytes gather per socket until the blank line
        // that ends it.
        QByteArray &request = m_pending[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        // Split into copies before the entry is removed, since request is a reference into
        // m_pending.
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        m_pending.remove(socket);
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        const QString target = QString::fromLatin1(words.value(1));
        const QString path = target.left(target.indexOf(QLatin1Char('?')) < 0 ? target.size()
                                                                                : target.indexOf(QLatin1Char('?')));
        requested.append(path);
        ++running;
        mostRunning = qMax(mostRunning, running);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --running;
            socket->deleteLater();
        });

        const Answer answer = answers.value(path, Answer{404, "no such file", {}, -1, 0});
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " " +
                          (answer.status == 200 ? "OK" : answer.status == 404 ? "Not Found" : "Found") + "\r\n";
        head += answer.headers;
        // A generated body's size wins over announcedLength. A body of 3 bytes announced as 10
        // sends Content-Length: 10 and closes after 3, which a client sees as a cut-off transfer.
        const qint64 length = answer.streamedBytes ? answer.streamedBytes
                              : answer.announcedLength == -1 ? answer.body.size()
                                                             : answer.announcedLength;
        if (length >= 0)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        if (!answer.streamedBytes) {
            socket->write(answer.body);
            socket->disconnectFromHost();
            return;
        }
        auto *sent = new qint64(0);
        const qint64 total = answer.streamedBytes;
        auto sendMore = [this, socket, sent, total] {
            const qint64 chunk = 64 * 1024;
            // Fills the socket's buffer to about 256 KiB and leaves the rest to the next
            // bytesWritten. A total of 100000 bytes goes out as chunks of 65536 and 34464.
            while (*sent < total && socket->bytesToWrite() < 4 * chunk) {
                QByteArray data(int(qMin(chunk, total - *sent)), Qt::Uninitialized);
                for (int i = 0; i < data.size(); ++i)
                    data[i] = streamedByte(*sent + i);
                *sent += data.size();
                socket->write(data);
            }
            if (whileStreaming)
                whileStreaming();
            if (*sent == total && socket->bytesToWrite() == 0) {
                delete sent;
                // Drops the bytesWritten connection, so that sendMore is not run again with the
                // freed counter. The disconnected handler goes with it and is therefore connected
                // anew.
                socket->disconnect(this, nullptr);
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    --running;
                    socket->deleteLater();
                });
                socket->disconnectFromHost();
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, this, sendMore);
        sendMore();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

} // namespace VkTest
