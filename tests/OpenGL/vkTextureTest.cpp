/*
 * Checks OpenGL::Texture and its TextureData against GL: the pixel layout an internal format leads
 * to, the byte counters, upload and read-back, the sharing of one GL texture between copies, and
 * the conversion of GL images to QImage. The counters and the locked and unlocked lists are
 * global, so the tests compare differences with a value taken beforehand instead of absolute
 * totals. Pixels are read back through toImage() or straight through GL, so a wrong upload cannot
 * hide behind the texture's own records. glew.h comes first because it refuses to be included
 * after another GL header.
 */
#include <GL/glew.h>

#include "vkGLTestContext.h"

#include "OpenGL/vkTexture.h"

#include <QImage>

#include <cstring>
#include <memory>
#include <vector>

namespace {

class TextureTest : public GLTest
{
};

TEST_F(TextureTest, FormatTableGivesPixelLayout)
{
    // A type of 0 leaves the component type to the internal format. RG16 is listed twice because
    // an explicit GL_HALF_FLOAT must win over the unsigned short it gets otherwise. bytesPerPixel
    // is channels times component size: RGB16F has 3 channels of 2 bytes, so 6.
    const struct {
        const char *name;
        GLenum internalFormat;
        GLenum type;
        int bytesPerPixel;
        GLenum pixelFormat;
        GLenum componentType;
    } cases[] = {
        {"RGBA16F", GL_RGBA16F, 0, 8, GL_RGBA, GL_HALF_FLOAT},
        {"RG16 half", GL_RG16, GL_HALF_FLOAT, 4, GL_RG, GL_HALF_FLOAT},
        {"RG16", GL_RG16, 0, 4, GL_RG, GL_UNSIGNED_SHORT},
        {"RG8", GL_RG8, 0, 2, GL_RG, GL_UNSIGNED_BYTE},
        {"RGBA8", GL_RGBA8, 0, 4, GL_RGBA, GL_UNSIGNED_BYTE},
        {"RGBA", GL_RGBA, 0, 4, GL_RGBA, GL_UNSIGNED_BYTE},
        {"LUMINANCE8", GL_LUMINANCE8, 0, 1, GL_RED, GL_UNSIGNED_BYTE},
        {"LUMINANCE16", GL_LUMINANCE16, 0, 2, GL_RED, GL_UNSIGNED_SHORT},
        {"LUMINANCE16F", GL_LUMINANCE16F_ARB, 0, 2, GL_RED, GL_HALF_FLOAT},
        {"R16F", GL_R16F, 0, 2, GL_RED, GL_HALF_FLOAT},
        {"RGB8", GL_RGB8, 0, 3, GL_RGB, GL_UNSIGNED_BYTE},
        {"RGB16", GL_RGB16, 0, 6, GL_RGB, GL_UNSIGNED_SHORT},
        {"RGB16F", GL_RGB16F, 0, 6, GL_RGB, GL_HALF_FLOAT},
        {"RGBA16", GL_RGBA16, 0, 8, GL_RGBA, GL_UNSIGNED_SHORT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const OpenGL::Texture texture(QString::fromLatin1(c.name), 3, 2, 1, c.internalFormat, c.type);
        const OpenGL::TextureData *data = texture.data();
        EXPECT_EQ(data->bytesPerPixel(), c.bytesPerPixel);
        EXPECT_EQ(data->pixelFormat(), c.pixelFormat);
        EXPECT_EQ(data->componentType(), c.componentType);
        // The texture has 3 * 2 = 6 pixels, so RGBA16F must report 6 * 8 = 48 bytes.
        EXPECT_EQ(data->byteSize(), quint64(6 * c.bytesPerPixel));
        EXPECT_EQ(data->dataWindow(), QRect(0, 0, 3, 2));
        EXPECT_EQ(data->lockCount(), 0);
        EXPECT_FALSE(data->hasRamCopy());
        EXPECT_FALSE(data->isInRam());
        // A texture that was only given a size has no pixels yet and must stay out of both lists;
        // an image or an update() puts it into the unlocked one.
        EXPECT_FALSE(data->isInList(OpenGL::unlockedTextureList()));
        EXPECT_FALSE(data->isInList(OpenGL::lockedTextureList()));
    }
}

TEST_F(TextureTest, ByteSizesDoNotOverflow)
{
    const quint64 before = OpenGL::textureCacheCounters().totalBytes;
    {
        // No storage is made: only the bookkeeping of a 16384² half-float texture.
        const OpenGL::Texture texture(QStringLiteral("huge"), 16384, 16384, 1, GL_RGBA16F, 0);
        // 16384 * 16384 * 8 is 2^31, one more than a signed 32-bit int can hold, so a product
        // formed in int would come out wrong here.
        EXPECT_EQ(texture.data()->byteSize(), quint64(2147483648));
        EXPECT_EQ(OpenGL::textureCacheCounters().totalBytes, before + quint64(2147483648));
    }
    // The texture died with the block above, so its bytes must have been taken off the total
    // again.
    EXPECT_EQ(OpenGL::textureCacheCounters().totalBytes, before);
}

TEST_F(TextureTest, ImageTextureReadsBackAndJoinsTheUnlockedList)
{
    // Two opposite corners differ from the fill and from each other in colour and alpha, so a
    // flipped image or swapped channels would fail the comparison below.
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 40));
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(2, 1, qRgba(0, 0, 255, 128));
    const OpenGL::Texture texture(QStringLiteral("image"), image);
    EXPECT_TRUE(texture.data()->isInList(OpenGL::unlockedTextureList()));
    EXPECT_EQ(texture.toImage(), image);

