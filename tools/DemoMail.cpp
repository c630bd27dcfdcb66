/*
 * Builds the demo's mail and pictures in memory. mailboxes() gets generated mailboxes from
 * SampleMailboxes and adds hand-written threads to them, dated backwards from the `now` it is
 * given. The newsletter builders only link to their pictures as "<base>/<name>"; image() later
 * looks the same names up in the table behind svgImages(), so a name in the HTML and its key there
 * must stay equal. Photos and sender logos are painted with QPainter and encoded by png(), while
 * banners and tiles are SVG text. The table is built once on first use, and the other results are
 * made afresh on each call.
 */
#include "DemoMail.h"

#include "support/SampleMailboxes.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace DemoMail {

namespace {

using Header = FakeMailbox::Header;
using Message = FakeMailbox::Message;

// Both units are in milliseconds, to match the value of toMSecsSinceEpoch() that mailboxes()
// subtracts them from. The qint64 type carries through the products, so 26 * hour = 93,600,000 is
// computed in 64 bits.
constexpr qint64 minute = 60 * 1000;
constexpr qint64 hour = 60 * minute;

QString address(const QString &email)
{
    return QStringLiteral("%1 <%2>").arg(displayName(email), email);
}

// The common start of every hand-written message. `from` and `to` go into the headers exactly as
// given, so a caller that wants a display name passes it through address() or writes it out.
// `date` is in milliseconds since the epoch, and `labels` decides where the message shows: INBOX,
// SENT or DRAFT, with UNREAD for unread mail. Bodies and attachments are left for the caller to
// set.
Message message(const QString &from, const QString &to, const QString &subject, qint64 date, const QStringList &labels)
{
    Message m;
    m.internalDate = date;
    m.labelIds = labels;
    m.headers = {Header{QStringLiteral("From"), from}, Header{QStringLiteral("To"), to},
                 Header{QStringLiteral("Subject"), subject},
                 Header{QStringLiteral("Message-ID"), QStringLiteral("<demo.%1@mail.example.com>").arg(date)}};
    return m;
}

// Bulk mail carries the one-click unsubscribe headers real newsletters send.
void addUnsubscribe(Message &m, const QString &domain)
{
    // Both places marked %1 are filled by the single arg() call, so the web link and the mailto
    // address share one domain. Callers pass the domain of their From address. The parcel notice
    // has no such headers, as it is a service message and not bulk mail.
    m.headers.append(Header{QStringLiteral("List-Unsubscribe"),
                            QStringLiteral("<https://%1/unsubscribe?u=demo>, <mailto:unsubscribe@%1>").arg(domain)});
    // The value is fixed by the one-click standard and must be sent exactly like this. It tells
    // the mail client that the https link in List-Unsubscribe accepts a POST without a further
    // page to confirm.
    m.headers.append(Header{QStringLiteral("List-Unsubscribe-Post"), QStringLiteral("List-Unsubscribe=One-Click")});
}

// Encodes through a QBuffer that writes straight into `bytes`, so no temporary file is needed. The
// format has to be named because a buffer has no file suffix to deduce it from. A painter still
// working on the image must be ended before this is called.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small landscape: sky, sun and hills. Shapes only, so no font (and no GUI application) is needed.
QByteArray landscapePhoto(int width, int height, const QColor &sky, const QColor &hills)
{
    // RGB32 has no transparency, which suits a photo. A new QImage holds undefined pixels, but the
    // gradient below covers the full rectangle before anything else is drawn.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, sky.lighter(130));
    gradient.setColorAt(1, QColor(0xfd, 0xe6, 0xc4));
    p.fillRect(image.rect(), gradient);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd1, 0x66));
    // Position and radius are fractions of the image, so the scene keeps its layout at other
    // sizes. At 480 x 320 the sun is centred on (345.6, 108.8) with a radius of 38.4. It is drawn
    // before the hills, so they would cover it where they overlap.
    p.drawEllipse(QPointF(width * 0.72, height * 0.34), height * 0.12, height * 0.12);
    // Three ranges of hills are painted from back to front. Each base line is lower than the one
    // before (0.62, 0.74 and 0.86 of the height) and each colour darker (100, 125, 150), so the
    // nearer range covers the foot of the one behind it. Reversing the order would hide the front
    // ranges.
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath path;
        const double base = height * (0.62 + 0.12 * layer);
        path.moveTo(0, height);
        path.lineTo(0, base);
        // One curve per eighth of the width. The division is in whole numbers, so `width` must be
        // at least 8 or the step becomes 0. At width 480 the step is 60, and the last curve starts
        // at x = 480 and ends at 540, outside the image, where it is clipped. The control point is
        // raised by 0.10, 0.15 or 0.20 of the height in turn, and adding `layer` shifts that
        // pattern so that the peaks of the three ranges do not line up.
        for (int x = 0; x <= width; x += width / 8)
            path.quadTo(x + width / 16.0, base - height * (0.10 + 0.05 * ((x / (width / 8) + layer) % 3)), x + width / 8.0, base);
        path.lineTo(width, height);
        path.closeSubpath();
        // darker(100) returns the colour unchanged, so the farthest range has exactly the `hills`
        // colour that the caller chose.
        p.setBrush(hills.darker(100 + 25 * layer));
        p.drawPath(path);
    }
    // The painter is ended here rather than at the end of the scope because png() reads the image
    // in the return statement, while `p` would still be alive.
    p.end();
    return png(image);
}

