// Draws the application icon, a small treasure chest, at 16, 32, 48 and 256 pixels:
//   make_icons OUTPUT_FOLDER   (writes hoardex-16.png ... hoardex-256.png and hoardex.ico)
// res/icons/hoardex.svg is the same drawing, by hand, for the desktop's scalable icon.
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {
// The shapes are laid out on a 48 by 48 grid that the painter scales to the asked size. At 16
// pixels the factor is 1/3, so the 2.5 outline comes out about 0.83 pixels wide. Later shapes
// cover earlier ones, so the order of drawing matters.
QImage drawChest(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 48.0, size / 48.0);
    const QColor wood(0x8B, 0x4A, 0x1C), woodDark(0x5A, 0x2E, 0x10), gold(0xF2, 0xC0, 0x2E), goldDark(0xB3, 0x84, 0x12);
    const QPen outline(woodDark, 2.5);

    // Coins spilling over the rim.
    p.setPen(QPen(goldDark, 1.5));
    p.setBrush(gold);
    for (const QPointF c : {QPointF(15, 17), QPointF(24, 14), QPointF(33, 17), QPointF(20, 19), QPointF(29, 19)})
        p.drawEllipse(c, 5.5, 4.0);

    // The lid, opened back, and the body.
    QPainterPath lid;
    lid.moveTo(5, 21);
    // Both control points lie at y = 9, which lifts the curve to 21 - 0.75 * 12 = 12 at its
    // middle.
    lid.cubicTo(5, 9, 43, 9, 43, 21);
    lid.closeSubpath();
    p.setPen(outline);
    p.setBrush(wood.lighter(115));
    p.drawPath(lid);
    p.setBrush(wood);
    p.drawRoundedRect(QRectF(5, 21, 38, 22), 3, 3);

    // Gold bands and the lock.
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawRect(QRectF(5, 25, 38, 4));
    p.drawRect(QRectF(12, 21, 4, 22));
    p.drawRect(QRectF(32, 21, 4, 22));
    p.setPen(QPen(goldDark, 1.5));
    p.drawRoundedRect(QRectF(20, 23, 8, 10), 2, 2);
    p.setBrush(woodDark);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(24, 27.5), 1.5, 1.5);
    return image;
}

// A Windows icon file whose images are PNGs, which every current Windows reads.
QByteArray makeIco(const QList<QImage>& images) {
    QList<QByteArray> pngs;
    for (const QImage& image : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        pngs.append(png);
    }
    QByteArray ico;
    // The format is little-endian whatever the machine: 0x0120 goes out as 20 01, and put32 sends
    // its low half first.
    auto put16 = [&](quint16 v) { ico.append(char(v & 0xff)).append(char(v >> 8)); };
    auto put32 = [&](quint32 v) {
        put16(quint16(v & 0xffff));
        put16(quint16(v >> 16));
    };
    put16(0);
    put16(1);
    put16(quint16(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image, so with four
    // images the first PNG begins at 6 + 64 = 70. Each next offset adds the size before it, which
    // holds only while the PNGs are appended in the order of the entries.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        // Each side has one byte, in which 0 means 256: the cast turns 256 into just that.
        ico.append(char(images[i].width())).append(char(images[i].height())).append(char(0)).append(char(0));
        put16(1);
        put16(32);
        put32(quint32(pngs[i].size()));
        put32(offset);
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray& png : pngs)
        ico.append(png);
    return ico;
}
} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    // Checked after QGuiApplication has taken the options it knows out of argc and argv.
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_icons OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QList<QImage> images;
    for (int size : {16, 32, 48, 256}) {
        images.append(drawChest(size));
        if (!images.last().save(QStringLiteral("%1/hoardex-%2.png").arg(folder).arg(size)))
            return 1;
    }
    QFile ico(folder + QStringLiteral("/hoardex.ico"));
    if (!ico.open(QIODevice::WriteOnly) || ico.write(makeIco(images)) < 0)
        return 1;
    return 0;
}
