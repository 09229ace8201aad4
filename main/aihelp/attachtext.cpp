#include "aihelp/attachtext.h"

#include "aihelp/aigate.h"
#include "core/text/text.h"
#include "platform/readfile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStringDecoder>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

namespace kv {
namespace {

constexpr int maxPdfPages = 10;
const char* const tessdataDir = "/usr/share/tesseract-ocr/5/tessdata";

const QStringList& textSuffixes() {
    static const QStringList list{"txt", "log", "md", "json", "csv", "text"};
    return list;
}

const QStringList& imageSuffixes() {
    static const QStringList list{"png", "jpg", "jpeg", "heic", "tiff"};
    return list;
}

// The image kinds this machine can decode (heic needs a plugin that may be missing).
bool canDecode(const QString& suffix) {
    const QByteArray format = suffix == u"jpg" ? QByteArray("jpeg") : suffix.toLatin1();
    return QImageReader::supportedImageFormats().contains(format);
}

std::optional<QString> decodeUtf8(const QByteArray& data) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

void dropPopplerMessage(const std::string&, void*) {}

std::optional<QString> pdfText(const QByteArray& data) {
    // A damaged file is an ordinary case here, not something to print.
    static const bool quiet = (poppler::set_debug_error_function(dropPopplerMessage, nullptr), true);
    Q_UNUSED(quiet);
    std::vector<char> bytes(data.cbegin(), data.cend());
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_data(&bytes));
    if (!doc || doc->is_locked()) return std::nullopt;
    QString text;
    const int pages = qMin(doc->pages(), maxPdfPages);
    for (int i = 0; i < pages; ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        if (page) {
            const poppler::byte_array utf8 = page->text().to_utf8();
            text += QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        }
        text += QLatin1Char('\n');
        // The page that passes the budget stays whole; the request cuts it.
        if (graphemeCount(text) > AIGate::maxExtractedChars) break;
    }
    return text;
}

std::optional<QString> imageText(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the header; a picture too big to hold is refused before decoding.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxImageSide || size.height() > maxImageSide ||
        qint64(size.width()) * size.height() > maxImagePixels)
        return std::nullopt;
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    image = image.convertToFormat(QImage::Format_RGB888);

    tesseract::TessBaseAPI api;
    const bool haveDir = QFileInfo(QString::fromLatin1(tessdataDir)).isDir();
    if (api.Init(haveDir ? tessdataDir : nullptr, "kor+eng", tesseract::OEM_DEFAULT) != 0) return QString();
    api.SetVariable("debug_file", "/dev/null"); // its progress notes are not ours to print
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetImage(image.constBits(), image.width(), image.height(), 3, int(image.bytesPerLine()));
    // A failed recognition simply gives no lines.
    if (api.Recognize(nullptr) != 0) return QString();
    QStringList lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> line(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!line) continue;
            const QString text = QString::fromUtf8(line.get()).trimmed();
            if (!text.isEmpty()) lines << text;
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.End();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QStringList attachmentSuffixes() {
    QStringList list = textSuffixes();
    list << QStringLiteral("pdf");
    for (const QString& suffix : imageSuffixes())
        if (canDecode(suffix)) list << suffix;
    return list;
}

QString attachmentNameFilter() {
    QStringList patterns;
    for (const QString& suffix : attachmentSuffixes())
        patterns << QStringLiteral("*.") + suffix << QStringLiteral("*.") + suffix.toUpper();
    return L(QStringLiteral("스크린샷, 텍스트, PDF"), QStringLiteral("Screenshots, text and PDF")) +
           QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

std::optional<QString> readAttachmentText(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool text = textSuffixes().contains(suffix);
    const bool pdf = suffix == u"pdf";
    const bool image = imageSuffixes().contains(suffix);
    if (!(text || pdf || image)) return std::nullopt;
    // A FIFO or a device never holds the reader.
    const std::optional<QByteArray> data = platform::readRegularFile(path, AIGate::maxFileBytes);
    if (!data) return std::nullopt;
    if (text) return decodeUtf8(*data);
    if (pdf) return pdfText(*data);
    return imageText(*data);
}

AttachPick readAttachments(const QStringList& paths, int attached) {
    AttachPick pick;
    for (const QString& path : paths) {
        if (attached >= AIGate::maxAttachments) {
            pick.limitReached = true;
            break;
        }
        AttachPick::File file{QFileInfo(path).fileName(), readAttachmentText(path)};
        if (file.text && !file.text->trimmed().isEmpty()) ++attached;
        pick.files << file;
    }
    return pick;
}

} // namespace kv