// Returns a complete SVG document with a diagonal gradient, two faint circles and two lines of
// text, all sized from width and height. For 600 x 260 the title has its baseline at 135.2 and a
// size of 44.2, and the subtitle 179.4 and 23.4. Long text is neither wrapped nor shrunk. Colours
// go in as given, while title and subtitle are escaped, so callers pass them as plain text.
QString svgBanner(int width, int height, const QString &from, const QString &to, const QString &title,
                  const QString &subtitle, const QString &ink = QStringLiteral("#ffffff"))
{
    // Each arg() in the chain fills the lowest numbered marker still left, so the calls must stay
    // in the order of the numbers %1 to %16. A marker that appears twice, such as %12 for the ink,
    // is filled in both places at once. Text put in early is scanned again by the later calls, so
    // a title must not contain a percent sign followed by a digit.
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">"
               "<defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">"
               "<stop offset=\"0\" stop-color=\"%3\"/><stop offset=\"1\" stop-color=\"%4\"/></linearGradient></defs>"
               "<rect width=\"%1\" height=\"%2\" fill=\"url(#g)\"/>"
               "<circle cx=\"%5\" cy=\"%6\" r=\"%7\" fill=\"#ffffff\" fill-opacity=\"0.12\"/>"
               "<circle cx=\"%8\" cy=\"%2\" r=\"%9\" fill=\"#ffffff\" fill-opacity=\"0.10\"/>"
               "<text x=\"32\" y=\"%10\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"%11\" "
               "font-weight=\"bold\" fill=\"%12\">%13</text>"
               "<text x=\"32\" y=\"%14\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"%15\" "
               "fill=\"%12\" fill-opacity=\"0.85\">%16</text></svg>")
        .arg(width).arg(height).arg(from, to)
        .arg(width * 0.85).arg(height * 0.2).arg(height * 0.6)
        .arg(width * 0.6).arg(height * 0.45)
        .arg(height * 0.52).arg(height * 0.17).arg(ink, title.toHtmlEscaped())
        .arg(height * 0.52 + height * 0.17).arg(height * 0.09).arg(subtitle.toHtmlEscaped());
}

// Draws in a fixed 100 x 100 coordinate system and lets `size` only scale the result, so the
// shapes in the table below need no change for another size. `shape` is SVG markup and is inserted
// unescaped, while `label` is plain text and is escaped. The label's baseline is at y = 90, so a
// shape should end above the text; the ones used here stop at 78 or higher.
QString svgTile(int size, const QString &background, const QString &shape, const QString &label)
{
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 100 100\">"
               "<rect width=\"100\" height=\"100\" rx=\"6\" fill=\"%2\"/>%3"
               "<text x=\"50\" y=\"90\" text-anchor=\"middle\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" "
               "font-size=\"9\" fill=\"#ffffff\">%4</text></svg>")
        .arg(size).arg(background, shape, label.toHtmlEscaped());
}