    // A null image is allowed and gives a texture of 0 x 0; a default-constructed texture in turn
    // gives back a null image.
    const OpenGL::Texture empty(QStringLiteral("empty"), QImage());
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.height(), 0);
    EXPECT_TRUE(OpenGL::Texture().toImage().isNull());
}

TEST_F(TextureTest, SharedTexturesAreOnePixelAndShared)
{
    EXPECT_TRUE(OpenGL::Texture::WhiteTexture() == OpenGL::Texture::WhiteTexture());
    const struct {
        const char *name;
        OpenGL::Texture texture;
        QRgb pixel;
    } cases[] = {
        {"White", OpenGL::Texture::WhiteTexture(), qRgba(255, 255, 255, 255)},
        {"Black", OpenGL::Texture::BlackTexture(), qRgba(0, 0, 0, 255)},
        {"Transparent", OpenGL::Texture::TransparentTexture(), qRgba(0, 0, 0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.texture.name(), QString::fromLatin1(c.name));
        const QImage image = c.texture.toImage();
        ASSERT_EQ(image.size(), QSize(1, 1));
        EXPECT_EQ(image.pixel(0, 0), c.pixel);
    }
}

TEST_F(TextureTest, CopiesShareOneGLTexture)
{
    // Kept outside the blocks so that GL can still be asked about the name after the handles are
    // gone.
    GLuint id = 0;
    {
        OpenGL::Texture copy;
        {
            const OpenGL::Texture original(QStringLiteral("shared"), 2, 2);
            id = original.id();
            copy = original;
            // The reference turns the next line into a self-assignment, which must not release the
            // texture that copy now shares with original.
            const OpenGL::Texture &same = copy;
            copy = same;
            // The lock is taken through one handle and seen through the other, because both point
            // to the same TextureData and so to one lock count.
            original.lockInGpu();
            EXPECT_EQ(copy.data()->lockCount(), 1);
            original.unlockInGpu(false);
        }
        // original is gone but copy still holds the texture. glIsTexture is true only for a name
        // that has been bound at least once, so this also shows that the GL texture was really
        // created.
        EXPECT_TRUE(glIsTexture(id));
    }
    // The last handle went with the block, and the GL texture must go with it.
    EXPECT_FALSE(glIsTexture(id));
}

TEST_F(TextureTest, DataWindowMatrixMapsWholeImageCoordinatesIntoTheWindow)
{
    OpenGL::Texture texture(QStringLiteral("window"), 100, 100, 1, GL_RGBA8, 0);
    // Without a window of its own a texture covers the whole image, so the mapping is the
    // identity.
    EXPECT_EQ(texture.dataWindowMatrix(), QMatrix4x4());
    texture.setDataWindow(QRect(10, 20, 50, 40));
    // Storage is counted for the window, 50 * 40 pixels of 4 bytes, and no longer for the 100 x
    // 100 image.
    EXPECT_EQ(texture.data()->byteSize(), quint64(50 * 40 * 4));
    const QMatrix4x4 matrix = texture.dataWindowMatrix();
    // Coordinates are shares of the whole image going in and shares of the window coming out. For
    // (0.35, 0.4) that is (35 - 10) / 50 = 0.5 and (40 - 20) / 40 = 0.5.
    const struct {
        QPointF in;
        QPointF out;
    } cases[] = {{{0.1, 0.2}, {0, 0}}, {{0.6, 0.6}, {1, 1}}, {{0.35, 0.4}, {0.5, 0.5}}};
    for (const auto &c : cases) {
        const QPointF mapped = matrix.map(c.in);
        EXPECT_NEAR(mapped.x(), c.out.x(), 1e-6);
        EXPECT_NEAR(mapped.y(), c.out.y(), 1e-6);
    }
}

TEST_F(TextureTest, UpdateUploadsOnlyTheDataWindow)
{
    // A 4×3 image of RGBA bytes whose window (1, 1, 2, 2) is uploaded.
    std::vector<unsigned char> image(4 * 3 * 4);
    // Byte i holds the value i, 0 to 47, so no two bytes are equal and a wrong offset or row
    // length cannot pass by chance.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<unsigned char>(i);
    const struct {
        const char *name;
        QRect window;
        // The width in pixels of the source rows; 0 means they are packed at the window's own
        // width. A narrow window inside the image therefore needs 4, while a full width window
        // works with either.
        unsigned rowLength;
        // The window's rows packed by the caller and handed over.
        bool handedOver;
    } cases[] = {
        {"narrow window with the image's row length", QRect(1, 1, 2, 2), 4, false},
        {"full width window as one block", QRect(0, 1, 4, 2), 0, false},
        {"full width window with its own width", QRect(0, 1, 4, 2), 4, false},
        {"narrow window handed over packed", QRect(1, 1, 2, 2), 0, true},
        {"one pixel handed over", QRect(3, 2, 1, 1), 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenGL::Texture texture(QStringLiteral("pass"), 4, 3, 1, GL_RGBA8, GL_UNSIGNED_BYTE);
        texture.setDataWindow(c.window);
        const quint64 ramBytesBefore = OpenGL::textureCacheCounters().ramBytes;
        if (c.handedOver) {
            // Copies the window's rows together without gaps, as the overload that takes ownership
            // has no row length to skip the rest of an image row.
            const size_t rowBytes = size_t(c.window.width() * 4);
            std::unique_ptr<unsigned char[]> packed(new unsigned char[rowBytes * size_t(c.window.height())]);
            for (int y = 0; y < c.window.height(); ++y)
                std::memcpy(packed.get() + size_t(y) * rowBytes,
                            image.data() + ((c.window.y() + y) * 4 + c.window.x()) * 4, rowBytes);
            texture.update(std::move(packed));
        } else {
            // Points at the window's first pixel, not at the image's: for the window (1, 1, 2, 2)
            // that is byte (1 * 4 + 1) * 4 = 20.
            texture.update(image.data() + (c.window.y() * 4 + c.window.x()) * 4, c.rowLength);
        }
        EXPECT_TRUE(texture.data()->hasRamCopy());
        // Both overloads must leave a RAM copy of the window alone, 16 bytes for 2 x 2 pixels.
        EXPECT_EQ(OpenGL::textureCacheCounters().ramBytes - ramBytesBefore, quint64(c.window.width() * c.window.height() * 4));
        EXPECT_TRUE(texture.data()->isInList(OpenGL::unlockedTextureList()));

        texture.bind(0, GL_NEAREST);
        GLint width = 0;
        GLint height = 0;
        // Asks GL for the size it really stores, independent of what the texture object reports.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        std::vector<unsigned char> read(size_t(width * height * 4));
        // RGBA bytes make each row a multiple of 4 bytes long, so GL's default pack alignment adds
        // no padding and the rows can be indexed directly.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        texture.unbind(0, false);
        EXPECT_EQ(QSize(width, height), c.window.size());
        for (int y = 0; y < c.window.height(); ++y) {
            for (int x = 0; x < c.window.width() * 4; ++x) {
                // Finds the same byte in the full image. For the window (1, 1, 2, 2), row 1 and x
                // 0 it is ((1 + 1) * 4 + 1) * 4 = 36, compared with byte 8 of the data read back.
                const size_t source = size_t(((c.window.y() + y) * 4 + c.window.x()) * 4 + x);
                ASSERT_EQ(read[size_t(y * c.window.width() * 4 + x)], image[source]) << "row " << y << " byte " << x;
            }
        }
    }
}

TEST_F(TextureTest, ConvertFromGLImageSwapsRedAndBlueAndMirrors)
{
    // The alpha value survives only when both flags are set; if either one is false the pixel must
    // come out opaque, 0xff.
    const struct {
        const char *name;
        bool alphaFormat;
        bool includeAlpha;
        QRgb top;
    } cases[] = {
        {"alpha kept", true, true, qRgba(0x11, 0x22, 0x33, 0x44)},
        {"no alpha format", false, true, qRgba(0x11, 0x22, 0x33, 0xff)},
        {"alpha not included", true, false, qRgba(0x11, 0x22, 0x33, 0xff)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(1, 2, QImage::Format_ARGB32);
        // GL's bytes R, G, B, A; the last GL row is the image's top.
        const uchar bottomRow[] = {1, 2, 3, 4};
        const uchar topRow[] = {0x11, 0x22, 0x33, 0x44};
        memcpy(image.scanLine(0), bottomRow, 4);
        memcpy(image.scanLine(1), topRow, 4);
        OpenGL::Texture::convertFromGLImage(image, 1, 2, c.alphaFormat, c.includeAlpha);
        EXPECT_EQ(image.pixel(0, 0), c.top);
        // The bottom row started as the bytes 1, 2, 3: red 1 and blue 3 show that the row moved
        // and its channels were put in order.
        EXPECT_EQ(qRed(image.pixel(0, 1)), 1);
        EXPECT_EQ(qBlue(image.pixel(0, 1)), 3);
    }
}

} // namespace
