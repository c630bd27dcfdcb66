/*
 * Decodes a HEIF photo with libheif and encodes it as JPEG with Qt. The first call loads the
 * library and resolves the functions into a shared table; heifToJpeg() then goes from context to
 * primary image handle to decoded image to pixel plane, and lets QImageWriter read that plane in
 * place. A failed step returns nothing, and the smart pointers release what had been obtained by
 * then.
 */
#include "PhotoConversion.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLibrary>

#include <libheif/heif.h>

#include <memory>
#include <optional>
#include <type_traits>

namespace {

// libheif and the codecs it pulls in (x265, aom, dav1d, de265) are loaded on the first photo, not
// with the application: most starts never convert one.
struct Heif
{
    // decltype takes each pointer type from the libheif header without calling the function, so
    // the header is needed to build but these lines create no link dependency.
    decltype(&heif_context_alloc) contextAlloc = nullptr;
    decltype(&heif_context_free) contextFree = nullptr;
    decltype(&heif_context_read_from_memory_without_copy) readFromMemory = nullptr;
    decltype(&heif_context_get_primary_image_handle) primaryHandle = nullptr;
    decltype(&heif_image_handle_release) handleRelease = nullptr;
    decltype(&heif_decode_image) decodeImage = nullptr;
    decltype(&heif_image_release) imageRelease = nullptr;
    decltype(&heif_image_get_width) imageWidth = nullptr;
    decltype(&heif_image_get_height) imageHeight = nullptr;
    decltype(&heif_image_get_plane_readonly) planeReadonly = nullptr;

    bool complete() const
    {
        return contextAlloc && contextFree && readFromMemory && primaryHandle && handleRelease && decodeImage
            && imageRelease && imageWidth && imageHeight && planeReadonly;
    }

    // Null when the library is missing or lacks a function.
    static const Heif *get()
    {
        // A local static is initialised once, even with several threads calling. Failure is
        // remembered as well: a missing library is reported once and not looked for again.
        static const std::optional<Heif> heif = []() -> std::optional<Heif> {
            // The 1 is the library's major version; on Linux it selects libheif.so.1.
            QLibrary library(QStringLiteral("heif"), 1);
            if (!library.load()) {
                qWarning("photo conversion: %s", qPrintable(library.errorString()));
                return std::nullopt;
            }
            Heif h;
            const auto bind = [&library](auto &fn, const char *name) {
                // resolve() returns null for an unknown name, which complete() catches afterwards.
                // The reference has to be stripped because fn is a reference and the cast needs
                // the plain pointer type.
                fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(library.resolve(name));
            };
            bind(h.contextAlloc, "heif_context_alloc");
            bind(h.contextFree, "heif_context_free");
            bind(h.readFromMemory, "heif_context_read_from_memory_without_copy");
            bind(h.primaryHandle, "heif_context_get_primary_image_handle");
            bind(h.handleRelease, "heif_image_handle_release");
            bind(h.decodeImage, "heif_decode_image");
            bind(h.imageRelease, "heif_image_release");
            bind(h.imageWidth, "heif_image_get_width");
            bind(h.imageHeight, "heif_image_get_height");
            bind(h.planeReadonly, "heif_image_get_plane_readonly");
            if (!h.complete())
                return std::nullopt;
            return h; // the library stays loaded for the process
        }();
        return heif ? &*heif : nullptr;
    }
};

} // namespace

std::optional<QByteArray> heifToJpeg(const QByteArray &bytes)
{
    const Heif *heif = Heif::get();
    if (!heif)
        return std::nullopt;
    const auto contextFree = [heif](heif_context *c) { heif->contextFree(c); };
    const auto handleFree = [heif](heif_image_handle *h) { heif->handleRelease(h); };
    const auto imageFree = [heif](heif_image *i) { heif->imageRelease(i); };
    // The context reads from bytes without copying, so that buffer must stay unchanged until the
    // context is freed at the end of this function. Being declared first, the context is also
    // destroyed last, after the handle and the image.
    std::unique_ptr<heif_context, decltype(contextFree)> context(heif->contextAlloc(), contextFree);
    if (!context)
        return std::nullopt;
    // libheif keeps its default limits on image size, so a crafted file cannot ask for gigabytes.
    if (heif->readFromMemory(context.get(), bytes.constData(), size_t(bytes.size()), nullptr).code
        != heif_error_Ok)
        return std::nullopt;
    // Filled in by the call below and given an owner only once it has succeeded.
    heif_image_handle *rawHandle = nullptr;
    if (heif->primaryHandle(context.get(), &rawHandle).code != heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image_handle, decltype(handleFree)> handle(rawHandle, handleFree);
    // Interleaved RGB is requested whatever the file stores, because the pixels must match
    // Format_RGB888 below: three bytes each, in one plane.
    heif_image *rawImage = nullptr;
    if (heif->decodeImage(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code
        != heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image, decltype(imageFree)> image(rawImage, imageFree);

    const int width = heif->imageWidth(image.get(), heif_channel_interleaved);
    const int height = heif->imageHeight(image.get(), heif_channel_interleaved);
    // Bytes from one row to the next, which can exceed width * 3 through padding. A width of 101
    // needs 303 bytes but may have a larger stride; without passing it on, the rows would be
    // skewed.
    int stride = 0;
    const uint8_t *pixels = heif->planeReadonly(image.get(), heif_channel_interleaved, &stride);
    if (!pixels || width <= 0 || height <= 0)
        return std::nullopt;
    // A view of libheif's plane; the writer reads it before the image is released.
    const QImage view(pixels, width, height, stride, QImage::Format_RGB888);

    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to derive it from.
    QImageWriter writer(&buffer, "jpeg");
    // On Qt's scale of 0 to 100, where higher means larger files and less loss.
    writer.setQuality(85);
    // On failure, whatever was already written to jpeg is discarded.
    if (!writer.write(view))
        return std::nullopt;
    return jpeg;
}