// A function-local static, built on the first call and shared from then on. Returning a reference
// to the one table is also what lets image() compare iterators obtained from two separate calls.
// To add a picture, put its file name here and use the same name after the base URL in a
// newsletter. In the parcel track the four stops are 160 apart, and the green line ends at 360,
// the third stop, to agree with the mail's subject.
const QHash<QString, QString> &svgImages()
{
    static const QHash<QString, QString> images{
        {QStringLiteral("nordwind-hero.svg"),
         svgBanner(600, 260, QStringLiteral("#0f4c5c"), QStringLiteral("#5fa8a0"), QStringLiteral("Rain-ready layers"),
                   QStringLiteral("The spring collection is here"))},
        {QStringLiteral("nordwind-jacket.svg"),
         svgTile(180, QStringLiteral("#e36414"),
                 QStringLiteral("<path d=\"M30 22 L42 16 L50 24 L58 16 L70 22 L78 44 L68 48 L66 78 L34 78 L32 48 L22 44 Z\" fill=\"#fff\" fill-opacity=\".9\"/>"),
                 QStringLiteral("Fjell shell jacket"))},
        {QStringLiteral("nordwind-boots.svg"),
         svgTile(180, QStringLiteral("#5f0f40"),
                 QStringLiteral("<path d=\"M34 18 L52 18 L52 56 L76 64 L76 76 L30 76 Z\" fill=\"#fff\" fill-opacity=\".9\"/>"),
                 QStringLiteral("Tundra boots"))},
        {QStringLiteral("nordwind-pack.svg"),
         svgTile(180, QStringLiteral("#0f4c5c"),
                 QStringLiteral("<rect x=\"30\" y=\"20\" width=\"40\" height=\"56\" rx=\"10\" fill=\"#fff\" fill-opacity=\".9\"/>"
                                "<rect x=\"38\" y=\"46\" width=\"24\" height=\"16\" rx=\"3\" fill=\"#0f4c5c\"/>"),
                 QStringLiteral("Vidde daypack"))},
        {QStringLiteral("byte-header.svg"),
         svgBanner(600, 150, QStringLiteral("#1b1f3b"), QStringLiteral("#4a4e8f"), QStringLiteral("The Weekly Byte"),
                   QStringLiteral("Issue 112 · Five things worth your coffee break"))},
        {QStringLiteral("byte-chart.svg"),
         QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"90\" viewBox=\"0 0 120 90\">"
                        "<rect width=\"120\" height=\"90\" rx=\"6\" fill=\"#eef0fb\"/>"
                        "<rect x=\"16\" y=\"50\" width=\"14\" height=\"28\" fill=\"#4a4e8f\"/>"
                        "<rect x=\"38\" y=\"38\" width=\"14\" height=\"40\" fill=\"#4a4e8f\"/>"
                        "<rect x=\"60\" y=\"28\" width=\"14\" height=\"50\" fill=\"#4a4e8f\"/>"
                        "<rect x=\"82\" y=\"14\" width=\"14\" height=\"64\" fill=\"#e36414\"/></svg>")},
        {QStringLiteral("byte-chip.svg"),
         QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"90\" viewBox=\"0 0 120 90\">"
                        "<rect width=\"120\" height=\"90\" rx=\"6\" fill=\"#eef0fb\"/>"
                        "<rect x=\"38\" y=\"23\" width=\"44\" height=\"44\" rx=\"4\" fill=\"#1b1f3b\"/>"
                        "<g stroke=\"#1b1f3b\" stroke-width=\"3\">"
                        "<path d=\"M46 14v9M56 14v9M66 14v9M76 14v9M46 67v9M56 67v9M66 67v9M76 67v9\"/>"
                        "<path d=\"M29 31h9M29 41h9M29 51h9M29 61h9M82 31h9M82 41h9M82 51h9M82 61h9\"/></g></svg>")},
        {QStringLiteral("cafe-hero.svg"),
         svgBanner(600, 220, QStringLiteral("#6f4518"), QStringLiteral("#c89f6a"), QStringLiteral("Crème brûlée week"),
                   QStringLiteral("Café Bohème · 12 rue des Lilas"))},
        {QStringLiteral("parcelo-track.svg"),
         QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"560\" height=\"70\" viewBox=\"0 0 560 70\">"
                        "<rect width=\"560\" height=\"70\" fill=\"#ffffff\"/>"
                        "<line x1=\"40\" y1=\"28\" x2=\"520\" y2=\"28\" stroke=\"#d0d7de\" stroke-width=\"6\" stroke-linecap=\"round\"/>"
                        "<line x1=\"40\" y1=\"28\" x2=\"360\" y2=\"28\" stroke=\"#2da44e\" stroke-width=\"6\" stroke-linecap=\"round\"/>"
                        "<g fill=\"#2da44e\"><circle cx=\"40\" cy=\"28\" r=\"10\"/><circle cx=\"200\" cy=\"28\" r=\"10\"/>"
                        "<circle cx=\"360\" cy=\"28\" r=\"10\"/></g><circle cx=\"520\" cy=\"28\" r=\"10\" fill=\"#d0d7de\"/>"
                        "<g font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"12\" fill=\"#57606a\" text-anchor=\"middle\">"
                        "<text x=\"40\" y=\"60\">Ordered</text><text x=\"200\" y=\"60\">Shipped</text>"
                        "<text x=\"360\" y=\"60\">Out for delivery</text><text x=\"520\" y=\"60\">Delivered</text></g></svg>")},
    };
    return images;
}

