#include "PhotoConversion.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <libheif/heif.h>

#include <memory>

namespace {

struct ContextFree
{
    void operator()(heif_context *c) const { heif_context_free(c); }
};
struct HandleFree
{
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
};
struct ImageFree
{
    void operator()(heif_image *i) const { heif_image_release(i); }
};

} // namespace

std::optional<QByteArray> heifToJpeg(const QByteArray &bytes)
{
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    // libheif keeps its default limits on image size, so a crafted file cannot ask for gigabytes.
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr).code
        != heif_error_Ok)
        return std::nullopt;
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
    heif_image *rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code
        != heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image, ImageFree> image(rawImage);

    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!pixels || width <= 0 || height <= 0)
        return std::nullopt;
    // A view of libheif's plane; the writer reads it before the image is released.
    const QImage view(pixels, width, height, stride, QImage::Format_RGB888);

    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    if (!writer.write(view))
        return std::nullopt;
    return jpeg;
}
