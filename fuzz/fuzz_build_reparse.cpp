// Arbitrary outgoing records: build, read the bytes back, and check what must hold.
#include "gmail/MimeBuilder.h"
#include "gmail/MimeReader.h"
#include "RawMime.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

namespace {

QString text(FuzzedDataProvider &in, size_t max = 200)
{
    // Invalid UTF-8 becomes replacement characters, and once the input runs out the string is
    // empty.
    return QString::fromStdString(in.ConsumeRandomLengthString(max));
}

void check(bool condition)
{
    // The trap kills the process, which libFuzzer reports as a crash together with the input.
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Each read consumes input, so reordering the reads below changes which record a saved input
    // stands for.
    FuzzedDataProvider in(data, size);
    MIME::Outgoing o;
    o.fromName = text(in);
    o.fromEmail = text(in);
    o.to = text(in, 1200);
    o.cc = text(in);
    o.bcc = text(in);
    o.subject = text(in, 1500);
    o.text = text(in);
    o.html = text(in);
    if (in.ConsumeBool())
        o.inReplyTo = text(in);
    if (in.ConsumeBool())
        o.references = text(in, 2000);
    const int inlineCount = in.ConsumeIntegralInRange(0, 2);
    for (int i = 0; i < inlineCount; ++i)
        o.inlineImages.append({text(in, 40), text(in, 40), text(in, 40), QByteArray::fromStdString(in.ConsumeRandomLengthString(300))});
    const int attachmentCount = in.ConsumeIntegralInRange(0, 2);
    for (int i = 0; i < attachmentCount; ++i)
        o.attachments.append({text(in, 40), text(in, 40), QByteArray::fromStdString(in.ConsumeRandomLengthString(300))});

    const QByteArray built = MIME::build(o);
    check(!built.contains('\0'));
    // With the CR LF pairs removed, a CR or LF that remains stood alone.
    check(!QByteArray(built).replace("\r\n", "").contains('\n') && !QByteArray(built).replace("\r\n", "").contains('\r'));

    if (getenv("FUZZ_DEBUG"))
        fwrite(built.constData(), 1, size_t(built.size()), stderr);
    const RawMime::Part top = RawMime::read(built);
    check(top.ok);
    QStringList names;
    for (const APIHeader &h : top.headers)
        names.append(h.name);
    // Names are compared as a whole list, in order, so a header smuggled in through a field's text
    // fails as surely as a missing one.
    QStringList expected{"From"};
    for (const auto &[name, value] : {std::pair{"To", o.to}, {"Cc", o.cc}, {"Bcc", o.bcc}}) {
        // A recipient field that formats to nothing must leave no header behind.
        if (!MIME::formatAddressList(value).trimmed().isEmpty() && !value.trimmed().isEmpty())
            expected.append(QLatin1String(name));
    }
    expected << "Subject" << "Date" << "Message-ID";
    if (o.inReplyTo && !MIME::sanitizeHeader(*o.inReplyTo).isEmpty())
        expected << "In-Reply-To";
    if (o.references && !MIME::sanitizeHeader(*o.references).isEmpty())
        expected << "References";
    expected << "MIME-Version" << "Content-Type";
    check(names == expected);

    int counter = 0;
    APIMessage message;
    message.id = QStringLiteral("m");
    message.threadId = QStringLiteral("t");
    message.payload = RawMime::toGmail(top, counter);
    // Every image and attachment needs a Content-Disposition and the text leaves must have none.
    // With one image and two attachments the counter ends at 3, and below, attachments holds 2 and
    // unlisted 1.
    check(counter == inlineCount + attachmentCount);
    const MIME::Parsed parsed = MIME::parse(message);
    check(parsed.detail.isHTML);
    check(parsed.detail.body == QString::fromUtf8(o.html.toUtf8()));
    check(parsed.detail.attachments.size() == attachmentCount);
    check(parsed.unlisted.size() == inlineCount);
    return 0;
}