// `content` is placed directly inside a table, so it must consist of complete <tr> rows. All three
// values are HTML and are not escaped. They are filled in by one arg() call, which does not scan
// inserted text again, so percent signs in the content, as in width="100%", are left alone.
QString newsletterFrame(const QString &background, const QString &content, const QString &footer)
{
    return QStringLiteral(
               "<div style=\"background:%1;padding:24px 0\"><table role=\"presentation\" width=\"600\" align=\"center\" "
               "cellpadding=\"0\" cellspacing=\"0\" style=\"max-width:600px;background:#ffffff;border-radius:8px;"
               "font-family:Helvetica,Arial,sans-serif;color:#1d1d1f\">%2</table>"
               "<p style=\"text-align:center;font:12px Helvetica,Arial,sans-serif;color:#8a8a8e;margin:16px\">%3</p></div>")
        .arg(background, content, footer);
}

Message nordwind(const QString &to, const QUrl &images, qint64 date)
{
    // The base is used as text with "/<name>" added, so it must not end in a slash. A base path of
    // /images gives /images/nordwind-hero.svg.
    const QString base = images.toString();
    Message m = message(QStringLiteral("Nordwind Outfitters <deals@nordwind.example>"), to,
                        QStringLiteral("Spring collection: rain-ready layers"), date,
                        {QStringLiteral("INBOX"), QStringLiteral("UNREAD"), QStringLiteral("CATEGORY_PROMOTIONS")});
    addUnsubscribe(m, QStringLiteral("nordwind.example"));
    // Builds one table cell per product. The name is used twice, as the picture's alternative text
    // and as the caption, so the product can still be recognised when remote pictures are not
    // loaded. Name and price go in as HTML, without escaping.
    const auto product = [&](const QString &file, const QString &name, const QString &price) {
        return QStringLiteral("<td align=\"center\" style=\"padding:8px\"><img src=\"%1/%2\" width=\"160\" height=\"160\" "
                              "alt=\"%3\" style=\"display:block;border-radius:6px\"><p style=\"margin:8px 0 0;font-weight:bold\">%3</p>"
                              "<p style=\"margin:2px 0;color:#e36414\">%4</p></td>")
            .arg(base, file, name, price);
    };
    // The three cells from product() fill %2, %3 and %4 of a single table row, next to each other.
    // They already contain the finished picture addresses, so `base` is needed here only for the
    // hero picture.
    m.html = newsletterFrame(
        QStringLiteral("#eef3f2"),
        QStringLiteral("<tr><td><img src=\"%1/nordwind-hero.svg\" width=\"600\" height=\"260\" alt=\"Rain-ready layers\" "
                       "style=\"display:block;border-radius:8px 8px 0 0\"></td></tr>"
                       "<tr><td style=\"padding:24px 32px 8px\"><h1 style=\"margin:0 0 8px;font-size:24px\">April showers, sorted.</h1>"
                       "<p style=\"margin:0;line-height:1.5\">Our new shells are seam-sealed, packable and made from 80% recycled "
                       "nylon. Members get free shipping on every order until Sunday.</p></td></tr>"
                       "<tr><td style=\"padding:8px 24px\"><table role=\"presentation\" width=\"100%\"><tr>%2%3%4</tr></table></td></tr>"
                       "<tr><td align=\"center\" style=\"padding:8px 0 32px\"><a href=\"https://nordwind.example/spring\" "
                       "style=\"display:inline-block;background:#0f4c5c;color:#ffffff;text-decoration:none;padding:12px 28px;"
                       "border-radius:22px;font-weight:bold\">Shop the collection</a></td></tr>")
            .arg(base, product(QStringLiteral("nordwind-jacket.svg"), QStringLiteral("Fjell shell jacket"), QStringLiteral("€149")),
                 product(QStringLiteral("nordwind-boots.svg"), QStringLiteral("Tundra boots"), QStringLiteral("€119")),
                 product(QStringLiteral("nordwind-pack.svg"), QStringLiteral("Vidde daypack"), QStringLiteral("€69"))),
        QStringLiteral("Nordwind Outfitters · Havnegata 4, Bergen · <a href=\"https://nordwind.example/unsubscribe\" "
                       "style=\"color:#8a8a8e\">Unsubscribe</a>"));
    // The plain text is a shorter version written by hand, not derived from the HTML. Both have to
    // be edited when the wording changes.
    m.text = QStringLiteral("April showers, sorted. Our new shells are seam-sealed, packable and made from 80% recycled nylon.");
    return m;
}

