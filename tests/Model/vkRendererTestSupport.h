/*
 * Reads a framebuffer back as floats and compares it with expected pixels within a tolerance.
 * FloatPixels copies everything in its constructor, so the GL context matters only there and the
 * later calls work on the copy. expectPixels asks near4 about each pixel until one differs, then
 * turns both sides into images for saveMismatch. The copy and the expected list share one layout:
 * bottom row first, left to right, with pixel (x, y) at y * width + x.
 */
#pragma once

#include <GL/glew.h>

#include "OpenGL/vkFramebufferObject.h"

#include <common/vkTestSupport.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <QVector4D>
#include <QVector>

#include <cmath>

namespace VkTest {

// Float pixels of a framebuffer, bottom row first as GL keeps them.
class FloatPixels
{
public:
    // A null buffer leaves the size at 0 by 0, which isValid reports as false. A buffer that was
    // already bound stays bound; otherwise it is bound for the read and released after it.
    explicit FloatPixels(OpenGL::FramebufferObject *buffer)
    {
        if (!buffer)
            return;
        m_width = buffer->texture().width();
        m_height = buffer->texture().height();
        m_values.resize(m_width * m_height * 4);
        const bool wasBound = buffer->isBound();
        if (!wasBound)
            buffer->bind();
        // Rows must be packed without padding to fit the vectors. With an alignment of 8, a
        // one-channel row 3 pixels wide would take 16 bytes instead of 12, and the read would run
        // past the end. The setting stays at 1 afterwards.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (buffer->texture().data() && buffer->texture().data()->pixelFormat() == GL_RED) {
            // A one-channel buffer, read as its shaders sample it: grey,
            // alpha 1.
            QVector<float> red(m_width * m_height);
            // Read as RGBA, such a buffer would give 0 for green and blue, so red is fetched alone
            // and spread by hand.
            glReadPixels(0, 0, m_width, m_height, GL_RED, GL_FLOAT, red.data());
            for (int i = 0; i < red.size(); ++i) {
                float *p = m_values.data() + i * 4;
                p[0] = p[1] = p[2] = red[i];
                p[3] = 1.0f;
            }
        } else {
            glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_FLOAT, m_values.data());
        }
        if (!wasBound)
            buffer->release();
    }

    bool isValid() const { return m_width > 0; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // x from the left, y from the bottom row.
    QVector4D at(int x, int y) const
    {
        // There is no range check, so x and y must lie inside the buffer. In a buffer 4 wide,
        // at(1, 2) starts at float (2 * 4 + 1) * 4 = 36.
        const float *p = m_values.constData() + (y * m_width + x) * 4;
        return QVector4D(p[0], p[1], p[2], p[3]);
    }

    // Writes the red, green and blue channels, clamped to bytes, top row
    // first, for a look at a failing test.
    QImage toImage() const
    {
        QImage image(m_width, m_height, QImage::Format_ARGB32);
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                const QVector4D v = at(x, y);
                // Rounds before clamping: 0.5 gives 127.5 and so 128, while 1.2 gives 306 and is
                // cut to 255.
                auto byte = [](float f) { return qBound(0, int(std::lround(f * 255.0f)), 255); };
                image.setPixel(x, m_height - 1 - y, qRgba(byte(v.x()), byte(v.y()), byte(v.z()), 255));
            }
        return image;
    }

private:
    int m_width = 0;
    int m_height = 0;
    QVector<float> m_values;
};

inline ::testing::AssertionResult near4(const QVector4D &actual, const QVector4D &expected, float tolerance)
{
    // The test is written as a negated <= so that a NaN channel, for which every comparison is
    // false, counts as a mismatch.
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance))
            return ::testing::AssertionFailure()
                   << "actual (" << actual.x() << ", " << actual.y() << ", " << actual.z() << ", " << actual.w()
                   << ") expected (" << expected.x() << ", " << expected.y() << ", " << expected.z() << ", "
                   << expected.w() << ") tolerance " << tolerance;
    return ::testing::AssertionSuccess();
}

// Compares every pixel with an expected image of the same layout; on a
// mismatch saves both, as seen, into the test's artefact folder.
inline void expectPixels(const FloatPixels &actual, const QVector<QVector4D> &expected, float tolerance,
                         const QString &name)
{
    // A failure here returns from this function only; the calling test goes on.
    ASSERT_EQ(expected.size(), actual.width() * actual.height()) << name.toStdString();
    QString firstMismatch;
    for (int y = 0; y < actual.height() && firstMismatch.isEmpty(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const ::testing::AssertionResult r = near4(actual.at(x, y), expected[y * actual.width() + x], tolerance);
            if (!r) {
                firstMismatch = QStringLiteral("pixel (%1, %2, from the bottom): %3")
                                    .arg(x)
                                    .arg(y)
                                    .arg(QString::fromUtf8(r.message()));
                // Leaves the inner loop only; the outer one stops because firstMismatch is no
                // longer empty.
                break;
            }
        }
    if (firstMismatch.isEmpty())
        return;
    // Flipped and clamped as in toImage, so the two saved pictures line up.
    QImage image(actual.width(), actual.height(), QImage::Format_ARGB32);
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QVector4D v = expected[y * actual.width() + x];
            auto byte = [](float f) { return qBound(0, int(std::lround(f * 255.0f)), 255); };
            image.setPixel(x, actual.height() - 1 - y, qRgba(byte(v.x()), byte(v.y()), byte(v.z()), 255));
        }
    ADD_FAILURE() << name.toStdString() << " " << firstMismatch.toStdString() << "\n"
                  << saveMismatch(actual.toImage(), image, name).toStdString();
}

} // namespace VkTest
