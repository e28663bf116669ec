// Pictures embedded in entry content: which ones are decoded, in the viewer and in the editor,
// and that decoding one never opens a file.

#include "ui/dialogs/ContentReader.h"
#include "ui/dialogs/ContentWriter.h"
#include "ui/widgets/ContentView.h"
#include "ui/widgets/SafeHtml.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillary::ui {
namespace {

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

QImage filled(QSize size, QImage::Format format = QImage::Format_RGB32) {
    QImage image(size, format);
    image.fill(Qt::green);
    return image;
}

std::string dataUrl(const char* type, const QByteArray& bytes) {
    return std::string("data:") + type + ";base64," + bytes.toBase64().toStdString();
}

// An SVG whose only content is a picture it asks for by address.
QByteArray svgNaming(const QString& href) {
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                          "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\" "
                          "height=\"10\"><image width=\"10\" height=\"10\" xlink:href=\"%1\" "
                          "href=\"%1\"/></svg>")
        .arg(href)
        .toUtf8();
}

// Keeps opening the write end of a FIFO from a thread of its own while it lives. Whoever opens
// the FIFO to read is counted and let go at once (it reads an empty file), so a fault shows
// as a count instead of a test that never ends.
class FifoWatch final {
public:
    explicit FifoWatch(const QString& path)
        : m_path(path.toLocal8Bit())
        , m_thread([this] { run(); }) {}
    ~FifoWatch() {
        m_stop = true;
        m_thread.join();
    }
    int opened() const { return m_opened; }

private:
    void run() {
        while (!m_stop) {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ++m_opened;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    const QByteArray m_path;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_opened = 0;
    std::thread m_thread;
};

struct Shown {
    SafeHtml safe;       // what the viewer's worker makes of the content
    QString viewText;    // what the viewer shows
    QString editorText;  // what the editor shows
    std::string written; // what the editor writes back
};

// The content through the viewer and the editor, as each takes it.
Shown show(const std::string& html) {
    Shown shown;
    shown.safe = sanitiseHtml(html);
    ContentView view;
    view.resize(400, 300);
    view.show();
    view.setContent(html);
    (void)view.grab();
    shown.viewText = view.document()->toPlainText();
    QTextDocument document;
    prepareContentDocument(document);
    const ContentImages images = readContent(document, html, 1);
    shown.editorText = document.toPlainText();
    shown.written = writeContent(document, images);
    return shown;
}

class EmbeddedImages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_fifo = m_folder.filePath(QStringLiteral("pipe"));
        ASSERT_EQ(::mkfifo(m_fifo.toLocal8Bit().constData(), 0600), 0);
    }

    QTemporaryDir m_folder;
    QString m_fifo;
    const std::string m_good = dataUrl("image/png", encoded(filled(QSize(6, 4)), "PNG"));
};

TEST_F(EmbeddedImages, PicturesThatNameFilesOrAreTooBigShowAsPlaceholders) {
    const QString fileUrl = QUrl::fromLocalFile(m_fifo).toString();
    // Declares 10 000 × 10 000 pixels in a few kilobytes.
    const QByteArray bomb = encoded(filled(QSize(10000, 10000), QImage::Format_Mono), "PNG");
    ASSERT_LT(bomb.size(), 64 * 1024);
    const struct {
        const char* name;
        std::string src;
    } cases[] = {
        {"svg sent as png", dataUrl("image/png", svgNaming(m_fifo))},
        {"svg sent as png, file url", dataUrl("image/png", svgNaming(fileUrl))},
        {"svg naming a file url", dataUrl("image/svg+xml", svgNaming(fileUrl))},
        {"svg naming a path", dataUrl("image/svg+xml", svgNaming(m_fifo))},
        {"svg sent as gif", dataUrl("image/gif", svgNaming(m_fifo))},
        {"the fifo's path", m_fifo.toStdString()},
        {"the fifo's file url", fileUrl.toStdString()},
        {"an image bomb", dataUrl("image/png", bomb)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A picture shown after it: the editor pairs the pictures shown with their sources.
        const std::string html = "<div><img src=\"" + c.src +
                                 "\" alt=\"заглушка\">после</div><div>до<img src=\"" + m_good +
                                 "\"></div>";
        FifoWatch watch(m_fifo);
        const Shown shown = show(html);
        EXPECT_EQ(watch.opened(), 0);

        EXPECT_EQ(shown.safe.images.size(), 1);
        EXPECT_EQ(shown.safe.html.count(QString::fromUtf16(kImagePlaceholderName)), 1);
        for (const QString& text : {shown.viewText, shown.editorText}) {
            EXPECT_TRUE(text.contains(QStringLiteral("заглушка"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("после"))) << text.toStdString();
        }
        // The editor keeps the picture it showed, and the refused one as the content gave it:
        // kept, never decoded.
        EXPECT_NE(shown.written.find(m_good), std::string::npos);
        EXPECT_NE(shown.written.find("alt=\"заглушка\""), std::string::npos) << shown.written;
    }
}

TEST_F(EmbeddedImages, RasterPicturesShowWhateverTypeTheyClaim) {
    // A one-pixel GIF: Qt reads GIF but does not write it.
    const QByteArray gif =
        QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
    const struct {
        const char* name;
        std::string src;
        QSize size;
    } cases[] = {
        {"png", m_good, QSize(6, 4)},
        {"jpeg", dataUrl("image/jpeg", encoded(filled(QSize(9, 7)), "JPEG")), QSize(9, 7)},
        {"gif", dataUrl("image/gif", gif), QSize(1, 1)},
        {"bmp", dataUrl("image/bmp", encoded(filled(QSize(3, 5)), "BMP")), QSize(3, 5)},
        {"png sent as jpeg", dataUrl("image/jpeg", encoded(filled(QSize(2, 8)), "PNG")),
         QSize(2, 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = "<div><img src=\"" + c.src + "\"></div>";
        const Shown shown = show(html);
        EXPECT_EQ(shown.safe.images.size(), 1);
        EXPECT_EQ(shown.safe.images.value(0).image.size(), c.size);
        EXPECT_FALSE(shown.safe.html.contains(QString::fromUtf16(kImagePlaceholderName)));
        EXPECT_EQ(shown.written, html);
    }
}

TEST_F(EmbeddedImages, DecodingStopsWhenTheContentsBudgetIsSpent) {
    const std::string html = "<div><img src=\"" + m_good + "\" alt=\"первая\"><img src=\"" +
                             m_good + "\" alt=\"вторая\"></div>";
    const struct {
        const char* name;
        ImageBudget budget;
        std::vector<const char*> placeholders;
    } cases[] = {
        {"pixels for one", {.pixels = 6 * 4 + 5}, {"вторая"}},
        {"no time", {.time = std::chrono::milliseconds(0)}, {"первая", "вторая"}},
        {"enough", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SafeHtml safe = sanitiseHtml(html, 0, c.budget);
        EXPECT_EQ(safe.images.size(), 2 - c.placeholders.size());
        EXPECT_EQ(safe.html.count(QString::fromUtf16(kImagePlaceholderName)),
                  qsizetype(c.placeholders.size()));
        for (const char* alt : c.placeholders) {
            EXPECT_TRUE(safe.html.contains(QString::fromUtf8(alt))) << alt;
        }
    }
}

} // namespace
} // namespace quillary::ui