Message weeklyByte(const QString &to, const QUrl &images, qint64 date)
{
    const QString base = images.toString();
    // There is no UNREAD among these labels, so this issue appears as already read, unlike the
    // other newsletters. That gives the inbox both states near the top.
    Message m = message(QStringLiteral("The Weekly Byte <digest@weeklybyte.example>"), to,
                        QStringLiteral("Issue 112: faster builds, tiny chips and a very old bug"), date,
                        {QStringLiteral("INBOX"), QStringLiteral("CATEGORY_UPDATES")});
    addUnsubscribe(m, QStringLiteral("weeklybyte.example"));
    // Returns one full row with the picture on the left and the text on the right, as
    // newsletterFrame() expects. The alternative text is left empty on purpose, because the
    // picture is decoration and the heading beside it carries the meaning.
    const auto story = [&](const QString &image, const QString &title, const QString &text) {
        return QStringLiteral("<tr><td style=\"padding:12px 32px\"><table role=\"presentation\" width=\"100%\"><tr>"
                              "<td width=\"130\" valign=\"top\"><img src=\"%1/%2\" width=\"120\" height=\"90\" alt=\"\" "
                              "style=\"display:block\"></td><td valign=\"top\"><h2 style=\"margin:0 0 6px;font-size:17px;"
                              "color:#1b1f3b\">%3</h2><p style=\"margin:0;line-height:1.5;color:#3a3a3c\">%4</p></td></tr>"
                              "</table></td></tr>")
            .arg(base, image, title, text);
    };
    // The rows are joined with +, and arg(base) binds only to the header row before it. The
    // finished stories are therefore not scanned for markers, and the last row is a literal
    // without any.
    m.html = newsletterFrame(
        QStringLiteral("#f4f5fb"),
        QStringLiteral("<tr><td><img src=\"%1/byte-header.svg\" width=\"600\" height=\"150\" alt=\"The Weekly Byte\" "
                       "style=\"display:block;border-radius:8px 8px 0 0\"></td></tr>")
                .arg(base)
            + story(QStringLiteral("byte-chart.svg"), QStringLiteral("Build times, halved"),
                    QStringLiteral("A look at how one team cut their C++ build from 40 to 19 minutes with a compiler "
                                   "cache, fewer headers and one surprising linker flag."))
            + story(QStringLiteral("byte-chip.svg"), QStringLiteral("The smallest computer yet"),
                    QStringLiteral("Researchers built a working processor smaller than a grain of rice. It runs on "
                                   "light and forgets everything when the lights go out."))
            + QStringLiteral("<tr><td style=\"padding:12px 32px 28px\"><p style=\"margin:0;line-height:1.5\">Also this week: "
                             "a 30-year-old bug in a calendar library, and why your laptop fan spins at 3 a.m. "
                             "<a href=\"https://weeklybyte.example/112\" style=\"color:#4a4e8f\">Read the full issue →</a></p></td></tr>"),
        QStringLiteral("You receive this because you subscribed at weeklybyte.example."));
    m.text = QStringLiteral("Build times, halved. The smallest computer yet. Also this week: a 30-year-old bug.");
    return m;
}

Message cafe(const QString &to, const QUrl &images, qint64 date)
{
    Message m = message(QStringLiteral("Café Bohème <news@cafe-boheme.example>"), to,
                        QStringLiteral("Crème brûlée week — the first one is on us"), date,
                        {QStringLiteral("INBOX"), QStringLiteral("UNREAD"), QStringLiteral("CATEGORY_PROMOTIONS")});
    addUnsubscribe(m, QStringLiteral("cafe-boheme.example"));
    // One hero picture and one text row. The ampersand in the signature is written as &amp;
    // because the content goes into the frame as HTML, without escaping.
    m.html = newsletterFrame(
        QStringLiteral("#f7f0e8"),
        QStringLiteral("<tr><td><img src=\"%1/cafe-hero.svg\" width=\"600\" height=\"220\" alt=\"Crème brûlée week\" "
                       "style=\"display:block;border-radius:8px 8px 0 0\"></td></tr>"
                       "<tr><td style=\"padding:24px 32px 32px;line-height:1.6\"><p style=\"margin-top:0\">Bonjour !</p>"
                       "<p>From Monday to Sunday our pastry chef torches a fresh crème brûlée every hour. Show this e-mail "
                       "at the counter and the first one is on us.</p><p style=\"margin-bottom:0\">À bientôt,<br>"
                       "<b>Élodie &amp; the Bohème team</b></p></td></tr>")
            .arg(images.toString()),
        QStringLiteral("Café Bohème · 12 rue des Lilas, Lyon"));
    m.text = QStringLiteral("Bonjour ! From Monday to Sunday our pastry chef torches a fresh crème brûlée every hour.");
    return m;
}

Message parcelo(const QString &to, const QUrl &images, qint64 date)
{
    Message m = message(QStringLiteral("Parcelo <tracking@parcelo.example>"), to,
                        QStringLiteral("Your parcel is out for delivery"), date,
                        {QStringLiteral("INBOX"), QStringLiteral("UNREAD"), QStringLiteral("CATEGORY_UPDATES")});
    // The track picture is 560 wide and its cell has 20 of padding on each side, which adds up to
    // the 600 of the frame's table. A wider picture would stretch the table.
    m.html = newsletterFrame(
        QStringLiteral("#f6f8fa"),
        QStringLiteral("<tr><td style=\"padding:28px 32px 8px\"><h1 style=\"margin:0;font-size:22px\">Arriving today between "
                       "14:00 and 16:00</h1><p style=\"color:#57606a;margin:6px 0 0\">Order #4821 · 2 items</p></td></tr>"
                       "<tr><td style=\"padding:16px 20px\"><img src=\"%1/parcelo-track.svg\" width=\"560\" height=\"70\" "
                       "alt=\"Out for delivery\" style=\"display:block\"></td></tr>"
                       "<tr><td style=\"padding:8px 32px 28px;line-height:1.5\">Not at home? Choose a neighbour or a "
                       "pick-up point before 12:00 in the Parcelo app.</td></tr>")
            .arg(images.toString()),
        QStringLiteral("Parcelo Logistics · This is a service message about your order."));
    m.text = QStringLiteral("Arriving today between 14:00 and 16:00. Order #4821.");
    return m;
}

// Takes no picture base, since its HTML links to no pictures, and it does without
// newsletterFrame() to look like a personal letter. It also carries STARRED and IMPORTANT, so
// those views have a hand-written message to show.
Message welcome(const QString &to, qint64 date)
{
    Message m = message(QStringLiteral("Zorvel Mail <hello@zorvel.example>"), to,
                        QStringLiteral("Welcome to the Zorvel Mail demo"), date,
                        {QStringLiteral("INBOX"), QStringLiteral("UNREAD"), QStringLiteral("STARRED"),
                         QStringLiteral("IMPORTANT"), QStringLiteral("CATEGORY_PERSONAL")});
    m.html = QStringLiteral(
        "<div style=\"font-family:Helvetica,Arial,sans-serif;line-height:1.55;color:#1d1d1f;max-width:560px\">"
        "<h2 style=\"margin:0 0 12px;color:#0a64d6\">Hello, and welcome!</h2>"
        "<p>Everything you see here comes from a small stand-in for Gmail and the Zorvel service running on your "
        "own computer. Nothing leaves this machine, and nothing is kept when the demo ends.</p>"
        "<ul style=\"padding-left:20px\"><li>Add the other two sample accounts in <b>Settings → Accounts</b>.</li>"
        "<li>Archive, star, label or snooze conversations; try the swipe actions and the search field.</li>"
        "<li>Reply to anyone: the message lands in Sent.</li></ul>"
        "<p style=\"margin-bottom:0\">Have fun,<br>The Zorvel Mail team</p></div>");
    m.text = QStringLiteral("Everything you see here comes from a small stand-in for Gmail running on your own computer.");
    return m;
}

// A personal conversation with an inline photo and two attachments.
QList<Message> weekendPhotos(const QString &me, qint64 date)
{
    const QString grace = QStringLiteral("Grace Hopper <grace.hopper@example.org>");
    // The three messages are dated 3 hours before `date`, 2 hours before it and at `date` itself.
    // Called with t - 2 * hour, as in mailboxes(), they fall 5, 4 and 2 hours before now.
    Message first = message(grace, address(me), QStringLiteral("Photos from the weekend"), date - 3 * hour,
                            {QStringLiteral("INBOX"), QStringLiteral("CATEGORY_PERSONAL")});
    first.text = QStringLiteral("What a hike! I'll send the pictures tonight once they're off the camera.");
    // The reply swaps sender and receiver and is labelled SENT without INBOX, so it belongs to the
    // account's own sent mail while still being part of the conversation.
    Message mine = message(address(me), grace, QStringLiteral("Re: Photos from the weekend"), date - 2 * hour,
                           {QStringLiteral("SENT")});
    mine.text = QStringLiteral("Yes please! My legs still hurt, but it was worth every step.");
    Message photos = message(grace, address(me), QStringLiteral("Re: Photos from the weekend"), date,
                             {QStringLiteral("INBOX"), QStringLiteral("UNREAD"), QStringLiteral("CATEGORY_PERSONAL")});
    photos.text = QStringLiteral("Here is the view from the top. The rest are attached, and the route is in the notes.");
    // The cid: address refers to the attachment below whose content ID is the same text without
    // "cid:". If the two differ, the picture cannot be shown in the body. Its width and height
    // match the 480 x 320 that landscapePhoto() is asked for.
    photos.html = QStringLiteral(
        "<div dir=\"ltr\"><p>Here is the view from the top!</p><p><img src=\"cid:summit@mail.example.org\" "
        "width=\"480\" height=\"320\" alt=\"The view from the top\"></p><p>The rest are attached, and the route is in the "
        "notes.</p><p>— Grace</p></div>");
    // The first entry has a content ID and no file name, as it is the inline picture. The other
    // two have a file name and no content ID, so they are ordinary attachments.
    photos.attachments = {
        FakeMailbox::Attachment{QString(), QStringLiteral("image/png"),
                                landscapePhoto(480, 320, QColor(0x4a, 0x86, 0xe8), QColor(0x3d, 0x8b, 0x5a)),
                                QStringLiteral("summit@mail.example.org"), {}},
        FakeMailbox::Attachment{QStringLiteral("lake.png"), QStringLiteral("image/png"),
                                landscapePhoto(640, 400, QColor(0x6a, 0x5a, 0xcd), QColor(0x2f, 0x6f, 0x8f)), {}, {}},
        FakeMailbox::Attachment{QStringLiteral("route notes.txt"), QStringLiteral("text/plain"),
                                QByteArray("Start: car park at Seealp, 08:10\nSummit: 11:45\nBack: 15:30\n"
                                           "Distance: 14.2 km, 1,050 m up\n"),
                                {}, {}}};
    // Oldest first, and returned as one list because the caller adds all three as a single thread.
    return {first, mine, photos};
}

Message draft(const QString &me, const QString &to, const QString &subject, const QString &text, qint64 date)
{
    // DRAFT is the only label, so a draft appears neither in the inbox nor as unread. The account
    // is the sender, and `to` is a ready-made header value with its display name.
    Message m = message(address(me), to, subject, date, {QStringLiteral("DRAFT")});
    m.text = text;
    return m;
}

} // namespace

QString displayName(const QString &email)
{
    QStringList words = email.section(u'@', 0, 0).split(u'.');
    for (QString &w : words)
        w = w.left(1).toUpper() + w.mid(1);
    return words.join(u' ');
}

QList<std::shared_ptr<FakeMailbox>> mailboxes(const QUrl &imageBase, const QDateTime &now)
{
    SampleMailboxes::Options options;
    options.seed = 26;
    options.accounts = accountCount;
    // Enough for a second page of the inbox, small enough to start at once.
    options.threadsPerAccount = 160;
    options.daySpan = 120;
    options.spamShare = 0.02;
    options.encodedWords = false;
    // The generator is given a time 20 minutes before the real one. Hand-written mail from the
    // last few minutes, such as the welcome message at 4 minutes and the parcel notice at 15, is
    // therefore later than the time the generated mail is based on.
    options.now = now.addSecs(-20 * 60);
    QList<std::shared_ptr<FakeMailbox>> boxes = SampleMailboxes::buildAll(options);

    const qint64 t = now.toMSecsSinceEpoch();
    // The position in the list decides which threads a mailbox gets. The list holds shared
    // pointers, so adding through `box` changes the very mailboxes that are returned.
    for (int k = 0; k < boxes.size(); ++k) {
        FakeMailbox &box = *boxes[k];
        const QString me = box.email();
        switch (k) {
        case 0:
            box.addThread({welcome(me, t - 4 * minute)});
            box.addThread({nordwind(me, imageBase, t - 47 * minute)});
            // This call already returns a list, so it is passed without braces and becomes one
            // thread of three messages. The calls with braces each add a thread of a single
            // message.
            box.addThread(weekendPhotos(me, t - 2 * hour));
            box.addThread({draft(me, QStringLiteral("Priya Raman <priya@example.in>"), QStringLiteral("Offsite agenda"),
                                 QStringLiteral("Hi Priya,\n\nHere is a first go at the agenda for the offsite:\n"
                                                "1. Roadmap review\n2. Hiring plan\n3. Team dinner\n"),
                                 t - 5 * hour)});
            break;
        case 1:
            box.addThread({weeklyByte(me, imageBase, t - 30 * minute)});
            box.addThread({cafe(me, imageBase, t - 3 * hour)});
            box.addThread({draft(me, QStringLiteral("Alan Turing <alan@turing.example.net>"),
                                 QStringLiteral("Re: Kickoff notes"),
                                 QStringLiteral("Alan, thanks for the notes. Two small additions:"), t - 26 * hour)});
            break;
        // With accountCount at 3 this is the third mailbox. Should the count be raised, further
        // mailboxes would get this same mail under their own address.
        default:
            box.addThread({parcelo(me, imageBase, t - 15 * minute)});
            box.addThread({nordwind(me, imageBase, t - 5 * hour)});
            break;
        }
    }
    return boxes;
}

std::optional<Image> image(const QString &name)
{
    // The name must match a key exactly, including case and the .svg ending. An unknown or empty
    // name gives nullopt, which the server answers with 404.
    const auto it = svgImages().constFind(name);
    if (it == svgImages().constEnd())
        return std::nullopt;
    // UTF-8 is the encoding XML assumes when a document declares none, as here. The pictures hold
    // accented letters and a middle dot, which another encoding would garble.
    return Image{it->toUtf8(), QByteArrayLiteral("image/svg+xml")};
}

QHash<QString, QByteArray> logos()
{
    struct Brand
    {
        const char *domain;
        QColor colour;
        // The value selects a case in the switch below. The ring is drawn by its default branch,
        // so a number without a case of its own also gives a ring.
        int shape; // 0 circle, 1 diamond, 2 bar, 3 ring
    };
    // Senders of the hand-made mail: each its own domain, so each gets its own logo.
    static const Brand brands[]{
        {"nordwind.example", QColor(0x0f, 0x4c, 0x5c), 1}, {"weeklybyte.example", QColor(0x1b, 0x1f, 0x3b), 2},
        {"cafe-boheme.example", QColor(0x6f, 0x45, 0x18), 0}, {"parcelo.example", QColor(0x2d, 0xa4, 0x4e), 2},
        {"zorvel.example", QColor(0x0a, 0x64, 0xd6), 3},
    };
    QHash<QString, QByteArray> out;
    for (const Brand &b : brands) {
        // Unlike the photos, logos need an alpha channel: the rounded tile leaves its four corners
        // uncovered. Filling with transparent first is required, because a new QImage has
        // undefined pixels that would show in those corners.
        QImage image(96, 96, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(b.colour);
        p.drawRoundedRect(QRectF(0, 0, 96, 96), 20, 20);
        p.setBrush(Qt::white);
        switch (b.shape) {
        case 0: p.drawEllipse(QPointF(48, 48), 22, 22); break;
        case 1: p.drawPolygon(QPolygonF({QPointF(48, 20), QPointF(76, 48), QPointF(48, 76), QPointF(20, 48)})); break;
        case 2: p.drawRoundedRect(QRectF(22, 40, 52, 16), 8, 8); break;
        default:
            // The ring is an outline without a fill. A pen 10 wide on a radius of 22 covers the
            // band from 17 to 27 around the centre. The painter belongs to this one logo, so the
            // changed pen does not carry over to the next.
            p.setPen(QPen(Qt::white, 10));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(48, 48), 22, 22);
            break;
        }
        p.end();
        // The key is the part after the @ in the senders' From addresses, so a hand-written sender
        // with a new domain needs an entry in `brands` to have a logo.
        out.insert(QString::fromLatin1(b.domain), png(image));
    }
    return out;
}

} // namespace DemoMail
